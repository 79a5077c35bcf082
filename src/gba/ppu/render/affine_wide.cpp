// Affine and bitmap backgrounds in the widened frame: the transform continues
// into both side margins, and a hook may smooth an affine line bilinearly.
#include <initializer_list>

#include "gba/ppu/render/affine.hpp"
#include "gba/ppu/render/wide.hpp"

namespace gba {

namespace {

// The walk of the line started P columns left of picture x 0.
AffineWalk wide_walk(const WideLine& c, std::uint32_t param_offset) {
    AffineWalk w = ppu_affine_walk(c.io, param_offset, static_cast<std::uint32_t>(c.line));
    // The margin width is undone in steps of the transform: with an offset of 40 and PA 0x100, x
    // moves back by 10240, which is 40 pixels, so frame column 40 samples what picture x 0
    // samples.
    const auto p = static_cast<std::int32_t>(c.offset);
    w.x -= p * w.pa;
    w.y -= p * w.pc;
    return w;
}

// The control register's fields, decoded once per line because a smoothed pixel may look up four
// texels. The size is 128 shifted left, so it is a power of two, which the wrap mask in
// affine_index relies on.
struct AffineBg {
    std::int32_t size;
    bool wrap;
    std::uint32_t screen_base;
    std::uint32_t char_base;
};

// Palette index of texel (tx, ty), 0 when transparent or outside an unwrapped BG.
std::uint32_t affine_index(const AffineBg& b, const std::uint8_t* vram, std::int32_t tx,
                           std::int32_t ty) {
    if (b.wrap) {
        // The mask also wraps negative coordinates: -1 & 127 gives 127, the far edge of a
        // 128-pixel background.
        tx &= b.size - 1;
        ty &= b.size - 1;
    } else if (tx < 0 || ty < 0 || tx >= b.size || ty >= b.size) {
        // Outside reads as transparent, so the caller needs no separate bounds test, even for the
        // neighbours at tx + 1 and ty + 1.
        return 0;
    }
    const auto ux = static_cast<std::uint32_t>(tx);
    const auto uy = static_cast<std::uint32_t>(ty);
    // The map holds one byte per 8 x 8 tile and each tile takes 64 bytes. At size 128, texel (19,
    // 10) uses map entry 1 * 16 + 2 = 18 and byte 2 * 8 + 3 = 19 of that tile.
    const std::uint32_t tile =
        vram[b.screen_base + (uy / 8) * static_cast<std::uint32_t>(b.size / 8) + ux / 8];
    return vram[b.char_base + tile * 64 + (uy & 7) * 8 + (ux & 7)];
}

// Mixes each 5-bit channel with weights that sum to 65536, so adding 0x8000 before the shift
// rounds to nearest and no channel can exceed 31. With fx 128 and fy 0, channels 10 and 21 give
// (32768 * 31 + 32768) >> 16 = 16. Both fractions must stay below 256, and bit 15 of the result is
// clear.
std::uint16_t bilinear(std::uint16_t c00, std::uint16_t c10, std::uint16_t c01, std::uint16_t c11,
                       std::uint32_t fx, std::uint32_t fy) {
    const std::uint32_t w00 = (256 - fx) * (256 - fy);
    const std::uint32_t w10 = fx * (256 - fy);
    const std::uint32_t w01 = (256 - fx) * fy;
    const std::uint32_t w11 = fx * fy;
    std::uint32_t out = 0;
    for (std::uint32_t shift : {0u, 5u, 10u}) {
        const auto ch = [shift](std::uint16_t c) { return (c >> shift) & 31u; };
        const std::uint32_t v =
            (w00 * ch(c00) + w10 * ch(c10) + w01 * ch(c01) + w11 * ch(c11) + 0x8000) >> 16;
        out |= v << shift;
    }
    return static_cast<std::uint16_t>(out);
}

// Follows the same walk and window test as ppu_affine_bg_walk, but looks at the 2 x 2 texels
// around each sample point.
void smoothed_affine(WideLine& c, unsigned bg, std::uint16_t cnt, AffineWalk w, std::int32_t key) {
    const AffineBg b{128 << ((cnt >> kBgcntSizeShift) & kBgcntSizeMask), (cnt & kBgcntWrap) != 0,
                     bgcnt_screen_base(cnt), bgcnt_char_base(cnt)};
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(kWinBg0 << bg);
    for (std::uint32_t j = 0; j < c.width; ++j, w.x += w.pa, w.y += w.pc) {
        const std::uint8_t control = c.control[j];
        if (!(control & layer_bit))
            continue;
        const std::int32_t tx = w.x >> 8;
        const std::int32_t ty = w.y >> 8;
        const std::uint32_t i00 = affine_index(b, c.vram, tx, ty);
        // The texel under the sample point alone decides whether the pixel is drawn, so smoothing
        // keeps the outline of the unsmoothed layer.
        if (i00 == 0)
            continue;
        std::uint16_t color = ppu_palette_color(c.palette, i00);
        const std::uint32_t i10 = affine_index(b, c.vram, tx + 1, ty);
        const std::uint32_t i01 = affine_index(b, c.vram, tx, ty + 1);
        const std::uint32_t i11 = affine_index(b, c.vram, tx + 1, ty + 1);
        // Index 0 has no colour to mix, so next to a transparent texel or an unwrapped edge the
        // plain colour stays. The low 8 bits are the fraction above the floored coordinate, also
        // for negatives: x = -64 gives texel -1 and fraction 192.
        if (i10 != 0 && i01 != 0 && i11 != 0)
            color = bilinear(color, ppu_palette_color(c.palette, i10),
                             ppu_palette_color(c.palette, i01), ppu_palette_color(c.palette, i11),
                             static_cast<std::uint32_t>(w.x) & 0xFF,
                             static_cast<std::uint32_t>(w.y) & 0xFF);
        ppu_insert_new(c.top[j], c.below[j], color, key, static_cast<std::uint8_t>(bg),
                       ppu_bg_flags(c.bldcnt, bg, control));
    }
}

} // namespace

void ppu_render_affine_bg_wide(WideLine& c, unsigned bg, std::uint32_t cnt_offset,
                               std::uint32_t param_offset) {
    if (!c.picture_line)
        return;
    const std::uint16_t cnt = ppu_read16(c.io, cnt_offset);
    const std::int32_t key = ppu_bg_key(cnt, bg);
    const AffineWalk w = wide_walk(c, param_offset);
    // The hook is asked once per line and only while the filter is enabled; a zero answer falls
    // through to the unsmoothed walk.
    if (g_ppu_affine_filter_enabled && g_ppu_affine_filter_hook != nullptr &&
        g_ppu_affine_filter_hook(bg, c.line) != 0) {
        smoothed_affine(c, bg, cnt, w, key);
        return;
    }
    const BgSource src{c.io, c.vram, c.palette, c.control, static_cast<std::uint32_t>(c.line)};
    // Here j is a column of the widened frame, not a picture x. The window control and both layer
    // records use the same index, so the walk must start at the left margin.
    ppu_affine_bg_walk(src, bg, cnt_offset, w, c.width,
                       [&](std::uint32_t j, std::uint16_t color, std::uint8_t control) {
                           ppu_insert_new(c.top[j], c.below[j], color, key,
                                          static_cast<std::uint8_t>(bg),
                                          ppu_bg_flags(c.bldcnt, bg, control));
                       });
}

void ppu_render_bitmap_bg_wide(WideLine& c) {
    if (!c.picture_line)
        return;
    const std::int32_t key = ppu_bitmap_key(c.io);
    const BgSource src{c.io, c.vram, c.palette, c.control, static_cast<std::uint32_t>(c.line)};
    // Nothing wraps here, so margin columns show the bitmap only where the transform lands inside
    // it. An unscaled, unshifted bitmap leaves the left margin to the layers below.
    ppu_bitmap_bg_walk(src, c.dispcnt, wide_walk(c, kRegBg2pa), c.width,
                       [&](std::uint32_t j, std::uint16_t color, std::uint8_t control) {
                           ppu_insert_new(c.top[j], c.below[j], color, key, 2,
                                          ppu_bg_flags(c.bldcnt, 2, control));
                       });
}

} // namespace gba
