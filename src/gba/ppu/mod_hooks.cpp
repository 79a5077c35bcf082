#include "gba/ppu/mod_hooks.hpp"

namespace gba {

const std::uint16_t* g_ppu_bg2_bitmap = nullptr;
const ObjRemap* g_ppu_obj_remap = nullptr;
const SpriteOverlay* g_ppu_sprite_overlay = nullptr;

void ppu_clear_mod_hooks() {
    g_ppu_bg2_bitmap = nullptr;
    g_ppu_obj_remap = nullptr;
    g_ppu_sprite_overlay = nullptr;
}

} // namespace gba
