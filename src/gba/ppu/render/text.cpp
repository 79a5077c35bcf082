// Text (tiled, scrolling) backgrounds: 256 or 512 pixel maps made of 8 x 8 tiles
// in 16 or 256 colours, with per-tile flips and palette banks.
#include "gba/ppu/render/layers.hpp"

namespace gba {

void ppu_render_text_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt_offset,
                        std::uint32_t scroll_offset) {
    const std::uint16_t cnt = read16(c.io, cnt_offset);
    const std::uint32_t hofs = read16(c.io, scroll_offset) & 0x1FF;
    const std::uint32_t vofs = read16(c.io, scroll_offset + 2) & 0x1FF;
    const std::uint32_t width = (cnt & 0x4000) ? 512 : 256;
    const std::uint32_t height = (cnt & 0x8000) ? 512 : 256;
    const std::uint32_t screen_base = ((cnt >> 8) & 31u) * 0x800;
    const std::uint32_t char_base = ((cnt >> 2) & 3u) * 0x4000;
    const bool colors256 = cnt & 0x80;
    const std::int32_t key = static_cast<std::int32_t>((cnt & 3u) * 256 + 128 + bg);
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(1u << bg);

    const std::uint32_t map_y = (vofs + c.line) & (height - 1);
    const std::uint32_t row_base = (map_y / 256) * (width / 256);
    const std::uint32_t tile_row = ((map_y / 8) & 31u) * 32;

    for (std::uint32_t x = 0; x < kLineMax; ++x) {
        const std::uint8_t control = c.control[x];
        if (!(control & layer_bit))
            continue;
        const std::uint32_t map_x = (hofs + x) & (width - 1);
        const std::uint32_t block = row_base + map_x / 256;
        const std::uint32_t entry_addr =
            screen_base + 2 * (block * 1024 + tile_row + ((map_x / 8) & 31u));
        const std::uint16_t entry = read16(c.vram, entry_addr);
        const std::uint32_t tile = entry & 0x3FF;
        std::uint32_t row = map_y & 7;
        std::uint32_t col = map_x & 7;
        if (entry & 0x400)
            col = 7 - col;
        if (entry & 0x800)
            row = 7 - row;

        std::uint32_t index;
        if (colors256) {
            const std::uint32_t addr = char_base + tile * 64 + row * 8 + col;
            if (addr >= kVramSize)
                continue;
            index = c.vram[addr];
        } else {
            const std::uint8_t pair = c.vram[char_base + tile * 32 + row * 4 + col / 2];
            const std::uint32_t nibble = (col & 1) ? (pair >> 4) : (pair & 15u);
            index = nibble ? ((entry >> 12) * 16u + nibble) : 0;
        }
        if (index == 0)
            continue;
        const LayerPixel p =
            ppu_make_pixel(ppu_palette_color(c.palette, index), key, static_cast<std::uint8_t>(bg),
                           ppu_bg_flags(c.bldcnt, bg, control));
        ppu_insert(c.top[x], c.below[x], p);
    }
}

} // namespace gba
