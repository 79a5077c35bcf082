// Loading the catalog from a mods directory laid out in a temporary folder:
// where each failure's message goes, what is skipped and what is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "manifest_cases.hpp"
#include "mods/catalog/mod_state_file.hpp"
#include "mods/mod_plugin.hpp"
#include "mods/mod_session.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace halvane;
using halvane::test::TempDir;
namespace fs = std::filesystem;

// Forty lower-case hex digits, the same digest that kManifestTarget declares, so the manifests
// built here target the game the cases load.
constexpr const char* kSha = "0123456789abcdef0123456789abcdef01234567";

// Package keys have to come before the target text, because a section header ends them and no
// later line can return to the package. One target and one feature are the least an accepted
// manifest holds.
std::string manifest(const std::string& id, const std::string& version) {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"N\"\n" + halvane::test::kManifestTarget +
           "[[feature]]\nid = \"wide\"\nname = \"Wide\"\n";
}

// Creates the parent directories first, so a case can name a deep path in one call.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    halvane::test::write_file(path.string(), {text.begin(), text.end()});
}

// Holds a reference, so the TempDir must outlive it. Nothing is created on disk until install() is
// called, which lets a case start without a mods root.
struct Layout {
    const TempDir& dir;
    fs::path root() const { return fs::path(dir.path()) / "mods"; }
    fs::path packages() const { return root() / "packages"; }
    // "packages/<id_dir>/<version_dir>/manifest.toml" declaring `id` and `version`.
    fs::path install(const std::string& id_dir, const std::string& version_dir,
                     const std::string& id, const std::string& version) const {
        // The directory names and the declared id and version are separate arguments so that a
        // case can make them disagree.
        const fs::path file = packages() / id_dir / version_dir / "manifest.toml";
        put(file, manifest(id, version));
        return file;
    }
};

struct LoadCase {
    const char* name;
    std::function<void(const Layout&)> prepare;
    const char* game_id;
    const char* sha1;
    bool loaded;
    std::string last_error; // a final '@' stands for the path `where` gives
    // For a failed load, empty means that the caller must get the same text as last_error. The
    // refused identities fill this in and leave last_error empty, since that message goes to the
    // caller alone. A successful load does not consult it.
    std::string caller;     // likewise
    // Needed only when an expected text ends in '@'; calling an empty std::function would throw.
    std::function<fs::path(const Layout&)> where = nullptr;
    std::function<void(const Layout&, const ModCatalog&)> check = nullptr;
};

TEST(ModCatalogLoad, Table) {
    const std::string mismatch = "package directory does not match manifest: @";
    const LoadCase cases[] = {
        {"missing root is created", [](const Layout&) {}, "ZETH", kSha, true, "", "", nullptr,
         [](const Layout& l, const ModCatalog& c) {
             // The load itself creates mods/packages and succeeds with nothing in it.
             EXPECT_TRUE(fs::is_directory(l.packages()));
             EXPECT_TRUE(c.packages.empty());
             EXPECT_EQ(c.mods_dir, l.root());
             EXPECT_EQ(c.game_id, "ZETH");
             EXPECT_EQ(c.rom_sha1, kSha);
         }},
        {"empty game id", [](const Layout&) {}, "", kSha, false, "",
         "invalid GBA mod target identity"},
        {"upper-case digest", [](const Layout&) {}, "ZETH",
         "0123456789ABCDEF0123456789abcdef01234567", false, "", "invalid GBA mod target identity"},
        {"39-digit digest", [](const Layout&) {}, "ZETH", "0123456789abcdef0123456789abcdef0123456",
         false, "", "invalid GBA mod target identity"},
        {"version directory unlike its manifest",
         [](const Layout& l) { l.install("p", "2.0", "p", "1.0"); }, "ZETH", kSha, false, mismatch,
         mismatch, [](const Layout& l) { return l.packages() / "p/2.0/manifest.toml"; }},
        {"id directory unlike its manifest",
         [](const Layout& l) { l.install("q", "1.0", "p", "1.0"); }, "ZETH", kSha, false, mismatch,
         mismatch, [](const Layout& l) { return l.packages() / "q/1.0/manifest.toml"; }},
        {"name that is not UTF-8 never matches",
         [](const Layout& l) { l.install("p\xFF", "1.0", "p", "1.0"); }, "ZETH", kSha, false,
         "package directory does not match manifest: @", "",
         [](const Layout& l) { return fs::path(l.packages().string() + "/p?/1.0/manifest.toml"); }},
        {"manifest's own failure",
         [](const Layout& l) { put(l.packages() / "p/1.0/manifest.toml", "format_version = 2\n"); },
         "ZETH", kSha, false, "invalid or unsupported manifest field 'format_version' on line 1",
         ""},
        {"plain files and a version without manifest are skipped",
         [](const Layout& l) {
             // One stray file where an id directory is expected, and below it one where a version
             // directory is expected.
             put(l.packages() / "README", "x");
             put(l.packages() / "p/notes.txt", "x");
             fs::create_directories(l.packages() / "p/1.0");
             fs::create_directories(l.packages() / "p/2.0/manifest.toml"); // not a file
             l.install("ok", "1.0", "ok", "1.0");
         },
         "ZETH", kSha, true, "", "", nullptr,
         [](const Layout& l, const ModCatalog& c) {
             ASSERT_EQ(c.packages.size(), 1u);
             ASSERT_EQ(c.packages.at("ok").size(), 1u);
             // The recorded directory is the version directory, not the manifest file inside it.
             EXPECT_EQ(c.packages.at("ok").at("1.0").directory, l.packages() / "ok/1.0");
         }},
        {"a link to a package directory counts",
         [](const Layout& l) {
             // The real files lie outside the mods root, so the package can be found only through
             // the link.
             put(fs::path(l.dir.path()) / "elsewhere/p/1.0/manifest.toml", manifest("p", "1.0"));
             fs::create_directories(l.packages());
             fs::create_directory_symlink(fs::path(l.dir.path()) / "elsewhere/p",
                                          l.packages() / "p");
             // A link whose target does not exist is passed over, and the load still succeeds.
             fs::create_directory_symlink(l.packages() / "absent", l.packages() / "dangling");
         },
         "ZETH", kSha, true, "", "", nullptr,
         [](const Layout& l, const ModCatalog& c) {
             ASSERT_EQ(c.packages.count("p"), 1u);
             // The path keeps the name of the link instead of the place it leads to.
             EXPECT_EQ(c.packages.at("p").at("1.0").directory, l.packages() / "p/1.0");
         }},
        {"a link loop is a scan failure",
         [](const Layout& l) {
             fs::create_directories(l.packages());
             // A relative target is resolved in the link's own directory, so this link points to
             // itself. Looking it up gives an error rather than "not found", which is why it ends
             // the load while the dangling link above does not.
             fs::create_symlink("loop", l.packages() / "loop");
         },
         "ZETH", kSha, false, "cannot scan mods directory: Too many levels of symbolic links", ""},
        {"state file that is a directory",
         [](const Layout& l) { fs::create_directories(l.root() / "state.toml"); }, "ZETH", kSha,
         false, "cannot read mod state", ""},
        {"state file above 16 MiB",
         [](const Layout& l) {
             put(l.root() / "state.toml", "");
             // One byte past the limit. resize_file needs an existing file, hence the empty one
             // written first.
             fs::resize_file(l.root() / "state.toml", kMaxModStateBytes + 1);
         },
         "ZETH", kSha, false, "cannot read mod state", ""},
        {"state file is read",
         [](const Layout& l) {
             l.install("p", "1.0", "p", "1.0");
             put(l.root() / "state.toml",
                 "[[feature]]\npackage_id = \"p\"\nid = \"wide\"\nenabled = true\n");
         },
         "ZETH", kSha, true, "", "", nullptr,
         [](const Layout&, const ModCatalog& c) {
             // Choices are found by package id, then by feature id. at() throws when the state
             // file was not taken in, and that fails the test.
             const ModFeatureChoice& f = c.user_state.at("p").features.at("wide");
             EXPECT_TRUE(f.enabled && f.is_explicit);
             EXPECT_TRUE(c.resolution.ok);
         }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so no package or state file reaches the next one.
        TempDir dir;
        const Layout layout{dir};
        c.prepare(layout);
        // What an earlier load left must not survive this one.
        mod_catalog().loaded = true;
        mod_catalog().last_error = "stale";
        // operator[] inserts an empty entry under this key, which the load has to drop even when
        // it fails.
        mod_catalog().user_state["stale"];
        std::string caller = "untouched";
        const bool ok = load_mod_catalog(layout.root().string(), c.game_id, c.sha1, &caller);
        const ModCatalog& cat = mod_catalog();
        // Swaps a final '@' for the path as messages show it: "manifest: @" with a path of /t/mods
        // becomes "manifest: /t/mods". The empty text is tested first because back() on an empty
        // string is undefined.
        const auto expand = [&](std::string want) {
            if (!want.empty() && want.back() == '@')
                want = want.substr(0, want.size() - 1) + path_for_message(c.where(layout));
            return want;
        };
        EXPECT_EQ(ok, c.loaded);
        EXPECT_EQ(cat.loaded, c.loaded);
        EXPECT_EQ(cat.last_error, expand(c.last_error));
        // Three outcomes: a success leaves the caller's string alone, a failure without its own
        // caller text repeats last_error, and otherwise the case's caller text applies.
        const std::string caller_want = c.loaded           ? "untouched"
                                        : c.caller.empty() ? expand(c.last_error)
                                                           : expand(c.caller);
        EXPECT_EQ(caller, caller_want);
        EXPECT_EQ(cat.user_state.count("stale"), 0u);
        if (c.check)
            c.check(layout, cat);
    }
}

TEST(ModCatalogLoad, CEntryDefaultsAndKeepsTheMessage) {
    TempDir dir;
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end, before the temporary directory goes out of scope.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(gba_mod_load(nullptr, "ZETH", kSha), 1);
    EXPECT_TRUE(fs::is_directory(fs::path(dir.path()) / "mods/packages"));
    // Directory "2" holds a manifest that declares version "1", so the second load fails and
    // leaves a message to read.
    put(fs::path(dir.path()) / "mods/packages/p/2/manifest.toml", manifest("p", "1"));
    EXPECT_EQ(gba_mod_load(nullptr, "ZETH", kSha), 0);
    EXPECT_EQ(std::string(gba_mod_last_error()),
              "package directory does not match manifest: mods/packages/p/2/manifest.toml");
    // A null game id or digest is reported as a failed load, and the catalog ends up not loaded.
    EXPECT_EQ(gba_mod_load("mods", nullptr, kSha), 0);
    EXPECT_EQ(gba_mod_load("mods", "ZETH", nullptr), 0);
    EXPECT_FALSE(mod_catalog().loaded);
    fs::current_path(previous);
}

TEST(ModCatalogLoad, PathTexts) {
    const struct {
        std::string bytes;
        bool utf8;
        std::string shown;
    } cases[] = {
        {"mods/\xC3\xA9t\xC3\xA9", true, "mods/\xC3\xA9t\xC3\xA9"},
        {"a\xF0\x9F\x99\x82", true, "a\xF0\x9F\x99\x82"},
        {"a\xFF"
         "b",
         false, "a?b"},
        {"\xC3", false, "?"},                // cut short
        {"\xC0\xAF", false, "??"},           // overlong '/'
        {"\xED\xA0\x80", false, "???"},      // a surrogate
        {"\xF4\x90\x80\x80", false, "????"}, // above U+10FFFF
        {"a\nb", true, "a?b"},               // one message line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::string out = "before";
        EXPECT_EQ(path_to_utf8(fs::path(c.bytes), out), c.utf8);
        // A refused path leaves the output string as it was. The newline case is valid UTF-8 and
        // comes back unchanged here; only the message form replaces it.
        EXPECT_EQ(out, c.utf8 ? c.bytes : "before");
        EXPECT_EQ(path_for_message(fs::path(c.bytes)), c.shown);
    }
}

} // namespace
