// The plugin interface: what a trusted plugin compiled into the executable and
// the shell call to register, activate and steer the mods. Plugins register by
// id from static initialisers; the mods' features switch them on, and
// activation runs the applied ones. No entry throws for bad input: each
// answers 1/0 or a pointer that is null when absent. Texts answered are owned
// by the catalog and live until its next load or apply. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gba/mod_audio.h"
#include "gba/ppu/mod_hooks.hpp"
#include "mods/catalog/mod_catalog.hpp"
#include "mods/state/mod_state.hpp"
#include "runtime/abi/pc_hooks.h"

extern "C" {

// Runs at every activation, before any plugin callback.
typedef void (*ModResetHookFn)(void);

int gba_mod_register_trusted_plugin(const char* id, TrustedPluginFn fn);
int gba_mod_register_reset_hook(ModResetHookFn fn);

// Loads the catalog; a null root is "mods", a null id or digest an empty text.
// 1 on success; the message stays in gba_mod_last_error().
int gba_mod_load(const char* mods_dir, const char* game_id, const char* rom_sha1);

// Applies the selection to the ROM at `rom_path` (null: no ROM check), never
// asking for a file. 1 on success; the message stays in gba_mod_last_error().
int gba_mod_apply(const char* rom_path);

// Resets what the previous activation left and runs the applied plugins.
// Does nothing while the catalog is not loaded or an activation is running.
void mod_runtime_activate(void);
void gba_mod_activate(void);

// View requests: plugins set them from their callbacks, the shell reads them
// after activation. A width is 0 (none) or 240 to 65535.
int gba_mod_set_widescreen(int flag);
int gba_mod_widescreen(void);
int gba_mod_set_view_width(std::uint32_t width);
std::uint32_t gba_mod_view_width(void);

const char* gba_mod_option_value(const char* package_id, const char* feature_id,
                                 const char* option_id);
const char* gba_mod_asset_path(const char* package_id, const char* asset_id);
// Never null.
const char* gba_mod_last_error(void);

// Only an applied plugin installs a hook, and only a well-formed record; the
// record stays the plugin's and must outlive the installation.
int gba_mod_set_bg2_bitmap(const char* plugin_id, const std::uint16_t* pixels);
int gba_mod_set_obj_remap(const char* plugin_id, const gba::ObjRemap* remap);
int gba_mod_set_sprite_overlay(const char* plugin_id, const gba::SpriteOverlay* overlay);
void gba_mod_clear_bg2_bitmap(void);
void gba_mod_clear_obj_remap(void);
void gba_mod_clear_sprite_overlay(void);

int gba_mod_zero_entry(void);
// Builds the catalog if it does not exist yet.
int gba_mod_catalog_zero_entry(void);

} // extern "C"

namespace halvane {

using ::ModResetHookFn;
// Callers in the namespace may keep naming it as before.
using ::mod_runtime_activate;

// Keys pass mod_id_valid, values are never null; ordered byte-wise.
using TrustedPluginRegistry = std::map<std::string, TrustedPluginFn>;
// Registration order, no duplicates.
using ModResetHookList = std::vector<ModResetHookFn>;

// Both built empty on first use, so static initialisers can register.
TrustedPluginRegistry& trusted_plugin_registry();
ModResetHookList& mod_reset_hooks();

// The chosen file of an asset of the applied selection; null when absent.
const char* mod_asset_path_lookup(const std::string& package_id, const std::string& asset_id);

} // namespace halvane
