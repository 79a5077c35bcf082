// The mod catalog: packages as their manifests declare them, the user's
// choices, the resolver's verdict and the selection in force, gathered in one
// process-wide record. Also the id rule shared by packages, features, options,
// assets and plugins, and the lookups every other catalog step uses.
// Main thread only; only the construction of the catalog is thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
// A plugin compiled into the executable; mods switch it on by id, never load code.
typedef void (*TrustedPluginFn)(void);
}

namespace halvane {

using ::TrustedPluginFn;

struct ModTarget {
    std::string game_id;
    std::string rom_sha1;
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    bool default_enabled = false;
    std::vector<std::string> plugins; // trusted-plugin ids, manifest order
};

struct ModOptionChoice {
    std::string value;
    std::string label;
};

enum class ModOptionType : std::int32_t {
    kBoolean = 0,
    kChoice = 1,
    kInteger = 2,
};

struct ModOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    ModOptionType type = ModOptionType::kBoolean;
    std::string default_value = "false";
    std::int64_t min = 0;
    std::int64_t max = 1;
    std::int64_t step = 1;
    std::vector<ModOptionChoice> choices;
};

// A file the user must supply.
struct ModAsset {
    std::string feature;
    std::string id;
    std::string name;
    std::string sha1;
    std::int64_t size = 0;
    std::vector<std::string> extensions; // without the dot
    std::string purpose;
};

struct ModPackage {
    std::int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path directory; // set by the catalog loader, not the manifest
    std::vector<ModTarget> targets;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModAsset> assets;
};

struct ModFeatureChoice {
    bool enabled = false;
    bool is_explicit = false; // the user's own choice, not made by a lookup
    std::map<std::string, std::string> values;
};

struct ModPackageState {
    std::string version;
    std::map<std::string, ModFeatureChoice> features;
    std::map<std::string, std::string> assets; // asset id to the chosen file
};

struct ActivePlugin {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    TrustedPluginFn callback = nullptr;
};

struct ModDiagnostic {
    std::string package_id;
    std::string feature_id;
    std::string other_package_id;
    std::string other_feature_id;
    std::string claim; // "target:...", "plugin:..." or "asset:..."
    std::string message;
};

struct ModResolution {
    bool ok = true;
    std::vector<ModDiagnostic> diagnostics;
    std::vector<ActivePlugin> plugins;
};

// Every map is ordered byte-wise by its keys; the user mod state file shows the order.
struct ModCatalog {
    std::filesystem::path mods_dir;
    std::string game_id;
    std::string rom_sha1;
    std::map<std::string, std::map<std::string, ModPackage>> packages; // id, version
    std::map<std::string, ModPackageState> user_state;
    ModResolution resolution;
    ModResolution applied;
    // package id, feature id, option id to value
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> option_values;
    std::map<std::string, std::map<std::string, std::string>> asset_paths; // package, asset
    std::string last_error;
    bool loaded = false;
    bool widescreen_request = false;
    std::uint32_t view_width_request = 0; // 0, or 240 to 65535
};

// The process-wide catalog, built in its initial state on first use.
ModCatalog& mod_catalog();

// 1 to 96 bytes of a-z, 0-9, '-', '.' and '_', neither starting nor ending with '.'.
bool mod_id_valid(std::string_view id);
// Exactly 40 bytes of 0-9 and a-f.
bool mod_sha1_text_valid(std::string_view text);

// The first feature with that id; null when none has it.
const ModFeature* mod_find_feature(const ModPackage& package, std::string_view feature_id);
ModFeature* mod_find_feature(ModPackage& package, std::string_view feature_id);
// Some target names the catalog's game id and ROM digest exactly.
bool mod_package_supports_target(const ModPackage& package, const ModCatalog& catalog);
// The user's version when it is installed, else the byte-wise greatest one;
// null for an unknown id. Changes nothing.
const ModPackage* mod_selected_package(const ModCatalog& catalog, const std::string& package_id);
// The user's explicit choice, else the feature's default. Creates the package
// entry (its version filled in) and the feature entry when they are missing.
bool mod_feature_enabled(ModCatalog& catalog, const ModPackage& package, const ModFeature& feature);

} // namespace halvane
