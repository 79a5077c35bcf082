// The backgrounds of the quick compositor. Text backgrounds go a tile row at a
// time: one screen entry and one 4- or 8-byte texel row for up to 8 pixels,
// fully transparent rows skipped whole.
#include <algorithm>
#include <cstring>

#include "gba/ppu/render/affine.hpp"
#include "gba/ppu/render/packed.hpp"

namespace gba {

namespace {

// What one line of a text background reads, fixed for the line.
struct TextLine {
    const std::uint8_t* blocks[2]; // screen entries of the map row, left and right 256 pixels
    const std::uint8_t* chars;     // tile data
    // Both map widths are powers of two, so this also wraps tile columns: 256 pixels give 31, 512
    // give 63.
    std::uint32_t tile_mask;       // map width in tiles, less 1
    std::uint32_t row;             // texel row within the tile
    std::uint8_t layer_bit;
    // Its low half is zero, so colour and flags can be ORed in for each pixel.
    PackedPixel key;
    PackedFlags flags;
};

// Walks the line in runs that end on tile borders. With hofs 13 it starts in tile column 1 at
// texel 5: a run of 3 pixels, 29 whole tiles, then 5 pixels, which makes 240.
template <bool kTwo, bool k256>
void text_row(PackedLine& c, const TextLine& t, std::uint32_t hofs) {
    std::uint32_t tx = (hofs >> 3) & t.tile_mask;
    std::uint32_t first = hofs & 7;
    for (std::uint32_t x = 0; x < kPpuLineWidth; tx = (tx + 1) & t.tile_mask, first = 0) {
        const std::uint32_t count = std::min(8 - first, kPpuLineWidth - x);
        std::uint16_t entry;
        // Bit 5 of the tile column picks the 256-pixel half, the low five bits the two-byte entry
        // in it.
        std::memcpy(&entry, t.blocks[tx >> 5] + 2 * (tx & 31), 2);
        const std::uint32_t tile = entry & 0x3FF;
        // Bit 11 of the entry flips vertically: row 2 then reads row 5.
        const std::uint32_t row = (entry & 0x800) ? 7 - t.row : t.row;
        std::uint64_t texels = 0;
        if constexpr (k256) {
            // Rows are 8-byte aligned: wholly inside VRAM or wholly past it.
            const std::uint32_t addr = tile * 64 + row * 8;
            // A row past VRAM leaves texels at zero and is skipped like a transparent one.
            if (t.chars + addr + 8 <= c.vram + kPpuVramSize)
                std::memcpy(&texels, t.chars + addr, 8);
        } else {
            std::uint32_t four;
            // Unchecked: tile 1023, row 7 ends 32 KiB past chars, so chars must lie at least that
            // far before the end of VRAM.
            std::memcpy(&four, t.chars + tile * 32 + row * 4, 4);
            texels = four;
        }
        if (texels != 0) {
            // XOR with 7 mirrors the column. A flipped tile entered at texel 5 reads columns 2, 1,
            // 0.
            const std::uint32_t flip = (entry & 0x400) ? 7 : 0;
            const std::uint32_t bank = (entry >> 12) * 16u;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t col = (first + i) ^ flip;
                std::uint32_t index;
                if constexpr (k256) {
                    // The little-endian load puts the leftmost texel in the lowest bits.
                    index = static_cast<std::uint32_t>(texels >> (8 * col)) & 0xFF;
                } else {
                    index = static_cast<std::uint32_t>(texels >> (4 * col)) & 15u;
                    // The bank is added only to a nonzero index, so 0 still means transparent
                    // below: bank 3, index 5 gives entry 53, index 0 stays 0.
                    index = index ? bank + index : 0;
                }
                const std::uint8_t control = c.control[x + i];
                if (index == 0 || !(control & t.layer_bit))
                    continue;
                // The key fills the upper 32 bits and the flags start at bit 16, so the parts do
                // not overlap as long as the colour fits 16 bits.
                ppu_packed_insert<kTwo>(c, x + i,
                                        t.key | ppu_palette_color(c.palette, index) |
                                            t.flags.low[ppu_packed_effects(control)]);
            }
        }
        x += count;
    }
}

void text_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset, std::uint32_t scroll_offset) {
    const TextMapLine m = ppu_text_map_line(c.io, cnt_offset, scroll_offset, c.line);
    TextLine t;
    // row_base counts blocks of 1024 entries and tile_row single entries; each entry takes two
    // bytes.
    t.blocks[0] = c.vram + m.screen_base + 2 * (m.row_base * 1024 + m.tile_row);
    // A 256-pixel map has no right half, so both pointers name the same block.
    t.blocks[1] = m.width == 512 ? t.blocks[0] + 2 * 1024 : t.blocks[0];
    t.chars = c.vram + m.char_base;
    t.tile_mask = m.width / 8 - 1;
    t.row = m.map_y & 7;
    t.layer_bit = static_cast<std::uint8_t>(kWinBg0 << bg);
    t.key = ppu_packed(ppu_bg_key(m.cnt, bg), 0);
    t.flags = ppu_packed_bg_flags(c.bldcnt, bg);
    const bool colors256 = m.cnt & kBgcntColors256;
    // Depth and record count are settled once per line, which keeps both tests out of the pixel
    // loop.
    if (c.two)
        colors256 ? text_row<true, true>(c, t, m.hofs) : text_row<true, false>(c, t, m.hofs);
    else
        colors256 ? text_row<false, true>(c, t, m.hofs) : text_row<false, false>(c, t, m.hofs);
}

BgSource source_of(const PackedLine& c) {
    return BgSource{c.io, c.vram, c.palette, c.control, c.line};
}

// The shared affine walker supplies position, colour and control byte; only the packing and the
// insert are done here.
template <bool kTwo>
void affine_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset, std::uint32_t param_offset) {
    const PackedPixel key = ppu_packed(ppu_bg_key(ppu_read16(c.io, cnt_offset), bg), 0);
    const PackedFlags flags = ppu_packed_bg_flags(c.bldcnt, bg);
    ppu_affine_bg_pixels(source_of(c), bg, cnt_offset, param_offset,
                         [&](std::uint32_t x, std::uint16_t color, std::uint8_t control) {
                             ppu_packed_insert<kTwo>(
                                 c, x, key | color | flags.low[ppu_packed_effects(control)]);
                         });
}

template <bool kTwo> void bitmap_bg(PackedLine& c) {
    const PackedPixel key = ppu_packed(ppu_bitmap_key(c.io), 0);
    // The bitmap takes the effect flags of layer 2, as it is BG2.
    const PackedFlags flags = ppu_packed_bg_flags(c.bldcnt, 2);
    ppu_bitmap_bg_pixels(
        source_of(c), c.dispcnt, [&](std::uint32_t x, std::uint16_t color, std::uint8_t control) {
            ppu_packed_insert<kTwo>(c, x, key | color | flags.low[ppu_packed_effects(control)]);
        });
}

} // namespace

void ppu_packed_text_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset,
                        std::uint32_t scroll_offset) {
    text_bg(c, bg, cnt_offset, scroll_offset);
}

void ppu_packed_affine_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset,
                          std::uint32_t param_offset) {
    // With `two` false, `below` is neither read nor written, so the flag must stay the same for
    // all layers of a line.
    if (c.two)
        affine_bg<true>(c, bg, cnt_offset, param_offset);
    else
        affine_bg<false>(c, bg, cnt_offset, param_offset);
}

void ppu_packed_bitmap_bg(PackedLine& c) {
    if (c.two)
        bitmap_bg<true>(c);
    else
        bitmap_bg<false>(c);
}

} // namespace gba
