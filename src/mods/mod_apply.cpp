// Applying the user's selection before Play: the ROM must be the catalog's
// target, every required file of an enabled feature must be accepted and the
// resolver must find nothing; then the choices are written to "state.toml"
// and become the selection plugins run with and query.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/digest/sha1.hpp"
#include "mods/catalog/mod_state_file.hpp"
#include "mods/mod_asset_request.hpp"
#include "mods/mod_plugin.hpp"
#include "mods/mod_selection.hpp"
#include "mods/mod_session.hpp"
#include "runtime/files/file_read.hpp"

namespace halvane {
namespace {

// Empty when the ROM is the catalog's target, else the refusal.
std::string check_rom(const ModCatalog& catalog, const std::string& rom_path) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    switch (read_regular_file(rom_path, 0, bytes, &size)) {
    case FileReadStatus::kOk:
    case FileReadStatus::kWrongSize:
        break;
    case FileReadStatus::kOpenFailed:
        return "cannot open " + path_for_message(rom_path);
    case FileReadStatus::kStatFailed:
    case FileReadStatus::kTooLarge:
        return "archive is too large";
    case FileReadStatus::kShortRead:
        return "cannot read " + path_for_message(rom_path);
    }
    if (gba::sha1_hex(gba::sha1_compute(bytes.data(), bytes.size())) != catalog.rom_sha1)
        return "The selected ROM does not match this mod catalog target.";
    return {};
}

// Empty when every required file of an enabled feature is accepted; the
// accepted paths go into the user state.
std::string accept_assets(ModCatalog& catalog, bool interactive) {
    const std::string picker =
        (catalog.mods_dir.parent_path() / "halvane-mod-asset-picker").string();
    std::string refusal;
    for_each_supported_package(catalog, [&](const ModPackage& package, ModPackageState& state) {
        for (const ModAsset& asset : package.assets) {
            if (mod_enabled_feature(catalog, package, asset.feature) == nullptr)
                continue;
            const ModAssetRequest request = mod_choose_asset(asset);
            const auto stored = state.assets.find(asset.id);
            const std::string path = stored != state.assets.end() ? stored->second : std::string();
            const FileCheckResult check =
                interactive ? choose_and_verify_file(path, request.request, picker, false)
                            : verify_selected_file(path, request.request);
            if (!check.ok) {
                refusal = "Required asset '" + asset.name + "' was not accepted: " + check.error;
                return false;
            }
            state.assets[asset.id] = check.path;
        }
        return true;
    });
    return refusal;
}

void rebuild_queries(ModCatalog& catalog) {
    for_each_supported_package(catalog, [&](const ModPackage& package, ModPackageState& state) {
        for (const ModOption& option : package.options) {
            const ModFeature* feature = mod_enabled_feature(catalog, package, option.feature);
            if (feature == nullptr)
                continue;
            // Plugins parse their own values.
            const auto& values = state.features[feature->id].values;
            const auto stored = values.find(option.id);
            catalog.option_values[package.id][feature->id][option.id] =
                stored != values.end() ? stored->second : option.default_value;
        }
        for (const ModAsset& asset : package.assets) {
            const auto stored = state.assets.find(asset.id);
            if (stored != state.assets.end() &&
                mod_enabled_feature(catalog, package, asset.feature) != nullptr)
                catalog.asset_paths[package.id][asset.id] = stored->second;
        }
        return true;
    });
}

} // namespace

bool apply_mod_selection(const std::string& rom_path, bool interactive, std::string* error) {
    ModCatalog& catalog = mod_catalog();
    if (!catalog.loaded)
        return true;
    const auto fail = [&](std::string message) {
        catalog.last_error = std::move(message);
        if (error)
            *error = catalog.last_error;
        return false;
    };
    catalog.asset_paths.clear();
    catalog.option_values.clear();
    if (!rom_path.empty()) {
        std::string refusal = check_rom(catalog, rom_path);
        if (!refusal.empty())
            return fail(std::move(refusal));
    }
    std::string refusal = accept_assets(catalog, interactive);
    if (!refusal.empty())
        return fail(std::move(refusal));
    catalog.resolution = resolve_mod_conflicts(catalog);
    if (!catalog.resolution.ok)
        return fail(kModConflictsMessage);
    if (!write_mod_state(catalog, &catalog.last_error)) {
        if (error)
            *error = catalog.last_error;
        return false;
    }
    catalog.applied = catalog.resolution;
    rebuild_queries(catalog);
    catalog.last_error.clear();
    return true;
}

bool mods_apply(const std::string& rom_path, std::string* error) {
    return apply_mod_selection(rom_path, false, error);
}

} // namespace halvane

extern "C" int gba_mod_apply(const char* rom_path) {
    std::string error;
    // The narrow text is the file-system path as it stands on this system.
    return halvane::apply_mod_selection(rom_path != nullptr ? rom_path : "", false, &error) ? 1 : 0;
}
