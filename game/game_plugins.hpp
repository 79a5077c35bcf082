// The game's plugins as the mod runtime knows them: their ids, the guest-PC
// hooks registered under them before main, and the reset hook. The ids live in the
// object that registers, so whoever names them links the registration too.
#pragma once

namespace zeth {

extern const char kLzssGuardPlugin[]; // "zeth.lzss-guard"
extern const char kHapticsPlugin[];   // "zeth.haptics"

// Run by every mod activation: the game's own hooks back on, the rumble
// state cleared.
void game_reset_hook();

} // namespace zeth
