// Which backgrounds a mode draws, and in what order, for either compositor:
// the context type picks its own layer renderers.
#pragma once

#include "gba/ppu/render/layers.hpp"
#include "gba/ppu/render/packed.hpp"
#include "gba/ppu/render/wide.hpp"

namespace gba {

// These overloads let ppu_draw_backgrounds pick a renderer from the context's type at compile
// time. The template compiles every mode's case for each context, so a new context type needs all
// three: text, affine and bitmap.
inline void ppu_draw_text_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt,
                             std::uint32_t scroll) {
    ppu_render_text_bg(c, bg, cnt, scroll);
}
inline void ppu_draw_affine_bg(ComposeContext& c, unsigned bg, std::uint32_t cnt,
                               std::uint32_t param) {
    ppu_render_affine_bg(c, bg, cnt, param);
}
inline void ppu_draw_bitmap_bg(ComposeContext& c) {
    ppu_render_bitmap_bg(c);
}
inline void ppu_draw_text_bg(PackedLine& c, unsigned bg, std::uint32_t cnt, std::uint32_t scroll) {
    ppu_packed_text_bg(c, bg, cnt, scroll);
}
inline void ppu_draw_affine_bg(PackedLine& c, unsigned bg, std::uint32_t cnt, std::uint32_t param) {
    ppu_packed_affine_bg(c, bg, cnt, param);
}
inline void ppu_draw_bitmap_bg(PackedLine& c) {
    ppu_packed_bitmap_bg(c);
}

inline void ppu_draw_text_bg(WideLine& c, unsigned bg, std::uint32_t cnt, std::uint32_t scroll) {
    ppu_render_text_bg_wide(c, bg, cnt, scroll);
}
inline void ppu_draw_affine_bg(WideLine& c, unsigned bg, std::uint32_t cnt, std::uint32_t param) {
    ppu_render_affine_bg_wide(c, bg, cnt, param);
}
inline void ppu_draw_bitmap_bg(WideLine& c) {
    ppu_render_bitmap_bg_wide(c);
}

// Within a mode, the highest-numbered background is drawn first. Enable bits of backgrounds that
// the mode does not list are ignored, such as BG3 in mode 1 or BG0 and BG1 in mode 2.
template <class Context> void ppu_draw_backgrounds(Context& c) {
    const std::uint16_t d = c.dispcnt;
    const auto on = [d](unsigned bg) { return (d >> (kDispcntBgShift + bg)) & 1; };
    switch (d & kDispcntMode) {
    case 0:
        // The test comes before the decrement, so the unsigned counter runs 3, 2, 1, 0 and the
        // body never sees a wrapped value.
        for (unsigned bg = 4; bg-- > 0;) {
            if (on(bg))
                ppu_draw_text_bg(c, bg, kRegBg0cnt + 2 * bg, kRegBg0hofs + 4 * bg);
        }
        break;
    case 1:
        if (on(2))
            ppu_draw_affine_bg(c, 2, kRegBg2cnt, kRegBg2pa);
        if (on(1))
            ppu_draw_text_bg(c, 1, kRegBg1cnt, kRegBg1hofs);
        if (on(0))
            ppu_draw_text_bg(c, 0, kRegBg0cnt, kRegBg0hofs);
        break;
    case 2:
        if (on(3))
            ppu_draw_affine_bg(c, 3, kRegBg3cnt, kRegBg3pa);
        if (on(2))
            ppu_draw_affine_bg(c, 2, kRegBg2cnt, kRegBg2pa);
        break;
    case 3:
    case 4:
    case 5:
        // No register offsets are passed, since a bitmap can only be BG2.
        if (on(2))
            ppu_draw_bitmap_bg(c);
        break;
    // Other mode values draw no background, which leaves the backdrop for the later stages.
    default:
        break;
    }
}

} // namespace gba
