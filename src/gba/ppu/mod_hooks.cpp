/*
 * Stores, hands out and clears the hook pointers exactly as given; the setters never look inside a
 * record, so its contents are judged by a separate validity test.
 */
#include "gba/ppu/mod_hooks.hpp"

namespace gba {

const std::uint16_t* g_ppu_bg2_bitmap = nullptr;
const ObjRemap* g_ppu_obj_remap = nullptr;
const SpriteOverlay* g_ppu_sprite_overlay = nullptr;

void ppu_set_bg2_bitmap(const std::uint16_t* pixels) {
    g_ppu_bg2_bitmap = pixels;
}

const std::uint16_t* ppu_bg2_bitmap() {
    return g_ppu_bg2_bitmap;
}

void ppu_set_obj_remap(const ObjRemap* remap) {
    g_ppu_obj_remap = remap;
}

const ObjRemap* ppu_obj_remap() {
    return g_ppu_obj_remap;
}

void ppu_set_sprite_overlay(const SpriteOverlay* overlay) {
    g_ppu_sprite_overlay = overlay;
}

const SpriteOverlay* ppu_sprite_overlay() {
    return g_ppu_sprite_overlay;
}

void ppu_clear_mod_hooks() {
    g_ppu_bg2_bitmap = nullptr;
    g_ppu_obj_remap = nullptr;
    g_ppu_sprite_overlay = nullptr;
}

bool sprite_overlay_valid(const SpriteOverlay* o) {
    // The null test must come first, since the later operands dereference the record. Stride may
    // exceed width for padded rows, and with all three sizes capped at 64 the largest pixel index
    // is 63 * 64 + 63 = 4095.
    return o != nullptr && o->version == SPRITE_OVERLAY_VERSION && o->colors != nullptr &&
           o->weights != nullptr && o->width >= 1 && o->width <= 64 && o->height >= 1 &&
           o->height <= 64 && o->stride >= o->width && o->stride <= 64 && o->reserved0 == 0 &&
           o->reserved1 == 0;
}

} // namespace gba
