// The game's plugins as the mod runtime knows them: their ids, the guest-PC
// hooks registered under them before main, the reset hook and the two
// trusted plugins. The ids live in the object that registers, so whoever
// names them links the registration too.
#pragma once

namespace zeth {

extern const char kLzssGuardPlugin[];  // "zeth.lzss-guard"
extern const char kHapticsPlugin[];    // "zeth.haptics"
extern const char kWidescreenPlugin[]; // "zeth.widescreen"
extern const char kNoLawsPlugin[];     // "zeth.no-laws"

// Run by every mod activation: the picture chip's margin policy off, the
// game's own hooks back on, the rumble state and the cheat cleared.
void game_reset_hook();

// The two trusted plugins' activation callbacks: each says it is active.
void widescreen_plugin_activate();
void no_laws_plugin_activate();

} // namespace zeth
