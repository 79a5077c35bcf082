// Affine (rotating and scaling) backgrounds, and the shared walk of a line
// through BG2/BG3's reference point and PA-PD steps.
#include "gba/ppu/render/affine.hpp"

namespace gba {

AffineWalk ppu_affine_walk(const std::uint8_t* io, std::uint32_t param_offset, std::uint32_t line) {
    const auto s16 = [&](std::uint32_t off) {
        return static_cast<std::int32_t>(
            static_cast<std::int16_t>(ppu_read16(io, param_offset + off)));
    };
    const auto s28 = [&](std::uint32_t off) {
        return static_cast<std::int32_t>(ppu_read32(io, param_offset + off) << 4) >> 4;
    };
    AffineWalk w;
    w.pa = s16(0);
    w.pc = s16(4);
    const std::int32_t l = static_cast<std::int32_t>(line);
    w.x = s28(8) + l * s16(2);
    w.y = s28(12) + l * s16(6);
    return w;
}

void ppu_render_affine_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt_offset,
                          std::uint32_t param_offset) {
    const std::uint16_t cnt = ppu_read16(c.io, cnt_offset);
    const std::int32_t size = 128 << ((cnt >> 14) & 3);
    const bool wrap = cnt & 0x2000;
    const std::uint32_t screen_base = ((cnt >> 8) & 31u) * 0x800;
    const std::uint32_t char_base = ((cnt >> 2) & 3u) * 0x4000;
    const std::int32_t key = static_cast<std::int32_t>((cnt & 3u) * 256 + 128 + bg);
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(1u << bg);
    const std::uint32_t tiles_per_row = static_cast<std::uint32_t>(size / 8);

    AffineWalk w = ppu_affine_walk(c.io, param_offset, c.line);
    for (std::uint32_t x = 0; x < kPpuLineWidth; ++x, w.x += w.pa, w.y += w.pc) {
        const std::uint8_t control = c.control[x];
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
        const std::uint32_t tile = c.vram[screen_base + (uy / 8) * tiles_per_row + ux / 8];
        const std::uint32_t index = c.vram[char_base + tile * 64 + (uy & 7) * 8 + (ux & 7)];
        if (index == 0)
            continue;
        ppu_insert_new(c.top[x], c.below[x], ppu_palette_color(c.palette, index), key,
                       static_cast<std::uint8_t>(bg), ppu_bg_flags(c.bldcnt, bg, control));
    }
}

} // namespace gba
