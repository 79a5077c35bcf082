// OAM entries (sprites) and their placement on one line, shared by the sprite
// pass and the OBJ-window mask: decoding, the regular (possibly scaled) and the
// affine row of a sprite, texel fetch from OBJ VRAM, and the sprite pass itself,
// which draws into any line width at any column offset.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gba/ppu/render/layers.hpp"

namespace gba {

inline constexpr std::uint32_t kPpuObjCount = 128;
inline constexpr std::uint32_t kPpuObjTileBase = 0x10000;
inline constexpr std::uint32_t kPpuObjPalette = 256;
inline constexpr std::uint8_t kPpuControlObj = kWinObj;

inline constexpr std::uint8_t kPpuObjNormal = 0;
inline constexpr std::uint8_t kPpuObjSemiTransparent = 1;
inline constexpr std::uint8_t kPpuObjWindow = 2;

struct ObjEntry {
    std::int32_t x; // signed screen position
    std::int32_t y;
    std::int32_t w; // sprite size in pixels
    std::int32_t h;
    std::uint32_t tile;
    std::uint32_t priority;
    std::uint32_t bank;
    std::uint32_t group; // affine parameter group
    std::uint8_t mode;   // 0 normal, 1 semi-transparent, 2 OBJ window, 3 not drawn
    bool affine;
    bool double_size;
    bool colors256;
    bool hflip;
    bool vflip;
};

// Width and height by shape (rows) and size (columns).
inline constexpr std::uint8_t kPpuObjSizes[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

// Decodes OAM entry `index`. False for entries that never show: disabled regular
// sprites, shape 3, and in the bitmap modes tiles below 512 (that half of OBJ
// VRAM holds the bitmap there).
inline bool ppu_obj_decode(const std::uint8_t* oam, std::uint32_t index, std::uint16_t dispcnt,
                           ObjEntry& e) {
    const std::uint16_t a0 = ppu_read16(oam, index * 8);
    e.affine = a0 & 0x100;
    if (!e.affine && (a0 & 0x200))
        return false;
    const std::uint32_t shape = a0 >> 14;
    if (shape == 3)
        return false;
    const std::uint16_t a2 = ppu_read16(oam, index * 8 + 4);
    e.tile = a2 & 0x3FFu;
    if ((dispcnt & kDispcntMode) >= 3 && e.tile < 512)
        return false;
    const std::uint16_t a1 = ppu_read16(oam, index * 8 + 2);
    const std::uint32_t size = a1 >> 14;
    e.w = kPpuObjSizes[shape][size][0];
    e.h = kPpuObjSizes[shape][size][1];
    e.y = static_cast<std::int32_t>(a0 & 0xFFu);
    if (e.y >= 160)
        e.y -= 256;
    e.x = static_cast<std::int32_t>(a1 & 0x1FFu);
    if (e.x >= 256)
        e.x -= 512;
    e.priority = (a2 >> 10) & 3u;
    e.bank = a2 >> 12;
    e.group = (a1 >> 9) & 31u;
    e.mode = static_cast<std::uint8_t>((a0 >> 10) & 3u);
    e.double_size = e.affine && (a0 & 0x200);
    e.colors256 = a0 & 0x2000;
    e.hflip = !e.affine && (a1 & 0x1000);
    e.vflip = !e.affine && (a1 & 0x2000);
    return true;
}

// A regular sprite's width or height n drawn at scale/256: to the nearest pixel,
// at least 1.
inline std::int32_t ppu_obj_scaled_extent(std::int32_t n, std::uint32_t scale) {
    const std::int64_t v = static_cast<std::int64_t>(n) * scale;
    return v <= 383 ? 1 : static_cast<std::int32_t>((v + 128) >> 8);
}

// The source row or column shown at position i of a scaled extent: nearest
// neighbour, sampled at pixel centres.
inline std::int32_t ppu_obj_scaled_source(std::int32_t n, std::int32_t scaled, std::int32_t i) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (2 * i + 1) /
                                     (2 * static_cast<std::int64_t>(scaled)));
}

// One sprite's row on the current line.
struct ObjSpan {
    std::int32_t x = 0;       // screen x of box column 0
    std::int32_t columns = 0; // box columns
    // Regular sprites: the source row (flip applied) and the scaled width.
    std::int32_t row = 0;
    std::int32_t scaled_w = 0;
    // Affine sprites: the 8.8 texture offsets at column 0 and their steps.
    std::int32_t sum_x = 0;
    std::int32_t sum_y = 0;
    std::int32_t pa = 0;
    std::int32_t pc = 0;
};

// False when the line misses the sprite drawn at (x, y) and scale/256.
inline bool ppu_obj_regular_span(const ObjEntry& e, std::int32_t x, std::int32_t y,
                                 std::uint32_t scale, std::int32_t line, ObjSpan& s) {
    const std::int32_t sh = ppu_obj_scaled_extent(e.h, scale);
    const std::int64_t r = static_cast<std::int64_t>(line) - y;
    if (r < 0 || r >= sh)
        return false;
    const std::int32_t ri = static_cast<std::int32_t>(r);
    std::int32_t row = sh == e.h ? ri : ppu_obj_scaled_source(e.h, sh, ri);
    if (e.vflip)
        row = e.h - 1 - row;
    s.x = x;
    s.scaled_w = ppu_obj_scaled_extent(e.w, scale);
    s.columns = s.scaled_w;
    s.row = row;
    return true;
}

inline std::int32_t ppu_obj_box_w(const ObjEntry& e) {
    return e.double_size ? 2 * e.w : e.w;
}

inline std::int32_t ppu_obj_box_h(const ObjEntry& e) {
    return e.double_size ? 2 * e.h : e.h;
}

// False when the line misses the affine sprite's box at (x, y).
inline bool ppu_obj_affine_span(const ObjEntry& e, std::int32_t x, std::int32_t y,
                                std::int32_t line, const std::uint8_t* oam, ObjSpan& s) {
    const std::int32_t bw = ppu_obj_box_w(e);
    const std::int32_t bh = ppu_obj_box_h(e);
    const std::int64_t r = static_cast<std::int64_t>(line) - y;
    if (r < 0 || r >= bh)
        return false;
    const auto param = [&](std::uint32_t off) {
        return static_cast<std::int32_t>(
            static_cast<std::int16_t>(ppu_read16(oam, e.group * 32 + off)));
    };
    const std::int32_t pa = param(6);
    const std::int32_t pb = param(14);
    const std::int32_t pc = param(22);
    const std::int32_t pd = param(30);
    const std::int32_t dy = static_cast<std::int32_t>(r) - bh / 2;
    const std::int32_t dx = -bw / 2;
    s.x = x;
    s.columns = bw;
    s.sum_x = dy * pb + dx * pa;
    s.sum_y = dy * pd + dx * pc;
    s.pa = pa;
    s.pc = pc;
    return true;
}

// Where a sprite's tiles lie in OBJ VRAM.
struct ObjTiles {
    const std::uint8_t* vram;
    std::uint32_t tile;
    std::uint32_t units;        // 32-byte units a tile: 1 (16 colours) or 2 (256)
    std::uint32_t row_units;    // units from one tile row of the sprite to the next
    std::uint32_t palette_base; // palette entry of colour index 0
};

inline ObjTiles ppu_obj_tiles(const ObjEntry& e, std::uint16_t dispcnt, const std::uint8_t* vram) {
    ObjTiles t;
    t.vram = vram;
    t.tile = e.tile;
    t.units = e.colors256 ? 2 : 1;
    // 1D mapping packs the sprite's tile rows back to back; 2D rows are 32 units apart.
    t.row_units = (dispcnt & kDispcntObj1d) ? static_cast<std::uint32_t>(e.w / 8) * t.units : 32;
    t.palette_base = kPpuObjPalette + (e.colors256 ? 0 : e.bank * 16);
    return t;
}

// Palette entry of texel (col, row), or 0 when it is transparent: colour index 0,
// or a byte at or past the end of VRAM.
inline std::uint32_t ppu_obj_texel(const ObjTiles& t, std::uint32_t col, std::uint32_t row) {
    const std::uint32_t unit = t.tile + (row >> 3) * t.row_units + (col >> 3) * t.units;
    const std::uint32_t pr = row & 7;
    const std::uint32_t pc = col & 7;
    std::uint32_t index;
    if (t.units == 2) {
        const std::uint32_t addr = kPpuObjTileBase + unit * 32 + pr * 8 + pc;
        if (addr >= kPpuVramSize)
            return 0;
        index = t.vram[addr];
    } else {
        const std::uint32_t addr = kPpuObjTileBase + unit * 32 + pr * 4 + pc / 2;
        if (addr >= kPpuVramSize)
            return 0;
        const std::uint8_t pair = t.vram[addr];
        index = (pc & 1) ? pair >> 4 : pair & 15u;
    }
    return index ? t.palette_base + index : 0;
}

// Walks the sprite's row across the columns [0, width) of a line whose screen x 0
// lies at column `offset`. want(column) decides before any texel is read;
// put(column, palette entry) receives each opaque texel.
template <class Want, class Put>
inline void ppu_obj_walk(const ObjEntry& e, const ObjSpan& s, const ObjTiles& t,
                         std::int32_t offset, std::uint32_t width, Want&& want, Put&& put) {
    const std::int64_t first = static_cast<std::int64_t>(offset) + s.x;
    const std::int64_t begin = std::max<std::int64_t>(0, -first);
    const std::int64_t end =
        std::min<std::int64_t>(s.columns, static_cast<std::int64_t>(width) - first);
    if (begin >= end)
        return;
    const auto c0 = static_cast<std::int32_t>(begin);
    const auto c1 = static_cast<std::int32_t>(end);
    const auto column0 = static_cast<std::uint32_t>(first + begin);
    if (e.affine) {
        std::int32_t sum_x = s.sum_x + c0 * s.pa;
        std::int32_t sum_y = s.sum_y + c0 * s.pc;
        const std::int32_t half_w = e.w / 2;
        const std::int32_t half_h = e.h / 2;
        for (std::int32_t c = c0; c < c1; ++c, sum_x += s.pa, sum_y += s.pc) {
            const std::int32_t tx = half_w + (sum_x >> 8);
            const std::int32_t ty = half_h + (sum_y >> 8);
            if (tx < 0 || ty < 0 || tx >= e.w || ty >= e.h)
                continue;
            const std::uint32_t column = column0 + static_cast<std::uint32_t>(c - c0);
            if (!want(column))
                continue;
            if (const std::uint32_t entry = ppu_obj_texel(t, static_cast<std::uint32_t>(tx),
                                                          static_cast<std::uint32_t>(ty)))
                put(column, entry);
        }
        return;
    }
    const bool scaled = s.scaled_w != e.w;
    const auto row = static_cast<std::uint32_t>(s.row);
    // The texel row of one tile is 4 or 8 aligned bytes: wholly inside VRAM or
    // wholly past it. It only changes every 8 source columns.
    const std::uint32_t row_bytes = 4 * t.units;
    const std::uint32_t row_base = t.tile + (row >> 3) * t.row_units;
    std::uint32_t cached_tc = ~0u;
    const std::uint8_t* texels = nullptr; // null: the row lies past VRAM
    for (std::int32_t c = c0; c < c1; ++c) {
        const std::uint32_t column = column0 + static_cast<std::uint32_t>(c - c0);
        if (!want(column))
            continue;
        std::int32_t src = scaled ? ppu_obj_scaled_source(e.w, s.scaled_w, c) : c;
        if (e.hflip)
            src = e.w - 1 - src;
        const auto col = static_cast<std::uint32_t>(src);
        if (col >> 3 != cached_tc) {
            cached_tc = col >> 3;
            const std::uint32_t addr =
                kPpuObjTileBase + (row_base + cached_tc * t.units) * 32 + (row & 7) * row_bytes;
            texels = addr + row_bytes <= kPpuVramSize ? t.vram + addr : nullptr;
        }
        if (!texels)
            continue;
        const std::uint32_t pc = col & 7;
        std::uint32_t index;
        if (t.units == 2) {
            index = texels[pc];
        } else {
            const std::uint8_t pair = texels[pc / 2];
            index = (pc & 1) ? pair >> 4 : pair & 15u;
        }
        if (index)
            put(column, t.palette_base + index);
    }
}

// What the sprite pass draws into: `width` columns of layer records and window
// control bytes, screen x 0 at column `offset`.
struct ObjLineTarget {
    LayerPixel* top;
    LayerPixel* below;
    const std::uint8_t* control;
    std::uint32_t width;
    std::int32_t offset;
};

// Draws every sprite of the line into the target by priority key.
// Allocation-free.
void ppu_draw_sprites(const ObjLineTarget& target, std::uint32_t line, std::uint16_t dispcnt,
                      std::uint16_t bldcnt, const std::uint8_t* vram, const std::uint8_t* oam,
                      const std::uint8_t* palette);
// The same in the widened frame: the keep-x hooks and the 240-column clip apply.
void ppu_draw_sprites_wide(const ObjLineTarget& target, std::uint32_t line, std::uint16_t dispcnt,
                           std::uint16_t bldcnt, const std::uint8_t* vram, const std::uint8_t* oam,
                           const std::uint8_t* palette);

} // namespace gba
