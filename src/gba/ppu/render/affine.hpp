// The start point and per-pixel steps of one line through an affine background,
// and the sampling of the affine and bitmap backgrounds, shared by both
// compositors: each hands its own way of inserting a pixel.
#pragma once

#include "gba/ppu/render/layers.hpp"

namespace gba {

struct AffineWalk {
    std::int32_t x; // 20.8 fixed point
    std::int32_t y;
    std::int32_t pa; // step per pixel
    std::int32_t pc;
};

// param_offset: kRegBg2pa or kRegBg3pa. The start point is the reference point
// (28-bit signed) plus line x PB and line x PD.
AffineWalk ppu_affine_walk(const std::uint8_t* io, std::uint32_t param_offset, std::uint32_t line);

// What a line samples: the registers and memories, and the window control per x.
struct BgSource {
    const std::uint8_t* io;
    const std::uint8_t* vram;
    const std::uint8_t* palette;
    const std::uint8_t* control;
    std::uint32_t line;
};

// Calls put(x, colour, control) for each opaque pixel of affine BG `bg` that the
// window lets through, for x in [0, width) from the walk's start.
template <class Put>
inline void ppu_affine_bg_walk(const BgSource& src, unsigned bg, std::uint32_t cnt_offset,
                               AffineWalk w, std::uint32_t width, Put&& put) {
    const std::uint16_t cnt = ppu_read16(src.io, cnt_offset);
    const std::int32_t size = 128 << ((cnt >> kBgcntSizeShift) & kBgcntSizeMask);
    const bool wrap = cnt & kBgcntWrap;
    const std::uint32_t screen_base = bgcnt_screen_base(cnt);
    const std::uint32_t char_base = bgcnt_char_base(cnt);
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(kWinBg0 << bg);
    const std::uint32_t tiles_per_row = static_cast<std::uint32_t>(size / 8);

    for (std::uint32_t x = 0; x < width; ++x, w.x += w.pa, w.y += w.pc) {
        const std::uint8_t control = src.control[x];
        if (!(control & layer_bit))
            continue;
        std::int32_t tx = w.x >> 8;
        std::int32_t ty = w.y >> 8;
        if (wrap) {
            tx &= size - 1;
            ty &= size - 1;
        } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
            continue;
        }
        const std::uint32_t ux = static_cast<std::uint32_t>(tx);
        const std::uint32_t uy = static_cast<std::uint32_t>(ty);
        const std::uint32_t tile = src.vram[screen_base + (uy / 8) * tiles_per_row + ux / 8];
        const std::uint32_t index = src.vram[char_base + tile * 64 + (uy & 7) * 8 + (ux & 7)];
        if (index == 0)
            continue;
        put(x, ppu_palette_color(src.palette, index), control);
    }
}

// The same across the 240-pixel line.
template <class Put>
inline void ppu_affine_bg_pixels(const BgSource& src, unsigned bg, std::uint32_t cnt_offset,
                                 std::uint32_t param_offset, Put&& put) {
    ppu_affine_bg_walk(src, bg, cnt_offset, ppu_affine_walk(src.io, param_offset, src.line),
                       kPpuLineWidth, static_cast<Put&&>(put));
}

// The geometry of BG2's bitmap in modes 3 to 5.
struct BitmapLayout {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t bytes; // a pixel: 2 direct colour, 1 paletted
    std::uint32_t base;
};

inline BitmapLayout ppu_bitmap_layout(std::uint16_t dispcnt) {
    const std::uint32_t mode = dispcnt & kDispcntMode;
    const std::uint32_t page = (dispcnt & kDispcntFrame1) ? 0xA000 : 0;
    if (mode == 4)
        return BitmapLayout{240, 160, 1, page};
    if (mode == 5)
        return BitmapLayout{160, 128, 2, page};
    return BitmapLayout{240, 160, 2, 0};
}

// The same for BG2 in the bitmap modes: direct colour, or paletted with index 0
// transparent; sampled through BG2's affine parameters without wrap.
template <class Put>
inline void ppu_bitmap_bg_walk(const BgSource& src, std::uint16_t dispcnt, AffineWalk w,
                               std::uint32_t width, Put&& put) {
    const BitmapLayout b = ppu_bitmap_layout(dispcnt);
    for (std::uint32_t x = 0; x < width; ++x, w.x += w.pa, w.y += w.pc) {
        const std::uint8_t control = src.control[x];
        if (!(control & (kWinBg0 << 2)))
            continue;
        const std::int32_t bx = w.x >> 8;
        const std::int32_t by = w.y >> 8;
        if (bx < 0 || by < 0 || bx >= b.width || by >= b.height)
            continue;
        const std::uint32_t offset =
            b.base + b.bytes * static_cast<std::uint32_t>(bx + b.width * by);
        if (offset + b.bytes > kPpuVramSize)
            continue;
        std::uint16_t color;
        if (b.bytes == 1) {
            const std::uint8_t index = src.vram[offset];
            if (index == 0)
                continue;
            color = ppu_palette_color(src.palette, index);
        } else {
            color = ppu_read16(src.vram, offset);
        }
        put(x, color, control);
    }
}

template <class Put>
inline void ppu_bitmap_bg_pixels(const BgSource& src, std::uint16_t dispcnt, Put&& put) {
    ppu_bitmap_bg_walk(src, dispcnt, ppu_affine_walk(src.io, kRegBg2pa, src.line), kPpuLineWidth,
                       static_cast<Put&&>(put));
}

// BG2's priority key in the bitmap modes.
inline std::int32_t ppu_bitmap_key(const std::uint8_t* io) {
    return static_cast<std::int32_t>((ppu_read16(io, kRegBg2cnt) & kBgcntPriority) * 256u + 130);
}

inline std::int32_t ppu_bg_key(std::uint16_t cnt, unsigned bg) {
    return static_cast<std::int32_t>((cnt & kBgcntPriority) * 256u + 128 + bg);
}

} // namespace gba
