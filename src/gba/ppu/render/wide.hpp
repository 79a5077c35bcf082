// The widened line: W columns of layer records and window control, the picture
// at column P, and the hook globals as they stood when the line began.
#pragma once

#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/render/layers.hpp"

namespace gba {

struct WideLine {
    const std::uint8_t* io;
    const std::uint8_t* vram;
    const std::uint8_t* oam;
    const std::uint8_t* palette;
    std::int32_t line;
    std::uint16_t dispcnt;
    std::uint16_t bldcnt;
    std::uint32_t width;  // W
    std::uint32_t offset; // P: the column of picture x 0
    bool picture_line;    // line 0..159
    bool margin_fill;
    PpuBgColumnRemap remap;
    std::uint32_t remap_mask;
    PpuBgColumnPolicy policy;
    std::uint32_t policy_mask;
    PpuExtendedViewProvider provider;
    WindowState window;
    std::uint8_t control[kPpuWideMaxWidth];
    std::uint8_t obj_mask[kPpuLineWidth];
    LayerPixel top[kPpuWideMaxWidth];
    LayerPixel below[kPpuWideMaxWidth];
};

// A position a hook wrote is used only within this reach of the picture, so
// that nothing after it can overflow.
inline constexpr std::int32_t kPpuHookReach = 4096;

inline bool ppu_hook_in_reach(std::int32_t v) {
    return v >= -kPpuHookReach && v <= kPpuHookReach;
}

inline bool ppu_picture_x(std::int32_t x) {
    return x >= 0 && x < static_cast<std::int32_t>(kPpuLineWidth);
}

inline bool ppu_picture_y(std::int32_t y) {
    return y >= 0 && y < static_cast<std::int32_t>(kPpuLines);
}

void ppu_render_text_bg_wide(WideLine& c, unsigned bg, std::uint32_t cnt_offset,
                             std::uint32_t scroll_offset);
void ppu_render_affine_bg_wide(WideLine& c, unsigned bg, std::uint32_t cnt_offset,
                               std::uint32_t param_offset);
void ppu_render_bitmap_bg_wide(WideLine& c);

} // namespace gba
