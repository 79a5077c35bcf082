// The user's mod state file: what the reader takes from a text, the exact
// bytes the writer publishes, the round trip, and failed writes that must
// leave the old file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "manifest_cases.hpp"
#include "mods/catalog/mod_state_file.hpp"
#include "mods/mod_session.hpp"
#include "platform/durable_file.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace halvane;
using halvane::test::read_file;
using halvane::test::TempDir;
namespace fs = std::filesystem;

// Drives the state file both ways: text into the user_state map, and a catalog back into text on
// disk. dump() flattens a map to one string, so reader results, reloads and round trips can be
// compared as text. The fixture lays out a real mods root and loads it into the shared catalog,
// because the writer consults the installed manifest for features the user never chose. The
// failure tests inject an error at one step of the durable write at a time, then compare the
// directory and the old bytes. The fault hook is global and has to be removed after use.
constexpr const char* kSha = "0123456789abcdef0123456789abcdef01234567";

// One line per entry: "p@version", " f id on|off[!] {k=v,...}", " a id=path".
std::string dump(const std::map<std::string, ModPackageState>& state) {
    // The maps iterate in key order, so equal states give equal strings whatever order their
    // entries were added in.
    std::string out;
    for (const auto& [id, p] : state) {
        out += id + "@" + p.version + "\n";
        for (const auto& [fid, f] : p.features) {
            out += " f " + fid + (f.enabled ? " on" : " off") + (f.is_explicit ? "!" : "");
            // A feature without values prints no braces, which keeps the expected strings of the
            // simple cases short.
            if (!f.values.empty()) {
                out += " {";
                for (const auto& [k, v] : f.values)
                    out += k + "=" + v + ",";
                out += "}";
            }
            out += "\n";
        }
        for (const auto& [aid, path] : p.assets)
            out += " a " + aid + "=" + path + "\n";
    }
    return out;
}

// Each call starts from an empty map. The reader merges into whatever it is given, so a shared map
// would carry entries from one case into the next.
std::string read_state(const std::string& text) {
    std::map<std::string, ModPackageState> state;
    read_mod_state_text(text, state);
    return dump(state);
}

// The rows turn on key order. A feature or asset is created once its package_id is known and a
// later key needs it: with id first, "enabled" still creates "f", but if nothing follows, just the
// package "p" appears. An asset's path in the same position is dropped. Unquoted strings are
// ignored, so version = 1.0 leaves the version empty, and enabled = yes leaves the feature off and
// not explicit.
TEST(ModStateRead, Table) {
    const struct {
        const char* name;
        std::string text;
        std::string want;
    } cases[] = {
        {"keys before the first header",
         "format_version = 1\nid = \"x\"\npackage_id = \"y\"\n[[package]]\nid = \"p\"\n"
         "version = \"1\"\n",
         "p@1\n"},
        {"unknown keys and bare strings",
         "[[package]]\nid = \"p\"\ncolour = \"red\"\nversion = 1.0\n"
         "[[feature]]\npackage_id = q\nid = \"f\"\nenabled = true\n",
         "p@\n"},
        {"feature id before package_id, then enabled",
         "[[feature]]\nid = \"f\"\npackage_id = \"p\"\nenabled = true\n", "p@\n f f on!\n"},
        {"feature id before package_id, no enabled",
         "[[feature]]\nid = \"f\"\npackage_id = \"p\"\n", "p@\n"},
        {"feature without enabled is not explicit",
         "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = yes\n", "p@\n f f off\n"},
        {"asset id before package_id drops its path",
         "[[asset]]\nid = \"a\"\npackage_id = \"p\"\npath = \"/x\"\n", "p@\n"},
        {"asset id alone has an empty path", "[[asset]]\npackage_id = \"p\"\nid = \"a\"\n",
         "p@\n a a=\n"},
        {"repeats merge, later values win",
         "[[package]]\nid = \"p\"\nversion = \"1\"\n[[package]]\nid = \"p\"\nversion = \"2\"\n"
         "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n[feature.values]\n"
         "k = \"1\"\n"
         "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = false\n[feature.values]\n"
         "k = \"2\"\nj = \"3\"\n"
         "[[asset]]\npackage_id = \"p\"\nid = \"a\"\npath = \"/one\"\n"
         "[[asset]]\npackage_id = \"p\"\nid = \"a\"\n",
         "p@2\n f f off! {j=3,k=2,}\n a a=/one\n"},
        {"values need both ids",
         "[[package]]\nid = \"p\"\n[feature.values]\nk = \"v\"\n"
         "[[feature]]\npackage_id = \"p\"\nid = \"f\"\n[feature.values]\nn = 5\nk = \"v\"\n",
         "p@\n f f off {k=v,}\n"},
        {"other headers are ignored lines: the section stays",
         "[[package]]\nid = \"p\"\n[[ feature ]]\n[[other]]\nversion = \"3\"\n[package]\n"
         "version = \"4\"\n",
         "p@4\n"},
        {"comments and CR LF line ends",
         "[[package]] # x\r\nid = \"p#1\" # y\r\n  version=\"v\"\r\n# [[feature]]\r\n", "p#1@v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_state(c.text), c.want);
    }
}

// A mods root with package "p" 1.0 ("auto" on by default, "wide" off).
class ModStateFile : public testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, so no test runs against a
    // catalog that did not load.
    void SetUp() override {
        root = fs::path(dir.path()) / "mods";
        const std::string manifest = "format_version = 1\nid = \"p\"\nversion = \"1.0\"\n"
                                     "name = \"P\"\n" +
                                     halvane::test::kManifestTarget +
                                     "[[feature]]\nid = \"auto\"\nname = \"A\"\n"
                                     "default_enabled = true\n"
                                     "[[feature]]\nid = \"wide\"\nname = \"W\"\n";
        // The two directory levels repeat the manifest's id and version, "p" and "1.0".
        fs::create_directories(root / "packages/p/1.0");
        halvane::test::write_file((root / "packages/p/1.0/manifest.toml").string(),
                                  {manifest.begin(), manifest.end()});
        std::string error;
        ASSERT_TRUE(load_mod_catalog(root.string(), "ZETH", kSha, &error)) << error;
    }
    // Runs even when an ASSERT leaves a test early, so an injected fault cannot reach the next
    // test's writes.
    void TearDown() override { platform::set_durable_step_fault_for_tests(nullptr); }

    std::string state_text() const {
        const std::vector<std::uint8_t> bytes = read_file((root / "state.toml").string());
        return {bytes.begin(), bytes.end()};
    }
    // Lists the names directly under the root, so a temporary file left by a write shows up as an
    // extra entry.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order; sorting lets the result be compared with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    fs::path root;
};

TEST_F(ModStateFile, GoldenAndReload) {
    ModCatalog& cat = mod_catalog();
    ModPackageState& p = cat.user_state["p"];
    p.version = "1.0";
    // operator[] stores a default choice, off and not explicit. The file still gets "enabled =
    // true", because the manifest turns "auto" on by default and no explicit choice overrides
    // that.
    p.features["auto"]; // never chosen
    ModFeatureChoice& wide = p.features["wide"];
    wide.enabled = true;
    wide.is_explicit = true;
    wide.values["zoom"] = "2";
    wide.values["mode"] = "fit";
    // An asset with an empty path gets no [[asset]] table, so "art" is absent from the expected
    // text.
    p.assets["art"] = "";
    std::string error;
    ASSERT_TRUE(write_mod_state(cat, &error)) << error;
    // "mode" comes before "zoom" although it was set second: the order in the file is the maps'
    // key order, not the order of assignment.
    EXPECT_EQ(state_text(), "format_version = 1\n"
                            "\n"
                            "[[package]]\n"
                            "id = \"p\"\n"
                            "version = \"1.0\"\n"
                            "\n"
                            "[[feature]]\n"
                            "package_id = \"p\"\n"
                            "id = \"auto\"\n"
                            "enabled = true\n"
                            "\n"
                            "[[feature]]\n"
                            "package_id = \"p\"\n"
                            "id = \"wide\"\n"
                            "enabled = true\n"
                            "\n"
                            "[feature.values]\n"
                            "mode = \"fit\"\n"
                            "zoom = \"2\"\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"packages", "state.toml"}));

    ASSERT_TRUE(load_mod_catalog(root.string(), "ZETH", kSha, &error)) << error;
    // "auto" went out as never chosen and comes back as "on!". The file has no mark for a default,
    // so any "enabled" value it carries is read as an explicit choice.
    EXPECT_EQ(dump(mod_catalog().user_state),
              "p@1.0\n f auto on!\n f wide on! {mode=fit,zoom=2,}\n");
}

TEST_F(ModStateFile, EntriesWithoutAnInstalledFeatureKeepTheirOwnState) {
    ModCatalog& cat = mod_catalog();
    // Neither entry has a manifest feature to take a default from: "gone" is not installed and "p"
    // declares no "missing". The writer then falls back to the stored flag, even though
    // is_explicit is false in both.
    cat.user_state["gone"].features["x"].enabled = true;
    cat.user_state["p"].features["missing"];
    const std::string text = format_mod_state(cat);
    EXPECT_NE(text.find("id = \"x\"\nenabled = true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("id = \"missing\"\nenabled = false\n"), std::string::npos) << text;
}

TEST(ModStateRoundTrip, AwkwardBytesReadBackEqual) {
    // Mixes the escaped bytes with '#', which starts a comment outside quotes, and with two- and
    // three-byte UTF-8. Near the end a backslash is followed by the letter n; those must come back
    // as two characters, not as a newline.
    const std::string awkward = "a\tb\nc\rd\"e\\f#g \xC3\xA9\xE2\x82\xAC \\n\"";
    ModCatalog cat;
    // The same bytes go into the package and feature ids, because ids are written as quoted values
    // too and have to survive as map keys.
    ModPackageState& p = cat.user_state["pkg" + awkward];
    p.version = awkward;
    ModFeatureChoice& f = p.features["f" + awkward];
    f.enabled = true;
    f.values["k"] = awkward;
    // An empty option value must survive the round trip, unlike an empty asset path, which is
    // dropped.
    f.values["e"] = "";
    p.features["off"].is_explicit = true;
    p.assets["a"] = awkward;
    p.assets["pathless"] = "";
    // Tab, newline, CR, quote and backslash become two-character escapes; '#', the control byte
    // 0x01 and the UTF-8 bytes pass through as they are.
    EXPECT_EQ(toml_quote("\t\n\r\"\\#\x01\xC3\xA9"), "\"\\t\\n\\r\\\"\\\\#\x01\xC3\xA9\"");

    std::map<std::string, ModPackageState> back;
    // This catalog has no packages, so each feature's own enabled flag is what gets written.
    read_mod_state_text(format_mod_state(cat), back);
    // The reader marks every feature explicit and drops assets without a path.
    for (auto& [id, state] : cat.user_state) {
        for (auto& [fid, choice] : state.features)
            choice.is_explicit = true;
        state.assets.erase("pathless");
    }
    EXPECT_EQ(dump(back), dump(cat.user_state));
}

TEST_F(ModStateFile, FailedWritesKeepTheOldFile) {
    // The comment line and the missing format_version make this text one the writer would not
    // produce, so an accidental rewrite cannot go unnoticed.
    const std::string old_text = "# the user's\n[[package]]\nid = \"p\"\nversion = \"1.0\"\n";
    halvane::test::write_file((root / "state.toml").string(), {old_text.begin(), old_text.end()});
    mod_catalog().user_state["p"].features["wide"].is_explicit = true;
    // The temporary file sits beside the target and has the process id in its name, so the test
    // has to build the name at run time.
    const std::string tmp_name = "state.toml." + std::to_string(::getpid()) + ".tmp";

    // The injected errno shows in the message for the rename step alone; the other steps have
    // fixed wording whatever the error was.
    const struct {
        platform::DurableStep step;
        int err;
        std::string message;
    } cases[] = {
        {platform::DurableStep::kOpen, EACCES, "cannot write mod state"},
        {platform::DurableStep::kWrite, ENOSPC, "cannot finish writing mod state"},
        {platform::DurableStep::kFlush, EIO, "cannot finish writing mod state"},
        {platform::DurableStep::kClose, EIO, "cannot finish writing mod state"},
        {platform::DurableStep::kRename, EXDEV,
         "cannot publish mod state: Invalid cross-device link"},
    };
    // The hook's lambda captures nothing, so the step, the error and the path it saw pass through
    // statics.
    static platform::DurableStep g_step;
    static int g_err;
    static std::string g_seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " " + std::to_string(static_cast<int>(c.step)));
        g_step = c.step;
        g_err = c.err;
        // Cleared for each row, so a hook that was not called leaves an empty path and fails the
        // comparison below.
        g_seen.clear();
        platform::set_durable_step_fault_for_tests(
            [](platform::DurableStep step, const std::string& tmp) {
                g_seen = tmp;
                // Zero lets a step go ahead. In the kRename row, open, write, flush and close are
                // let through first, so a finished temporary file has to be cleaned up as well.
                return step == g_step ? g_err : 0;
            });
        std::string error;
        EXPECT_FALSE(write_mod_state(mod_catalog(), &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(g_seen, (root / tmp_name).string());
        EXPECT_EQ(state_text(), old_text);
        EXPECT_EQ(files(), (std::vector<std::string>{"packages", "state.toml"}));
    }
    platform::set_durable_step_fault_for_tests(nullptr);
    std::string error;
    // The same catalog writes once the hook is gone, which ties the failures above to the injected
    // errors and not to the catalog's content.
    ASSERT_TRUE(write_mod_state(mod_catalog(), &error)) << error;
    EXPECT_NE(state_text(), old_text);
}

TEST_F(ModStateFile, RealFailuresAreWordedByStep) {
    // A directory in the file's place is refused before anything is written,
    // and the directory stays.
    fs::create_directories(root / "state.toml/kept");
    std::string error;
    EXPECT_FALSE(write_mod_state(mod_catalog(), &error));
    EXPECT_EQ(error, "cannot write mod state");
    EXPECT_TRUE(fs::is_directory(root / "state.toml/kept"));
    EXPECT_EQ(files(), (std::vector<std::string>{"packages", "state.toml"}));

    // A mods root that cannot exist: a plain file stands where its parent should.
    halvane::test::write_file(dir.file("plain"), {'x'});
    ModCatalog cat;
    // The writer takes its destination from the catalog's mods_dir. Here the parent is a plain
    // file, so the directory cannot be created.
    cat.mods_dir = fs::path(dir.file("plain")) / "mods";
    EXPECT_FALSE(write_mod_state(cat, &error));
    EXPECT_EQ(error, "cannot write mod state");
}

} // namespace
