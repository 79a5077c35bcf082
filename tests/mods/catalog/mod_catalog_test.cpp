// The catalog records: the id rule, the lookups and the initial state.
#include <gtest/gtest.h>

#include <string>

#include "mods/catalog/mod_catalog.hpp"

namespace {

using namespace halvane;

// Pins the catalog's lookup rules on catalogs built inside each test, with no mod files read. The
// id table fixes the accepted bytes and length, and the tests after it compare targets, choose a
// version, resolve a feature's on/off state and find a feature by id. package() builds the
// one-target package they share. The lookups differ in side effects: selecting a version leaves
// user_state alone, while asking whether a feature is enabled adds an entry to it. The last test
// reads the process-wide catalog instead, so it needs that object not to have been loaded or
// changed earlier in the process.
TEST(ModCatalog, IdRule) {
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"", false},
        {std::string(97, 'a'), false},
        {".a", false},
        {"a.", false},
        {"..", false},
        {"A", false},
        {"a b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\xC3", false},
        {std::string(96, 'a'), true},
        {"zeth.widescreen", true},
        {"a..b", true},
        {"-", true},
        {"_", true},
        {"x-1_2.z9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mod_id_valid(c.id), c.valid)
            << "id \"" << c.id << "\" (" << c.id.size() << " bytes)";
}

constexpr const char* kSha = "0123456789abcdef0123456789abcdef01234567";

ModPackage package(const std::string& id, const std::string& version) {
    ModPackage p;
    p.id = id;
    p.version = version;
    p.targets.push_back({"ZETH", kSha});
    return p;
}

TEST(ModCatalog, TargetMatchesExactly) {
    ModCatalog cat;
    cat.game_id = "ZETH";
    cat.rom_sha1 = kSha;
    ModPackage p = package("p", "1");
    EXPECT_TRUE(mod_package_supports_target(p, cat));
    // Read as hex this is the same digest, so a refusal shows that the text is compared byte for
    // byte, without folding case.
    cat.rom_sha1 = "0123456789ABCDEF0123456789abcdef01234567";
    EXPECT_FALSE(mod_package_supports_target(p, cat)) << "digest differs in case only";
    cat.rom_sha1 = kSha;
    cat.game_id = "zeth";
    EXPECT_FALSE(mod_package_supports_target(p, cat)) << "game id differs in case only";
    // The targets are now "other", "ZETH" and "zeth" while the catalog asks for "zeth", so just
    // the last one matches and the search has to go past two failures.
    p.targets.insert(p.targets.begin(), {"other", kSha});
    p.targets.push_back({"zeth", kSha});
    EXPECT_TRUE(mod_package_supports_target(p, cat)) << "any target may match";
}

TEST(ModCatalog, SelectedVersion) {
    ModCatalog cat;
    cat.packages["p"]["1.2"] = package("p", "1.2");
    cat.packages["p"]["1.10"] = package("p", "1.10");
    // operator[] creates the key with no versions under it, a different case from "missing", which
    // has no key at all.
    cat.packages["empty"];
    const struct {
        const char* pinned; // null: no user entry
        const char* want;
    } cases[] = {
        {nullptr, "1.2"}, // byte-wise: "1.2" > "1.10"
        {"", "1.2"},
        {"2.0", "1.2"}, // pinned but not installed
        {"1.10", "1.10"},
    };
    for (const auto& c : cases) {
        // Without the clear, an entry left by an earlier row would stand in for the "no user
        // entry" case.
        cat.user_state.clear();
        if (c.pinned)
            cat.user_state["p"].version = c.pinned;
        const ModPackage* got = mod_selected_package(cat, "p");
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->version, c.want) << "pinned " << (c.pinned ? c.pinned : "(none)");
    }
    EXPECT_EQ(mod_selected_package(cat, "missing"), nullptr);
    EXPECT_EQ(mod_selected_package(cat, "empty"), nullptr);
    EXPECT_EQ(cat.user_state.count("missing"), 0u) << "the lookup inserts nothing";
}

TEST(ModCatalog, FeatureEnabledFillsUserState) {
    ModCatalog cat;
    ModPackage p = package("p", "3.1");
    ModFeature on;
    on.id = "on";
    on.default_enabled = true;
    ModFeature off;
    off.id = "off";
    p.features = {on, off};

    EXPECT_TRUE(mod_feature_enabled(cat, p, on));
    EXPECT_FALSE(mod_feature_enabled(cat, p, off));
    ASSERT_EQ(cat.user_state.count("p"), 1u);
    const ModPackageState& st = cat.user_state["p"];
    EXPECT_EQ(st.version, "3.1");
    ASSERT_EQ(st.features.count("on"), 1u);
    // The call returned true for "on", yet the entry it stored says enabled = false. While
    // is_explicit is false the stored flag is not the answer; the feature's default is.
    EXPECT_FALSE(st.features.at("on").is_explicit);
    EXPECT_FALSE(st.features.at("on").enabled);

    // An explicit choice wins over the default; a version the user chose stays.
    cat.user_state["p"].version = "2.0";
    cat.user_state["p"].features["on"] = {false, true, {}};
    cat.user_state["p"].features["off"] = {true, true, {}};
    EXPECT_FALSE(mod_feature_enabled(cat, p, on));
    EXPECT_TRUE(mod_feature_enabled(cat, p, off));
    EXPECT_EQ(cat.user_state["p"].version, "2.0");
}

TEST(ModCatalog, FindFeatureTakesTheFirst) {
    ModPackage p = package("p", "1");
    p.features.resize(3);
    p.features[0].id = "a";
    p.features[1].id = "b";
    p.features[2].id = "b";
    // Comparing addresses tells the two "b" entries apart and shows that the result points into
    // p.features, not at a copy.
    EXPECT_EQ(mod_find_feature(p, "b"), &p.features[1]);
    EXPECT_EQ(mod_find_feature(p, "c"), nullptr);
    EXPECT_EQ(mod_find_feature(p, "B"), nullptr);
}

TEST(ModCatalog, InitialState) {
    ModCatalog& cat = mod_catalog();
    EXPECT_EQ(&cat, &mod_catalog());
    EXPECT_TRUE(cat.resolution.ok);
    EXPECT_TRUE(cat.applied.ok);
    EXPECT_FALSE(cat.loaded);
    EXPECT_FALSE(cat.widescreen_request);
    EXPECT_EQ(cat.view_width_request, 0u);
    EXPECT_TRUE(cat.packages.empty() && cat.user_state.empty() && cat.last_error.empty());
}

} // namespace
