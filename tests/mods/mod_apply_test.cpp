// Applying the selection over catalogs built in memory, with the ROM, the
// required files and "state.toml" in a temp dir: each refusal's message, what
// a refusal leaves on disk, and what a success commits for the plugins.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mod_selection_fixture.hpp"
#include "mods/catalog/mod_state_file.hpp"
#include "mods/mod_session.hpp"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

// Runs the apply step against a catalog in memory and looks at its three outputs: the returned
// message, the state file and the tables that plugins query. Each case prepares packages and a ROM
// path, then calls the apply. A refusal must set the message in both places, leave this old text
// on disk and keep the query tables empty; a success must rewrite the file and fill them. The C
// entry points are checked against the same shared catalog. This text holds a comment the writer
// does not emit, so any rewrite shows.
const std::string kOldState = "format_version = 1\n# the user's own file\n";

class ModApply : public ModSelectionCase {
public:
    // Built from the catalog's mods_dir on each call, so it follows the catalog when a test
    // replaces it.
    std::string state_path() const { return (mod_catalog().mods_dir / "state.toml").string(); }
    std::string state_text() const {
        const std::vector<std::uint8_t> b = read_file(state_path());
        return {b.begin(), b.end()};
    }
};

struct ApplyCase {
    const char* name;
    // Prepares the catalog and answers the ROM path to apply with.
    std::function<std::string(ModApply&)> prepare;
    // The '@' form is needed because the ROM path lies in a temp dir and is known only after
    // prepare has run.
    std::string error; // empty: the apply succeeds; a final '@' stands for the ROM path
    // Called after the common checks, for cases that need to look deeper into the catalog; the
    // null default lets the other rows leave it out.
    std::function<void(const ModCatalog&)> check = nullptr;
};

TEST_F(ModApply, Refusals) {
    const std::string kMismatch = "The selected ROM does not match this mod catalog target.";
    const ApplyCase cases[] = {
        {"empty ROM path: no check",
         [](ModApply& t) {
             // The target digest now belongs to other bytes, so the apply can succeed only if an
             // empty path skips the ROM check altogether.
             mod_catalog().rom_sha1 = sha1_text({1, 2, 3});
             t.install("p", {feature("f", true, {"modapply.a"})}, true);
             return std::string();
         },
         ""},
        {"the right ROM", [](ModApply& t) { return t.write("rom.gba", kRomBytes); }, ""},
        {"an empty ROM is hashed",
         [](ModApply& t) {
             // The target becomes the digest of zero bytes. A file that exists but is empty is
             // therefore hashed like any other, not treated as "no ROM"; the next case shows the
             // same file refused by a different target.
             mod_catalog().rom_sha1 = sha1_text({});
             return t.write("empty.gba", {});
         },
         ""},
        {"an empty ROM that is not the target",
         [](ModApply& t) { return t.write("empty.gba", {}); }, kMismatch},
        {"a wrong ROM",
         [](ModApply& t) {
             return t.write("other.gba", {'o', 't', 'h', 'e', 'r'});
         },
         kMismatch},
        {"a ROM past 256 MiB",
         [](ModApply& t) {
             const std::string path = t.write("huge.gba", {});
             // Grows the empty file to 268435457 bytes, one more than 256 MiB, without the test
             // writing that many bytes itself.
             fs::resize_file(path, (std::uint64_t{256} << 20) + 1);
             return path;
         },
         "archive is too large"},
        {"a directory as ROM",
         [](ModApply& t) {
             fs::create_directories(t.dir.file("rom_dir"));
             return t.dir.file("rom_dir");
         },
         "cannot open @"},
        {"a missing ROM", [](ModApply& t) { return t.dir.file("absent.gba"); }, "cannot open @"},
        {"a required asset never chosen",
         [](ModApply& t) {
             t.install("p", {feature("f", true)}).assets.push_back(asset("f", "x", "X"));
             return std::string();
         },
         "Required asset 'X' was not accepted: X: no file selected."},
        {"the smaller package id first; a refusal stops",
         [](ModApply& t) {
             // "b" is installed first and its asset is in order, yet the message names "a":
             // packages are visited by id, not by order of installation. The walk ends at the
             // first refusal, so the version of "b" is not filled in.
             t.install("b", {feature("f", true)}).assets.push_back(asset("f", "bx", "BX"));
             t.install("a", {feature("f", true)}).assets.push_back(asset("f", "ax", "AX"));
             t.choose("b", "bx", t.write("good.sf2", kAssetBytes));
             return std::string();
         },
         "Required asset 'AX' was not accepted: AX: no file selected.",
         [](const ModCatalog& c) { EXPECT_EQ(c.user_state.at("b").version, "") << "not reached"; }},
        {"an asset of a disabled feature or an unsupported package is not asked for",
         [](ModApply& t) {
             // Neither X nor Y has a file. The conflict message instead of a "Required asset" one
             // shows that both assets were passed over.
             t.install("a", {feature("off", false)}).assets.push_back(asset("off", "x", "X"));
             t.install("b", {feature("f", true)}, false).assets.push_back(asset("f", "y", "Y"));
             return std::string();
         },
         kModConflictsMessage},
        {"a plugin the build lacks",
         [](ModApply& t) {
             t.install("p", {feature("f", true, {"modapply.absent"})});
             return std::string();
         },
         kModConflictsMessage,
         [](const ModCatalog& c) {
             // The resolution stays in the catalog after a refusal, so its diagnostics can still
             // say which plugin was the cause.
             ASSERT_EQ(c.resolution.diagnostics.size(), 1u);
             EXPECT_EQ(c.resolution.diagnostics[0].claim, "plugin:modapply.absent");
         }},
        {"two features on one plugin",
         [](ModApply& t) {
             t.install("p",
                       {feature("f", true, {"modapply.a"}), feature("g", true, {"modapply.a"})});
             return std::string();
         },
         kModConflictsMessage},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the state file is written, since state_path() depends on the catalog.
        // The old text is then put back for each row, because a successful row replaces it.
        fresh_catalog();
        write_file(state_path(), {kOldState.begin(), kOldState.end()});
        const std::string rom = c.prepare(*this);
        // A marker value: success must leave the caller's string alone, not clear it.
        std::string error = "untouched";
        const bool ok = apply_mod_selection(rom, false, &error);
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(error, "untouched");
            EXPECT_EQ(mod_catalog().last_error, "");
            EXPECT_NE(state_text(), kOldState);
        } else {
            std::string want = c.error;
            // For example, "cannot open @" becomes "cannot open " followed by the path that
            // prepare returned.
            if (want.back() == '@')
                want = want.substr(0, want.size() - 1) + rom;
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, want);
            EXPECT_EQ(mod_catalog().last_error, want);
            EXPECT_EQ(state_text(), kOldState) << "a refusal leaves the user's file alone";
            // With these three empty, plugins cannot see part of a selection that was refused.
            EXPECT_TRUE(mod_catalog().applied.plugins.empty());
            EXPECT_TRUE(mod_catalog().option_values.empty());
            EXPECT_TRUE(mod_catalog().asset_paths.empty());
        }
        if (c.check)
            c.check(mod_catalog());
    }
}

TEST_F(ModApply, WithoutALoadedCatalogNothingHappens) {
    // The ROM is absent and the plugin unknown, so either would be refused if any work were done.
    // Success, the kept option and the missing state file together show that the call returns
    // before it touches anything.
    mod_catalog().loaded = false;
    mod_catalog().option_values["p"]["f"]["o"] = "kept";
    install("p", {feature("f", true, {"modapply.absent"})});
    std::string error = "untouched";
    EXPECT_TRUE(apply_mod_selection(dir.file("absent.gba"), false, &error));
    EXPECT_TRUE(mods_apply(dir.file("absent.gba"), &error));
    EXPECT_EQ(gba_mod_apply(nullptr), 1);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(mod_catalog().option_values["p"]["f"]["o"], "kept");
    EXPECT_FALSE(fs::exists(state_path()));
}

TEST_F(ModApply, SuccessCommitsTheSelection) {
    // The plugins are listed as b, a; the applied list below comes out as a, b.
    ModPackage& p = install("p", {feature("tune", true, {"modapply.b", "modapply.a"}),
                                  feature("off", false, {"modapply.c"})});
    ModOption speed;
    speed.feature = "tune";
    speed.id = "speed";
    speed.type = ModOptionType::kInteger;
    speed.default_value = "3";
    // Copies feature, type and default from speed, then changes what differs. The default "slow"
    // is not an integer, but the stored value set below takes its place.
    ModOption mode = speed;
    mode.id = "mode";
    mode.default_value = "slow";
    ModOption hidden = speed;
    hidden.feature = "off";
    hidden.id = "hidden";
    p.options = {speed, mode, hidden};
    // "Voice" is never given a file. That is no refusal here because its feature is off.
    p.assets = {asset("tune", "music", "Music"), asset("off", "voice", "Voice")};
    const std::string music = write("music.sf2", kAssetBytes);
    choose("p", "music", music);
    // Stored values reach plugins unchecked.
    mod_catalog().user_state["p"].features["tune"].values["mode"] = "not-a-number";

    std::string error = "untouched";
    ASSERT_TRUE(apply_mod_selection(write("rom.gba", kRomBytes), false, &error)) << error;
    const ModCatalog& c = mod_catalog();
    EXPECT_EQ(error, "untouched");

    // What was applied has to equal what was resolved, in the same order.
    EXPECT_EQ(described(c.applied.plugins), described(c.resolution.plugins));
    EXPECT_EQ(described(c.applied.plugins),
              (std::vector<std::string>{"modapply.a p/tune", "modapply.b p/tune"}));
    EXPECT_EQ(c.applied.ok, c.resolution.ok);
    EXPECT_TRUE(c.applied.diagnostics.empty());

    // No value was stored for speed, so the manifest default is what the plugin sees.
    EXPECT_STREQ(gba_mod_option_value("p", "tune", "speed"), "3");
    EXPECT_STREQ(gba_mod_option_value("p", "tune", "mode"), "not-a-number");
    // An option of a disabled feature answers null, even though it has a default.
    EXPECT_EQ(gba_mod_option_value("p", "off", "hidden"), nullptr);
    EXPECT_STREQ(gba_mod_asset_path("p", "music"), music.c_str());
    EXPECT_EQ(gba_mod_asset_path("p", "voice"), nullptr);

    const std::vector<std::uint8_t> written = read_file(state_path());
    const std::string text(written.begin(), written.end());
    // Formatting the catalog after the apply gives the same bytes as the file, so the file
    // describes the committed state, with the version already filled in.
    EXPECT_EQ(text, format_mod_state(c));
    EXPECT_NE(text.find("path = " + toml_quote(music) + "\n"), std::string::npos) << text;
    // A default-enabled feature the user never chose is written as enabled.
    EXPECT_NE(text.find("id = \"tune\"\nenabled = true\n"), std::string::npos) << text;
    // The test set no version; the apply recorded the selected package's own.
    EXPECT_EQ(c.user_state.at("p").version, "1.0");
}

TEST_F(ModApply, TheCEntryKeepsTheMessage) {
    install("p", {feature("f", true)}).assets.push_back(asset("f", "x", "X"));
    // The refusal below must replace this text, and the later success must empty it.
    mod_catalog().last_error = "stale";
    // A null path acts as "no ROM": the call gets past the ROM check and fails at the asset.
    EXPECT_EQ(gba_mod_apply(nullptr), 0);
    EXPECT_STREQ(gba_mod_last_error(), "Required asset 'X' was not accepted: X: no file selected.");
    choose("p", "x", write("x.sf2", kAssetBytes));
    EXPECT_EQ(gba_mod_apply(write("rom.gba", kRomBytes).c_str()), 1);
    EXPECT_STREQ(gba_mod_last_error(), "");
    EXPECT_STREQ(gba_mod_asset_path("p", "x"), dir.file("x.sf2").c_str());
}

// A second apply starts its query tables afresh.
TEST_F(ModApply, QueriesDoNotOutliveARefusal) {
    install("p", {feature("f", true)}).assets.push_back(asset("f", "x", "X"));
    choose("p", "x", write("x.sf2", kAssetBytes));
    // Null is accepted for the error pointer, both on this success and on the refusal below.
    ASSERT_TRUE(mods_apply("", nullptr));
    ASSERT_NE(gba_mod_asset_path("p", "x"), nullptr);
    // The choice is still in user_state, but the earlier apply's answer has to be gone once this
    // one is refused.
    EXPECT_FALSE(mods_apply(write("other.gba", {7}), nullptr));
    EXPECT_EQ(gba_mod_asset_path("p", "x"), nullptr);
}

} // namespace
} // namespace halvane::test
