// The backgrounds of the quick compositor. Text backgrounds go a tile row at a
// time: one screen entry and one 4- or 8-byte texel row for up to 8 pixels,
// fully transparent rows skipped whole.
#include <algorithm>
#include <cstring>

#include "gba/ppu/render/affine.hpp"
#include "gba/ppu/render/packed.hpp"

namespace gba {

namespace {

template <bool kTwo>
void text_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset, std::uint32_t scroll_offset) {
    const std::uint16_t cnt = ppu_read16(c.io, cnt_offset);
    const std::uint32_t hofs = ppu_read16(c.io, scroll_offset) & 0x1FF;
    const std::uint32_t vofs = ppu_read16(c.io, scroll_offset + 2) & 0x1FF;
    const std::uint32_t width = (cnt & 0x4000) ? 512 : 256;
    const std::uint32_t height = (cnt & 0x8000) ? 512 : 256;
    const std::uint32_t screen_base = ((cnt >> 8) & 31u) * 0x800;
    const std::uint32_t char_base = ((cnt >> 2) & 3u) * 0x4000;
    const bool colors256 = cnt & 0x80;
    const PackedPixel key = ppu_packed(ppu_bg_key(cnt, bg), 0);
    const PackedFlags flags = ppu_packed_bg_flags(c.bldcnt, bg);
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(1u << bg);

    const std::uint32_t map_y = (vofs + c.line) & (height - 1);
    const std::uint32_t row_base = (map_y / 256) * (width / 256);
    const std::uint32_t tile_row = ((map_y / 8) & 31u) * 32;

    std::uint32_t x = 0;
    while (x < kPpuLineWidth) {
        const std::uint32_t map_x = (hofs + x) & (width - 1);
        const std::uint32_t first = map_x & 7;
        const std::uint32_t count = std::min(8 - first, kPpuLineWidth - x);
        const std::uint32_t block = row_base + map_x / 256;
        const std::uint16_t entry =
            ppu_read16(c.vram, screen_base + 2 * (block * 1024 + tile_row + ((map_x / 8) & 31u)));
        const std::uint32_t tile = entry & 0x3FF;
        const std::uint32_t row = (entry & 0x800) ? 7 - (map_y & 7) : (map_y & 7);
        const std::uint32_t flip = (entry & 0x400) ? 7 : 0;
        std::uint64_t texels = 0;
        if (colors256) {
            // Rows are 8-byte aligned: wholly inside VRAM or wholly past it.
            const std::uint32_t addr = char_base + tile * 64 + row * 8;
            if (addr + 8 <= kPpuVramSize)
                std::memcpy(&texels, c.vram + addr, 8);
        } else {
            std::uint32_t four = 0;
            std::memcpy(&four, c.vram + char_base + tile * 32 + row * 4, 4);
            texels = four;
        }
        if (texels != 0) {
            const std::uint32_t bank = (entry >> 12) * 16u;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t col = (first + i) ^ flip;
                std::uint32_t index;
                if (colors256) {
                    index = static_cast<std::uint32_t>(texels >> (8 * col)) & 0xFF;
                } else {
                    index = static_cast<std::uint32_t>(texels >> (4 * col)) & 15u;
                    index = index ? bank + index : 0;
                }
                const std::uint8_t control = c.control[x + i];
                if (index == 0 || !(control & layer_bit))
                    continue;
                ppu_packed_insert<kTwo>(c, x + i,
                                        key | ppu_palette_color(c.palette, index) |
                                            flags.low[ppu_packed_effects(control)]);
            }
        }
        x += count;
    }
}

BgSource source_of(const PackedLine& c) {
    return BgSource{c.io, c.vram, c.palette, c.control, c.line};
}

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
    const PackedFlags flags = ppu_packed_bg_flags(c.bldcnt, 2);
    ppu_bitmap_bg_pixels(
        source_of(c), c.dispcnt, [&](std::uint32_t x, std::uint16_t color, std::uint8_t control) {
            ppu_packed_insert<kTwo>(c, x, key | color | flags.low[ppu_packed_effects(control)]);
        });
}

} // namespace

void ppu_packed_text_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset,
                        std::uint32_t scroll_offset) {
    if (c.two)
        text_bg<true>(c, bg, cnt_offset, scroll_offset);
    else
        text_bg<false>(c, bg, cnt_offset, scroll_offset);
}

void ppu_packed_affine_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset,
                          std::uint32_t param_offset) {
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
