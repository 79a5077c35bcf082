// The walk the resolver's file pass and the apply step share: the selected
// version of every package that supports the target, in id order, and the
// enabled feature a manifest entry belongs to.
#pragma once

#include <string>

#include "mods/catalog/mod_catalog.hpp"

namespace halvane {

// `fn(package, state)` with the package's user state created and its version
// pinned when it is empty; a false answer ends the walk.
template <class Fn> void for_each_supported_package(ModCatalog& catalog, Fn&& fn) {
    for (const auto& entry : catalog.packages) {
        const ModPackage* package = mod_selected_package(catalog, entry.first);
        if (package == nullptr || !mod_package_supports_target(*package, catalog))
            continue;
        ModPackageState& state = catalog.user_state[package->id];
        if (state.version.empty())
            state.version = package->version;
        if (!fn(*package, state))
            return;
    }
}

// The package's first feature with that id when it is enabled; null otherwise.
inline const ModFeature* mod_enabled_feature(ModCatalog& catalog, const ModPackage& package,
                                             const std::string& feature_id) {
    const ModFeature* feature = mod_find_feature(package, feature_id);
    return feature != nullptr && mod_feature_enabled(catalog, package, *feature) ? feature
                                                                                 : nullptr;
}

} // namespace halvane
