// Text (tiled, scrolling) backgrounds: 256 or 512 pixel maps made of 8 x 8 tiles
// in 16 or 256 colours, with per-tile flips and palette banks.
#include "gba/ppu/render/layers.hpp"

namespace gba {

namespace {

// Map tile (tile_x, tile_y) at screen (x, line) lies in both patch rectangles.
bool in_patch(const ObjRemap& r, std::uint32_t tile_x, std::uint32_t tile_y, std::uint32_t x,
              std::uint32_t line) {
    // Each range is half-open, so a rectangle with a zero width or height matches nothing.
    return tile_x >= r.patch_src_tile_x && tile_x < r.patch_src_tile_x + r.patch_src_tiles_w &&
           tile_y >= r.patch_src_tile_y && tile_y < r.patch_src_tile_y + r.patch_src_tiles_h &&
           x >= r.patch_dst_x && x < r.patch_dst_x + r.patch_dst_w && line >= r.patch_dst_y &&
           line < r.patch_dst_y + r.patch_dst_h;
}

} // namespace

// Walks the line from left to right, skips pixels whose window control hides this background, and
// hands each opaque texel to ppu_insert_new with that pixel's top and below records. Scroll and
// map row come ready from ppu_text_map_line, so map_y is fixed for the whole call.
void ppu_render_text_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt_offset,
                        std::uint32_t scroll_offset) {
    const TextMapLine t = ppu_text_map_line(c.io, cnt_offset, scroll_offset, c.line);
    const std::uint16_t cnt = t.cnt;
    const std::uint32_t hofs = t.hofs;
    const std::uint32_t width = t.width;
    const std::uint32_t screen_base = t.screen_base;
    const std::uint32_t char_base = t.char_base;
    const bool colors256 = cnt & kBgcntColors256;
    // Priority weighs more than the background number, which only breaks ties: priority 1 on
    // background 2 gives 256 + 128 + 2 = 386.
    const std::int32_t key = static_cast<std::int32_t>((cnt & kBgcntPriority) * 256u + 128 + bg);
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(kWinBg0 << bg);
    const std::uint32_t map_y = t.map_y;
    const std::uint32_t row_base = t.row_base;
    const std::uint32_t tile_row = t.tile_row;
    const ObjRemap* const patch = c.patch_remap;

    // The screen entry and tile row only change every 8 pixels.
    std::uint32_t cached_tile_x = ~0u;
    const std::uint8_t* tile_row_data = nullptr; // null: row lies past VRAM
    std::uint32_t bank = 0;
    bool hflip = false;

    for (std::uint32_t x = 0; x < kPpuLineWidth; ++x) {
        const std::uint8_t control = c.control[x];
        if (!(control & layer_bit))
            continue;
        // The width is a power of two, so the mask wraps the map: hofs 250 and x 10 in a 256 pixel
        // map give 260 & 255 = 4.
        const std::uint32_t map_x = (hofs + x) & (width - 1);
        const std::uint32_t tile_x = map_x / 8;
        // tile_x is at most 63, so the ~0u start value forces a load at the first visible pixel.
        if (tile_x != cached_tile_x) {
            cached_tile_x = tile_x;
            // A block holds 32 x 32 entries. In a 512 pixel map, map_x 300 is tile 37: the block
            // after row_base, column 37 & 31 = 5.
            const std::uint32_t block = row_base + map_x / 256;
            const std::uint16_t entry =
                ppu_read16(c.vram, screen_base + 2 * (block * 1024 + tile_row + (tile_x & 31u)));
            const std::uint32_t tile = entry & 0x3FF;
            const std::uint32_t row = (entry & 0x800) ? 7 - (map_y & 7) : (map_y & 7);
            hflip = entry & 0x400;
            // The top four bits pick a bank of 16 colours: entry 0x3000 gives 48, so nibble 5
            // becomes palette index 53.
            bank = (entry >> 12) * 16u;
            // Tile numbers stop at 1023, so 16-colour tiles reach 32 KiB past char_base and
            // 256-colour tiles 64 KiB; only the latter need the bounds test.
            const std::uint32_t row_addr =
                colors256 ? char_base + tile * 64 + row * 8 : char_base + tile * 32 + row * 4;
            // Rows are 8-byte aligned, so a 256-colour row lies wholly inside or past VRAM.
            tile_row_data =
                (colors256 && row_addr + 8 > kPpuVramSize) ? nullptr : c.vram + row_addr;
        }
        if (!tile_row_data)
            continue;
        const std::uint32_t col = hflip ? 7 - (map_x & 7) : (map_x & 7);
        std::uint32_t index;
        if (colors256) {
            index = tile_row_data[col];
        } else {
            // The low nibble is the left pixel of its pair: col 3 is the high nibble of byte 1.
            const std::uint8_t pair = tile_row_data[col / 2];
            const std::uint32_t nibble = (col & 1) ? (pair >> 4) : (pair & 15u);
            // Nibble 0 is transparent in every bank, so the bank must not be added to it.
            index = nibble ? bank + nibble : 0;
        }
        if (index == 0)
            continue;
        const std::uint16_t color = ppu_palette_color(c.palette, index);
        const LayerFlags flags = ppu_bg_flags(c.bldcnt, bg, control);
        // The patch copy is an extra: the pixel still goes into the ordinary records below.
        if (patch != nullptr && (patch->patch_bg_mask >> bg & 1) &&
            in_patch(*patch, map_x / 8, map_y / 8, x, c.line))
            ppu_fill_pixel(c.patch[x], color, key, static_cast<std::uint8_t>(bg), flags);
        ppu_insert_new(c.top[x], c.below[x], color, key, static_cast<std::uint8_t>(bg), flags);
    }
}

} // namespace gba
