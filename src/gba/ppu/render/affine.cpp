// Affine (rotating and scaling) backgrounds, and the shared walk of a line
// through BG2/BG3's reference point and PA-PD steps.
#include "gba/ppu/render/affine.hpp"

namespace gba {

// Derives the start of a line straight from the registers passed in and keeps nothing between
// calls, so lines can be walked in any order.
AffineWalk ppu_affine_walk(const std::uint8_t* io, std::uint32_t param_offset, std::uint32_t line) {
    const auto s16 = [&](std::uint32_t off) {
        return static_cast<std::int32_t>(
            static_cast<std::int16_t>(ppu_read16(io, param_offset + off)));
    };
    const auto s28 = [&](std::uint32_t off) {
        // Moves bit 27 into the sign bit and back, which drops the top four register bits:
        // 0x0FFFFFFF becomes -1.
        return static_cast<std::int32_t>(ppu_read32(io, param_offset + off) << 4) >> 4;
    };
    AffineWalk w;
    w.pa = s16(kAffinePa);
    w.pc = s16(kAffinePc);
    const std::int32_t l = static_cast<std::int32_t>(line);
    w.x = s28(kAffineX) + l * s16(kAffinePb);
    w.y = s28(kAffineY) + l * s16(kAffinePd);
    return w;
}

void ppu_render_affine_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt_offset,
                          std::uint32_t param_offset) {
    // The key depends only on the control register and bg, so one serves the whole line; the flags
    // also take each pixel's control byte and are worked out inside the callback.
    const std::int32_t key = ppu_bg_key(ppu_read16(c.io, cnt_offset), bg);
    const BgSource src{c.io, c.vram, c.palette, c.control, c.line};
    ppu_affine_bg_pixels(src, bg, cnt_offset, param_offset,
                         [&](std::uint32_t x, std::uint16_t color, std::uint8_t control) {
                             ppu_insert_new(c.top[x], c.below[x], color, key,
                                            static_cast<std::uint8_t>(bg),
                                            ppu_bg_flags(c.bldcnt, bg, control));
                         });
}

} // namespace gba
