/*
 * Checks id and digest text, and answers which installed version of a package counts and whether a
 * feature is on, from the state held in one catalog object. The lookups return pointers into the
 * version maps and feature vectors, so a pointer lasts only until its element is removed or its
 * vector changes. mod_feature_enabled is the one lookup here that can insert into the catalog.
 */
#include "mods/catalog/mod_catalog.hpp"

#include <utility>

namespace halvane {

ModCatalog& mod_catalog() {
    static ModCatalog catalog;
    return catalog;
}

bool mod_id_valid(std::string_view id) {
    if (id.empty() || id.size() > 96 || id.front() == '.' || id.back() == '.')
        return false;
    for (char ch : id) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                        ch == '.' || ch == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool mod_sha1_text_valid(std::string_view text) {
    if (text.size() != 40)
        return false;
    for (char ch : text) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
            return false;
    }
    return true;
}

const ModFeature* mod_find_feature(const ModPackage& package, std::string_view feature_id) {
    for (const ModFeature& f : package.features) {
        if (f.id == feature_id)
            return &f;
    }
    return nullptr;
}

ModFeature* mod_find_feature(ModPackage& package, std::string_view feature_id) {
    // The cast only takes back the const that as_const added; the caller's package was mutable to
    // begin with.
    return const_cast<ModFeature*>(mod_find_feature(std::as_const(package), feature_id));
}

bool mod_package_supports_target(const ModPackage& package, const ModCatalog& catalog) {
    for (const ModTarget& t : package.targets) {
        if (t.game_id == catalog.game_id && t.rom_sha1 == catalog.rom_sha1)
            return true;
    }
    return false;
}

const ModPackage* mod_selected_package(const ModCatalog& catalog, const std::string& package_id) {
    auto pkg = catalog.packages.find(package_id);
    if (pkg == catalog.packages.end() || pkg->second.empty())
        return nullptr;
    const auto& versions = pkg->second;
    auto user = catalog.user_state.find(package_id);
    if (user != catalog.user_state.end() && !user->second.version.empty()) {
        auto chosen = versions.find(user->second.version);
        if (chosen != versions.end())
            return &chosen->second;
    }
    // Keys compare as text, so "1.9.0" wins over "1.10.0" because '9' is above '1'. The empty
    // check above keeps rbegin valid.
    return &versions.rbegin()->second;
}

bool mod_feature_enabled(ModCatalog& catalog, const ModPackage& package,
                         const ModFeature& feature) {
    ModPackageState& state = catalog.user_state[package.id];
    if (state.version.empty())
        state.version = package.version;
    // A newly inserted entry has is_explicit false, so it yields the feature's default.
    const ModFeatureChoice& choice = state.features[feature.id];
    return choice.is_explicit ? choice.enabled : feature.default_enabled;
}

} // namespace halvane
