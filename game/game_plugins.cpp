#include "game/game_plugins.hpp"

#include <cstdint>
#include <cstdio>

#include "game/game_addresses.hpp"
#include "game/game_frame.hpp"
#include "game/guest_hooks.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "mods/mod_plugin.hpp"
#include "runtime/abi/pc_hooks.h"

namespace zeth {

const char kLzssGuardPlugin[] = "zeth.lzss-guard";
const char kHapticsPlugin[] = "zeth.haptics";
const char kWidescreenPlugin[] = "zeth.widescreen";
const char kNoLawsPlugin[] = "zeth.no-laws";

void game_reset_hook() {
    // The frame hook puts the picture chip's policy back once margins exist.
    g_game_layer.margin_left = 0;
    gba::g_ppu_margin_fill = 0;
    gba::g_ppu_obj_clip_240 = 0;
    gba::g_ppu_bg_column_policy = nullptr;
    gba::g_ppu_bg_column_policy_mask = 0;
    gba::g_ppu_pillarbox = 0;
    // The activation has just switched every guest-PC hook off.
    gba_mod_enable_plugin_hooks(kLzssGuardPlugin, 1);
    gba_mod_enable_plugin_hooks(kHapticsPlugin, 1);
    haptics_clear();
    g_game_layer.no_laws = false;
}

// Neither changes state: the frame hook installs the policy and the cheat
// follows the menu, active plugin or not.
void widescreen_plugin_activate() {
    std::fputs("[zeth] ws: margin policy installed (zeth.widescreen)\n", stderr);
}

void no_laws_plugin_activate() {
    std::fprintf(stderr, "[zeth] cheats: no-laws plugin active (flag=%d)\n",
                 g_game_layer.no_laws ? 1 : 0);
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

// Before main; the hooks start disabled until game_main enables them. The
// answers are ignored: every row is ours and well-formed.
void register_game_plugins() {
    for (const PcHookRow& row : kPcHooks)
        gba_mod_register_pc_hook(row.plugin, row.pc, 1, row.callback);
    gba_mod_register_reset_hook(game_reset_hook);
    gba_mod_register_trusted_plugin(kWidescreenPlugin, widescreen_plugin_activate);
    gba_mod_register_trusted_plugin(kNoLawsPlugin, no_laws_plugin_activate);
}

[[maybe_unused]] const bool g_registered = (register_game_plugins(), true);

} // namespace
} // namespace zeth
