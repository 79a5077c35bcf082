// BG2 in the bitmap modes: 240 x 160 direct colour (mode 3), two 240 x 160
// paletted pages (mode 4) and two 160 x 128 direct-colour pages (mode 5), sampled
// through BG2's affine parameters without wrap.
#include "gba/ppu/render/affine.hpp"

namespace gba {

void ppu_render_bitmap_bg(ComposeContext& c) {
    const std::uint32_t mode = c.dispcnt & 7;
    std::int32_t width = 240;
    std::int32_t height = 160;
    std::uint32_t bytes = 2;
    std::uint32_t base = 0;
    if (mode == 4 || mode == 5) {
        base = (c.dispcnt & 0x10) ? 0xA000 : 0;
        if (mode == 4) {
            bytes = 1;
        } else {
            width = 160;
            height = 128;
        }
    }
    const std::uint16_t cnt = ppu_read16(c.io, 0x0C);
    const std::int32_t key = static_cast<std::int32_t>((cnt & 3u) * 256 + 130);

    AffineWalk w = ppu_affine_walk(c.io, 0x20, c.line);
    for (std::uint32_t x = 0; x < kPpuLineWidth; ++x, w.x += w.pa, w.y += w.pc) {
        const std::uint8_t control = c.control[x];
        if (!(control & 0x04))
            continue;
        const std::int32_t bx = w.x >> 8;
        const std::int32_t by = w.y >> 8;
        if (bx < 0 || by < 0 || bx >= width || by >= height)
            continue;
        const std::uint32_t offset = base + bytes * static_cast<std::uint32_t>(bx + width * by);
        if (offset + bytes > kPpuVramSize)
            continue;
        std::uint16_t color;
        if (bytes == 1) {
            const std::uint8_t index = c.vram[offset];
            if (index == 0)
                continue;
            color = ppu_palette_color(c.palette, index);
        } else {
            color = ppu_read16(c.vram, offset);
        }
        ppu_insert_new(c.top[x], c.below[x], color, key, 2, ppu_bg_flags(c.bldcnt, 2, control));
    }
}

} // namespace gba
