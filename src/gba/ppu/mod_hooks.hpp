// Picture mod hooks: process-wide pointers to records a mod plugin owns (a
// replacement BG2 bitmap, a sprite remap, a blended sprite overlay). The picture
// chip only reads them while composing; null means no hook. Set and read on the
// guest thread.
#pragma once

#include <cstdint>

namespace gba {

struct ObjRemap;
struct SpriteOverlay;

extern const std::uint16_t* g_ppu_bg2_bitmap; // 240 x 160 BGR555, row-major
extern const ObjRemap* g_ppu_obj_remap;
extern const SpriteOverlay* g_ppu_sprite_overlay;

// Removes all three hooks.
void ppu_clear_mod_hooks();

} // namespace gba
