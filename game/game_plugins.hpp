// The game's plugins as the mod runtime knows them: their ids and the
// guest-PC hooks registered under them before main. The ids live in the
// object that registers, so whoever names them links the registration too.
#pragma once

namespace zeth {

extern const char kLzssGuardPlugin[]; // "zeth.lzss-guard"
extern const char kHapticsPlugin[];   // "zeth.haptics"

} // namespace zeth
