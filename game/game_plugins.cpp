#include "game/game_plugins.hpp"

#include <cstdint>

#include "game/game_addresses.hpp"
#include "game/guest_hooks.hpp"
#include "mods/mod_plugin.hpp"
#include "runtime/abi/pc_hooks.h"

namespace zeth {

const char kLzssGuardPlugin[] = "zeth.lzss-guard";
const char kHapticsPlugin[] = "zeth.haptics";

void game_reset_hook() {
    // The activation has just switched every guest-PC hook off.
    gba_mod_enable_plugin_hooks(kLzssGuardPlugin, 1);
    gba_mod_enable_plugin_hooks(kHapticsPlugin, 1);
    haptics_clear();
}

namespace {

struct PcHookRow {
    const char* plugin;
    std::uint32_t pc;
    GbaModHookFn callback;
};

const PcHookRow kPcHooks[] = {
    {kLzssGuardPlugin, kLzssDecompressPc, lzss_guard_hook},
    {kHapticsPlugin, kDamagePc, haptics_damage_hook},
    {kHapticsPlugin, kDamageStorePc, haptics_damage_store_hook},
    {kHapticsPlugin, kDamagePopupPc, haptics_popup_hook},
};

// Before main; the hooks start disabled until game_main enables them.
void register_game_plugins() {
    for (const PcHookRow& row : kPcHooks)
        gba_mod_register_pc_hook(row.plugin, row.pc, 1, row.callback);
    gba_mod_register_reset_hook(game_reset_hook);
}

[[maybe_unused]] const bool g_registered = (register_game_plugins(), true);

} // namespace
} // namespace zeth
