// Building blocks shared by the scanline compositors: the per-pixel layer
// records, the insertion rule, window control, layer flags and the colour-effect
// stage, plus the per-line context the layer renderers draw into. A widened
// compositor calls the same functions with its own line width.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "gba/io/registers.hpp"
#include "gba/ppu/compose.hpp"
#include "gba/ppu/mod_hooks.hpp"

namespace gba {

inline constexpr std::int32_t kPpuKeyBackdrop = 0x70000000;
inline constexpr std::int32_t kPpuKeyEmpty = 0x7FFFFFFF;
inline constexpr std::uint8_t kPpuLayerObj = 4;
inline constexpr std::uint8_t kPpuLayerBackdrop = 5;
inline constexpr std::uint32_t kPpuVramSize = 0x18000;

struct LayerPixel {
    std::uint8_t rgb[3];
    std::uint16_t color; // BGR555, bit 15 as read
    std::int32_t key;    // smaller wins
    std::uint8_t layer;  // 0-3 BG, 4 OBJ, 5 backdrop
    std::uint8_t first_target;
    std::uint8_t second_target;
    std::uint8_t present;
    std::uint8_t semi_transparent; // OBJ pixels of a semi-transparent sprite
};

inline constexpr LayerPixel kPpuEmptyPixel{{0, 0, 0}, 0, kPpuKeyEmpty, kPpuLayerBackdrop, 0, 0,
                                           0,         0};

// Guest memory is little-endian, and so is the host.
static_assert(std::endian::native == std::endian::little);

inline std::uint16_t ppu_read16(const std::uint8_t* p, std::uint32_t offset) {
    std::uint16_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

inline std::uint32_t ppu_read32(const std::uint8_t* p, std::uint32_t offset) {
    return ppu_read16(p, offset) | (static_cast<std::uint32_t>(ppu_read16(p, offset + 2)) << 16);
}

inline std::uint8_t ppu_expand5(std::uint32_t c5) {
    return static_cast<std::uint8_t>((c5 << 3) | (c5 >> 2));
}

struct LayerFlags {
    std::uint8_t first_target;
    std::uint8_t second_target;
};

// A pixel's control set is its window's WININ/WINOUT byte.
inline constexpr std::uint8_t kPpuControlAll = kWinAll;
inline constexpr std::uint8_t kPpuControlEffects = kWinEffects;

// BG n (0-3) or the backdrop (5): BLDCNT bits n and 8 + n; the first-target bit is
// gated by the window's effects bit.
inline LayerFlags ppu_bg_flags(std::uint16_t bldcnt, unsigned layer, std::uint8_t control) {
    LayerFlags f;
    f.first_target = ((bldcnt >> layer) & 1) && (control & kPpuControlEffects);
    f.second_target = (bldcnt >> (kBldcntSecondShift + layer)) & 1;
    return f;
}

// A sprite pixel is a first target when the sprite is semi-transparent or BLDCNT
// bit 4 selects sprites, in both cases only where the window allows effects.
inline LayerFlags ppu_obj_flags(std::uint16_t bldcnt, bool semi, std::uint8_t control) {
    LayerFlags f;
    f.first_target = (semi || ((bldcnt >> kPpuLayerObj) & 1)) && (control & kPpuControlEffects);
    f.second_target = (bldcnt >> (kBldcntSecondShift + kPpuLayerObj)) & 1;
    return f;
}

inline void ppu_fill_pixel(LayerPixel& p, std::uint16_t color, std::int32_t key, std::uint8_t layer,
                           LayerFlags flags) {
    p.rgb[0] = ppu_expand5(color & 31);
    p.rgb[1] = ppu_expand5((color >> 5) & 31);
    p.rgb[2] = ppu_expand5((color >> 10) & 31);
    p.color = color;
    p.key = key;
    p.layer = layer;
    p.first_target = flags.first_target;
    p.second_target = flags.second_target;
    p.present = 1;
    p.semi_transparent = 0;
}

inline LayerPixel ppu_make_pixel(std::uint16_t color, std::int32_t key, std::uint8_t layer,
                                 LayerFlags flags) {
    LayerPixel p;
    ppu_fill_pixel(p, color, key, layer, flags);
    return p;
}

// The insertion rule: a pixel of key k goes to `top` when k < top.key (the old top
// moves to `below`), else to `below` when k < below.key, else nowhere. Returns the
// record to fill, or null. Afterwards `top` and `below` hold the two smallest keys.
inline LayerPixel* ppu_insert_slot(LayerPixel& top, LayerPixel& below, std::int32_t key) {
    if (key < top.key) {
        below = top;
        return &top;
    }
    if (key < below.key)
        return &below;
    return nullptr;
}

inline void ppu_insert(LayerPixel& top, LayerPixel& below, const LayerPixel& p) {
    if (LayerPixel* slot = ppu_insert_slot(top, below, p.key))
        *slot = p;
}

// Inserts a new opaque pixel, building it in place.
inline void ppu_insert_new(LayerPixel& top, LayerPixel& below, std::uint16_t color,
                           std::int32_t key, std::uint8_t layer, LayerFlags flags) {
    if (LayerPixel* slot = ppu_insert_slot(top, below, key))
        ppu_fill_pixel(*slot, color, key, layer, flags);
}

struct WindowRange {
    std::uint32_t left;
    std::uint32_t right;
};

struct WindowState {
    bool enabled = false; // any of DISPCNT bits 13-15
    bool win0_line = false;
    bool win1_line = false;
    std::uint16_t winin = 0;
    std::uint16_t winout = 0;
    WindowRange win0{0, 0};
    WindowRange win1{0, 0};
    const std::uint8_t* obj_mask = nullptr; // one byte a pixel, or none
    std::uint32_t width = kPpuLineWidth;
};

// Fills the window state of one line; obj_mask is the OBJ-window mask or null.
WindowState ppu_window_state(const std::uint8_t* io, std::uint16_t dispcnt, std::int32_t line,
                             const std::uint8_t* obj_mask, std::uint32_t width);
// The 6-bit control set at x: bits 0-3 BG0-BG3, 4 OBJ, 5 effects allowed.
std::uint8_t ppu_window_control(const WindowState& w, std::uint32_t x);
// The control set of picture x on another line, from WIN0 and WIN1 alone: -1
// when neither holds it and the OBJ window is on (its mask is not known there).
int ppu_window_control_elsewhere(const std::uint8_t* io, std::uint16_t dispcnt, std::uint32_t x,
                                 std::int32_t line);

struct EffectParams {
    std::uint8_t mode; // BLDCNT bits 6-7
    std::uint8_t eva;
    std::uint8_t evb;
    std::uint8_t evy;
    bool brightness; // mode 2 or 3 with EVY non-zero
};

EffectParams ppu_effect_params(const std::uint8_t* io);
// Writes the finished colour of one x from its `top` and `below` records.
void ppu_effect_pixel(const LayerPixel& top, const LayerPixel& below, const EffectParams& e,
                      std::uint8_t* out);
// The same for n pixels, written as n RGB triples.
void ppu_effect_line(const LayerPixel* top, const LayerPixel* below, std::uint32_t n,
                     const EffectParams& e, std::uint8_t* out);

// The registers and memories one line is composed from.
struct LineSources {
    const std::uint8_t* io;
    const std::uint8_t* vram;
    const std::uint8_t* oam;
    const std::uint8_t* palette;
    std::uint32_t line;
    std::uint16_t dispcnt;
    std::uint16_t bldcnt;
};

inline LineSources ppu_line_sources(std::uint32_t line, std::uint16_t dispcnt,
                                    const std::uint8_t* io, const std::uint8_t* vram,
                                    const std::uint8_t* oam, const std::uint8_t* palette) {
    return LineSources{io, vram, oam, palette, line, dispcnt, ppu_read16(io, kRegBldcnt)};
}

// Everything one 240-pixel line is composed from; lives on the caller's stack.
struct ComposeContext : LineSources {
    WindowState window;
    std::uint8_t control[kPpuLineWidth]; // window control per x (all set without windows)
    std::uint8_t obj_mask[kPpuLineWidth];
    LayerPixel top[kPpuLineWidth];
    LayerPixel below[kPpuLineWidth];
    // The remap record whose BG patch the text backgrounds copy into `patch`,
    // or null (then `patch` is never read).
    const ObjRemap* patch_remap = nullptr;
    LayerPixel patch[kPpuLineWidth];
};

inline std::uint16_t ppu_palette_color(const std::uint8_t* palette, std::uint32_t index) {
    return ppu_read16(palette, index * 2);
}

// Where one line of a text background lies in its map.
struct TextMapLine {
    std::uint16_t cnt;
    std::uint32_t hofs;
    std::uint32_t width; // 256 or 512 pixels
    std::uint32_t map_y;
    std::uint32_t screen_base;
    std::uint32_t char_base;
    std::uint32_t row_base; // screen block of the map row's left half
    std::uint32_t tile_row; // first entry of the map row in its block
};

inline TextMapLine ppu_text_map_line(const std::uint8_t* io, std::uint32_t cnt_offset,
                                     std::uint32_t scroll_offset, std::uint32_t line) {
    TextMapLine t;
    t.cnt = ppu_read16(io, cnt_offset);
    t.hofs = ppu_read16(io, scroll_offset) & kBgofsMask;
    const std::uint32_t vofs = ppu_read16(io, scroll_offset + 2) & kBgofsMask;
    t.width = (t.cnt & kBgcntWide) ? 512 : 256;
    const std::uint32_t height = (t.cnt & kBgcntTall) ? 512 : 256;
    t.screen_base = bgcnt_screen_base(t.cnt);
    t.char_base = bgcnt_char_base(t.cnt);
    t.map_y = (vofs + line) & (height - 1);
    t.row_base = (t.map_y / 256) * (t.width / 256);
    t.tile_row = ((t.map_y / 8) & 31u) * 32;
    return t;
}

void ppu_render_text_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt_offset,
                        std::uint32_t scroll_offset);
void ppu_render_affine_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt_offset,
                          std::uint32_t param_offset);
void ppu_render_bitmap_bg(ComposeContext& c);

// Sprite pass (into top/below by priority key) and OBJ-window mask (one byte a
// pixel, 1 where an OBJ-window sprite covers it; the caller zeroes it first).
void ppu_render_sprites(ComposeContext& c);
void ppu_build_obj_window_mask(std::uint8_t mask[kPpuLineWidth], std::uint32_t line,
                               std::uint16_t dispcnt, const std::uint8_t* vram,
                               const std::uint8_t* oam);
// Mod-hook stage after the backgrounds: the BG2 bitmap (with the BG patch kept
// above it) or else the sprite overlay.
void ppu_mod_hook_stage(ComposeContext& c);
// Blends the overlay's row for `line` into `width` columns whose screen x 0 lies
// at column `offset`; the caller has checked the record.
void ppu_blend_sprite_overlay(const SpriteOverlay& o, LayerPixel* top, LayerPixel* below,
                              const std::uint8_t* control, std::uint32_t width, std::int32_t offset,
                              std::int32_t line, std::uint16_t bldcnt);

// ppu_compose_line through the reference compositor only (two full records a
// pixel), whatever the line holds: what the quick one is checked against.
void ppu_compose_line_general(std::uint8_t* out, std::uint32_t line, std::uint16_t dispcnt,
                              const std::uint8_t* io, const std::uint8_t* vram,
                              const std::uint8_t* oam, const std::uint8_t* palette);

} // namespace gba
