// Picture mod hooks: process-wide pointers to records a mod plugin owns (a
// replacement BG2 bitmap, a sprite remap, a blended sprite overlay). The picture
// chip only reads them while composing and checks a record at every use; null
// means no hook. The records cross the plugin boundary, so their layouts are
// fixed. Set and read on the guest thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gba {

inline constexpr std::uint32_t OBJ_REMAP_VERSION = 9;
inline constexpr std::uint32_t OBJ_REMAP_CORNER_ONLY = 0x2;
inline constexpr std::uint32_t OBJ_REMAP_TILE_SELECT = 0x4;
inline constexpr std::uint32_t OBJ_REMAP_HIDE_LARGE = 0x8;
inline constexpr std::uint32_t OBJ_REMAP_HIDE_OTHERS = 0x10;
inline constexpr std::uint32_t OBJ_REMAP_OAM_MASK = 0x20;

// Moves, scales or hides the sprites of a screen region, and may keep a
// rectangle of background tiles above the BG2 bitmap.
struct ObjRemap {
    std::uint32_t version;
    std::int16_t src_center_x;
    std::int16_t src_center_y;
    std::int16_t dst_center_x;
    std::int16_t dst_center_y;
    std::uint16_t half_width;
    std::uint16_t half_height;
    std::uint32_t flags;
    std::uint16_t tile_first_a;
    std::uint16_t tile_count_a;
    std::uint16_t tile_first_b;
    std::uint16_t tile_count_b;
    std::uint16_t scale; // 1/256 units; 0 means 256
    std::uint16_t reserved0;
    std::uint64_t oam_mask_lo;
    std::uint64_t oam_mask_hi;
    std::uint8_t patch_bg_mask;
    std::uint8_t patch_enabled;
    std::uint16_t reserved1;
    std::uint16_t patch_src_tile_x;
    std::uint16_t patch_src_tile_y;
    std::uint16_t patch_src_tiles_w;
    std::uint16_t patch_src_tiles_h;
    std::uint16_t patch_dst_x;
    std::uint16_t patch_dst_y;
    std::uint16_t patch_dst_w;
    std::uint16_t patch_dst_h;
};

static_assert(sizeof(ObjRemap) == 72);
static_assert(offsetof(ObjRemap, flags) == 16);
static_assert(offsetof(ObjRemap, scale) == 28);
static_assert(offsetof(ObjRemap, oam_mask_lo) == 32);
static_assert(offsetof(ObjRemap, patch_bg_mask) == 48);
static_assert(offsetof(ObjRemap, patch_src_tile_x) == 52);
static_assert(offsetof(ObjRemap, patch_dst_h) == 66);

inline constexpr std::uint32_t SPRITE_OVERLAY_VERSION = 1;

// A small picture blended into the background layer; pixel (c, r) is
// colors[r * stride + c] at weights[r * stride + c] sixteenths.
struct SpriteOverlay {
    std::uint32_t version;
    std::uint32_t alignment;
    const std::uint16_t* colors;
    const std::uint8_t* weights;
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t stride;
    std::uint16_t reserved0;
    std::uint32_t reserved1;
};

static_assert(sizeof(void*) == 8, "the overlay record is laid out for 64-bit pointers");
static_assert(sizeof(SpriteOverlay) == 40);
static_assert(offsetof(SpriteOverlay, colors) == 8);
static_assert(offsetof(SpriteOverlay, weights) == 16);
static_assert(offsetof(SpriteOverlay, x) == 24);
static_assert(offsetof(SpriteOverlay, stride) == 32);
static_assert(offsetof(SpriteOverlay, reserved1) == 36);

extern const std::uint16_t* g_ppu_bg2_bitmap; // 240 x 160 BGR555, row-major
extern const ObjRemap* g_ppu_obj_remap;
extern const SpriteOverlay* g_ppu_sprite_overlay;

// Setters store the pointer unchanged (null removes the hook).
void ppu_set_bg2_bitmap(const std::uint16_t* pixels);
const std::uint16_t* ppu_bg2_bitmap();
void ppu_set_obj_remap(const ObjRemap* remap);
const ObjRemap* ppu_obj_remap();
void ppu_set_sprite_overlay(const SpriteOverlay* overlay);
const SpriteOverlay* ppu_sprite_overlay();

// Removes all three hooks.
void ppu_clear_mod_hooks();

// True when the record (null allowed) obeys every rule of its layout.
bool obj_remap_valid(const ObjRemap* remap);
bool sprite_overlay_valid(const SpriteOverlay* overlay);

} // namespace gba
