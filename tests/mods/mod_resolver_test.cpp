// The resolver over catalogs built in memory: which records each selection
// gives, in which order, which plugins it runs and what it pins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mod_selection_fixture.hpp"
#include "mods/mod_session.hpp"

namespace halvane::test {
namespace {

// Runs the resolver once per table row and compares its answer with plain text. A row's prepare
// function fills the process-wide catalog through the fixture, resolve_mod_conflicts reads it, and
// described() turns the returned records into strings whose order counts. Rows share one test
// body, so the catalog is rebuilt before each of them. A second test looks at what text can't
// show: the callback pointer, and the catalog fields the resolver leaves empty.
const std::string kNoPlugin = "The executable does not provide this trusted plugin.";
const std::string kTwice = "Two enabled features claim the same trusted plugin.";

class ModResolver : public ModSelectionCase {};

// One table row. The functions take the fixture or the catalog as an argument because the lambdas
// capture nothing. Leaving out check means the row has nothing to say about the catalog
// afterwards.
struct ResolveCase {
    const char* name;
    std::function<void(ModResolver&)> prepare;
    std::vector<std::string> diagnostics;
    std::vector<std::string> plugins;
    std::function<void(const ModCatalog&)> check = nullptr;
};

TEST_F(ModResolver, Table) {
    const ResolveCase cases[] = {
        {"no packages", [](ModResolver&) {}, {}, {}},
        {"a disabled feature gives nothing",
         [](ModResolver& t) {
             // Enabled, this feature would give three complaints: an unknown plugin, a target that
             // does not match and an asset not chosen. An empty result shows that none of these is
             // looked at for a disabled feature.
             ModPackage& p =
                 t.install("p", {feature("off", false, {"modapply.absent", "modapply.a"})}, false);
             p.assets.push_back(asset("off", "music", "Music"));
         },
         {},
         {}},
        {"unsupported target: one record, nothing claimed, assets unread",
         [](ModResolver& t) {
             // The known plugin and the unchosen asset are bait: if resolving went on past the
             // target check, modapply.a would be claimed or an asset record would follow the
             // target record.
             ModPackage& p = t.install("p", {feature("wide", true, {"modapply.a"})}, false);
             p.assets.push_back(asset("wide", "music", "Music"));
         },
         {"p/wide / target:ZETH: This feature does not support the selected stock ROM."},
         {}},
        {"unknown plugin; the known one is still claimed",
         [](ModResolver& t) {
             // The unknown id stands first, so the row also shows that a failed lookup does not
             // end the walk over the feature's plugins.
             t.install("p", {feature("wide", true, {"modapply.absent", "modapply.a"})});
         },
         {"p/wide / plugin:modapply.absent: " + kNoPlugin},
         {"modapply.a p/wide"}},
        {"two features on one plugin: the first keeps it",
         [](ModResolver& t) {
             // Package b is installed first, yet a/x wins, so claims follow package id and not
             // install order. A losing claim gives two records, one from each side. The winner
             // stays a/x throughout: b/y is reported against a/x, not against a/z.
             t.install("b", {feature("y", true, {"modapply.a"})});
             t.install("a",
                       {feature("x", true, {"modapply.a"}), feature("z", true, {"modapply.a"})});
         },
         {"a/z a/x plugin:modapply.a: " + kTwice, "a/x a/z plugin:modapply.a: " + kTwice,
          "b/y a/x plugin:modapply.a: " + kTwice, "a/x b/y plugin:modapply.a: " + kTwice},
         {"modapply.a a/x"}},
        {"one feature naming a plugin twice conflicts with itself",
         [](ModResolver& t) {
             // The second mention meets the claim made by the first, so both sides of the record
             // pair are p/f and the two lines are equal. The plugin still runs once.
             t.install("p", {feature("f", true, {"modapply.b", "modapply.b"})});
         },
         {"p/f p/f plugin:modapply.b: " + kTwice, "p/f p/f plugin:modapply.b: " + kTwice},
         {"modapply.b p/f"}},
        {"an asset never chosen, empty purpose",
         [](ModResolver& t) {
             // The purpose is appended after "selected. ", so an empty one leaves the message
             // ending in a space, which the expected text must keep.
             t.install("p", {feature("f", true)})
                 .assets.push_back(asset("f", "music", "Music", ""));
         },
         {"p/f / asset:music: Required asset 'Music' has not been selected. "},
         {}},
        {"an asset chosen as an empty path",
         [](ModResolver& t) {
             t.install("p", {feature("f", true)}).assets.push_back(asset("f", "music", "Music"));
             // A stored empty path gets the same message as no choice at all, not the "unavailable
             // or invalid" one.
             t.choose("p", "music", "");
         },
         {"p/f / asset:music: Required asset 'Music' has not been selected. Needed."},
         {}},
        {"a right-size asset with another SHA-1",
         [](ModResolver& t) {
             t.install("p", {feature("f", true)}).assets.push_back(asset("f", "music", "Music"));
             std::vector<std::uint8_t> other = kAssetBytes;
             // Flipping one bit turns 's' into 'r' and keeps all 9 bytes, so the size still
             // matches and just the digest can refuse the file.
             other[0] ^= 1;
             t.choose("p", "music", t.write("other.sf2", other));
         },
         {"p/f / asset:music: Required asset 'Music' is unavailable or invalid: @"},
         {}},
        {"an accepted asset, and one id in two features checked twice",
         [](ModResolver& t) {
             ModPackage& p = t.install("p", {feature("f", true), feature("g", true)});
             p.assets.push_back(asset("f", "music", "Music"));
             p.assets.push_back(asset("g", "music", "Music"));
             // Choices are stored by package and asset id, without the feature, so this one path
             // serves both f and g.
             t.choose("p", "music", t.write("good.sf2", kAssetBytes));
         },
         {},
         {}},
        {"a pinned uninstalled version runs the greatest, pin kept",
         [](ModResolver& t) {
             // Each version names a different plugin, so the plugin that runs tells which version
             // was taken: modapply.b means 2.0.
             t.install("p", {feature("f", true, {"modapply.a"})}, true, "1.0");
             t.install("p", {feature("f", true, {"modapply.b"})}, true, "2.0");
             t.install("q", {feature("f", true)}, true, "3.1");
             // Version 0.5 is not installed. The resolver falls back to 2.0 but must leave the pin
             // as it is, while q, which has no pin, gets 3.1 written to its state.
             mod_catalog().user_state["p"].version = "0.5";
         },
         {},
         {"modapply.b p/f"},
         [](const ModCatalog& c) {
             EXPECT_EQ(c.user_state.at("p").version, "0.5");
             EXPECT_EQ(c.user_state.at("q").version, "3.1");
         }},
        {"a pinned installed version keeps running",
         [](ModResolver& t) {
             t.install("p", {feature("f", true, {"modapply.a"})}, true, "1.0");
             t.install("p", {feature("f", true, {"modapply.b"})}, true, "2.0");
             // The pin names an installed version, so it beats the greater 2.0 and modapply.a
             // runs.
             mod_catalog().user_state["p"].version = "1.0";
         },
         {},
         {"modapply.a p/f"}},
        {"an explicit choice overrides the default",
         [](ModResolver& t) {
             t.install(
                 "p", {feature("on", true, {"modapply.a"}), feature("off", false, {"modapply.b"})});
             ModPackageState& s = mod_catalog().user_state["p"];
             // Both choices are the reverse of the feature's default, so following the defaults
             // would run modapply.a instead of modapply.b.
             s.features["on"] = {false, true, {}};
             s.features["off"] = {true, true, {}};
         },
         {},
         {"modapply.b p/off"}},
        {"plugins by id, whatever the package order",
         [](ModResolver& t) {
             t.install("a", {feature("f", true, {"modapply.c"})});
             // The ids are listed in reverse and the package comes second, so neither list order
             // nor package order could give the expected a, b, c.
             t.install("b", {feature("f", true, {"modapply.b", "modapply.a"})});
         },
         {},
         {"modapply.a b/f", "modapply.b b/f", "modapply.c a/f"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so without this a row would inherit the packages
        // and choices of the row before it.
        fresh_catalog();
        c.prepare(*this);
        const ModResolution r = resolve_mod_conflicts(mod_catalog());
        std::vector<std::string> got = described(r.diagnostics);
        // A copy, because a matched '@' entry is overwritten with the actual text below.
        std::vector<std::string> want = c.diagnostics;
        // A final '@' stands for the file check's own text, which must follow.
        for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
            // The prefix is compared without the '@', and the size test asks for at least one
            // character in its place. A message that stops right after "invalid: " therefore stays
            // unequal and fails. Expected strings must not be empty, since back() needs a
            // character.
            if (want[i].back() == '@' && got[i].size() >= want[i].size() &&
                got[i].compare(0, want[i].size() - 1, want[i], 0, want[i].size() - 1) == 0)
                want[i] = got[i];
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(r.ok, r.diagnostics.empty());
        EXPECT_EQ(described(r.plugins), c.plugins);
        if (c.check)
            c.check(mod_catalog());
    }
}

// Plugins keep their callbacks, and the verdict lands nowhere by itself.
TEST_F(ModResolver, ClaimsCarryTheRegisteredCallbackAndStoreNothing) {
    install("p", {feature("f", true, {"modapply.c"})});
    const ModResolution r = resolve_mod_conflicts(mod_catalog());
    // Stops the test here on a wrong count, because the next line indexes the first element.
    ASSERT_EQ(r.plugins.size(), 1u);
    EXPECT_EQ(r.plugins[0].callback, &modapply_plugin_c);
    EXPECT_TRUE(mod_catalog().resolution.plugins.empty());
    EXPECT_TRUE(mod_catalog().applied.plugins.empty());
}

} // namespace
} // namespace halvane::test
