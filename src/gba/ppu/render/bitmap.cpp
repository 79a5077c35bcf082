// BG2 in the bitmap modes: 240 x 160 direct colour (mode 3), two 240 x 160
// paletted pages (mode 4) and two 160 x 128 direct-colour pages (mode 5), sampled
// through BG2's affine parameters without wrap.
#include "gba/ppu/render/affine.hpp"

namespace gba {

void ppu_render_bitmap_bg(ComposeContext& c) {
    const std::int32_t key = ppu_bitmap_key(c.io);
    const BgSource src{c.io, c.vram, c.palette, c.control, c.line};
    ppu_bitmap_bg_pixels(
        src, c.dispcnt, [&](std::uint32_t x, std::uint16_t color, std::uint8_t control) {
            ppu_insert_new(c.top[x], c.below[x], color, key, 2, ppu_bg_flags(c.bldcnt, 2, control));
        });
}

} // namespace gba
