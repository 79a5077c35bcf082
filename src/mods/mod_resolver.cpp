// The verdict over the user's selection, from what the manifests declare:
// targets, the trusted plugins each enabled feature claims (one feature per
// plugin) and the required files, which are read and checked in full.
#include <map>
#include <string>

#include "mods/mod_asset_request.hpp"
#include "mods/mod_plugin.hpp"
#include "mods/mod_selection.hpp"
#include "mods/mod_session.hpp"

namespace halvane {
namespace {

// One pass over the selection, used once and then dropped. Findings gather in `result` and do not
// stop the pass. Nothing here sets `ok` to true, so a clean verdict is the value a fresh
// ModResolution starts with.
struct Resolver {
    ModCatalog& catalog;
    ModResolution result;
    // The first feature to claim each plugin, by plugin id. The map's order becomes the order of
    // `result.plugins`, and so the order in which activation calls the plugins.
    std::map<std::string, ActivePlugin> claimed;

    // The only place that turns the verdict bad. The other package and feature are filled in for a
    // clash between two features and stay empty otherwise.
    void record(const std::string& package_id, const std::string& feature_id, std::string claim,
                std::string message, const std::string& other_package = {},
                const std::string& other_feature = {}) {
        result.ok = false;
        result.diagnostics.push_back({package_id, feature_id, other_package, other_feature,
                                      std::move(claim), std::move(message)});
    }

    void claim_plugins(const ModPackage& package, const ModFeature& feature) {
        const TrustedPluginRegistry& registry = trusted_plugin_registry();
        for (const std::string& plugin : feature.plugins) {
            const std::string claim = "plugin:" + plugin;
            const auto fn = registry.find(plugin);
            // An unknown plugin is not entered as claimed, so a second feature naming it gets this
            // same message and not a clash.
            if (fn == registry.end()) {
                record(package.id, feature.id, claim,
                       "The executable does not provide this trusted plugin.");
                continue;
            }
            const auto held = claimed.find(plugin);
            // Both sides get a diagnostic, each naming the other, and the first claimant keeps the
            // plugin. If A, B and C claim one plugin, B and C each clash with A, which makes four
            // diagnostics, two of them on A.
            if (held != claimed.end()) {
                const ActivePlugin& first = held->second;
                const char* message = "Two enabled features claim the same trusted plugin.";
                record(package.id, feature.id, claim, message, first.package_id, first.feature_id);
                record(first.package_id, first.feature_id, claim, message, package.id, feature.id);
                continue;
            }
            claimed.emplace(plugin, ActivePlugin{plugin, package.id, feature.id, fn->second});
        }
    }

    // Walks the packages itself because for_each_supported_package passes over those that miss the
    // target, and here an enabled feature of such a package has to be reported.
    void features_and_plugins() {
        for (const auto& entry : catalog.packages) {
            const ModPackage* package = mod_selected_package(catalog, entry.first);
            if (package == nullptr || package->features.empty())
                continue;
            for (const ModFeature& feature : package->features) {
                if (!mod_feature_enabled(catalog, *package, feature))
                    continue;
                // A feature that misses the target claims no plugins, so it cannot also cause a
                // clash with one that fits.
                if (!mod_package_supports_target(*package, catalog)) {
                    record(package->id, feature.id, "target:" + catalog.game_id,
                           "This feature does not support the selected stock ROM.");
                    continue;
                }
                claim_plugins(*package, feature);
            }
        }
        // The entries are moved out, so `claimed` is spent after this. The list is filled even
        // when there are diagnostics; callers must look at `ok` before using it.
        for (auto& entry : claimed)
            result.plugins.push_back(std::move(entry.second));
    }

    // Packages that miss the target are skipped without a word, as the feature pass has already
    // reported their enabled features.
    void required_assets() {
        for_each_supported_package(catalog, [&](const ModPackage& package, ModPackageState& state) {
            for (const ModAsset& asset : package.assets) {
                const ModFeature* feature = mod_enabled_feature(catalog, package, asset.feature);
                if (feature == nullptr)
                    continue;
                const std::string claim = "asset:" + asset.id;
                const auto stored = state.assets.find(asset.id);
                if (stored == state.assets.end() || stored->second.empty()) {
                    record(package.id, feature->id, claim,
                           "Required asset '" + asset.name + "' has not been selected. " +
                               asset.purpose);
                    continue;
                }
                // Must stay a named local: the request points into its filter text during the
                // check.
                const ModAssetRequest request = mod_choose_asset(asset);
                const FileCheckResult check = verify_selected_file(stored->second, request.request);
                if (!check.ok)
                    record(package.id, feature->id, claim,
                           "Required asset '" + asset.name +
                               "' is unavailable or invalid: " + check.error);
            }
            // Going on after a bad file lists all of them in one verdict, where the apply step's
            // own walk stops at the first refusal.
            return true;
        });
    }
};

} // namespace

// The feature pass runs first, so its diagnostics come before those about files. The move is
// spelled out because a member of a local is not moved implicitly on return.
ModResolution resolve_mod_conflicts(ModCatalog& catalog) {
    Resolver resolver{catalog, {}, {}};
    resolver.features_and_plugins();
    resolver.required_assets();
    return std::move(resolver.result);
}

} // namespace halvane
