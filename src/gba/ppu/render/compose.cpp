// One 240-pixel line: window state, backdrop, backgrounds by mode, mod hooks,
// sprites, then colour effects into the RGB888 frame.
#include "gba/ppu/compose.hpp"

#include "gba/ppu/render/layers.hpp"

namespace gba {

namespace {

void render_backgrounds(ComposeContext& c) {
    const std::uint16_t d = c.dispcnt;
    const auto on = [d](unsigned bg) { return (d >> (8 + bg)) & 1; };
    switch (d & 7) {
    case 0:
        for (unsigned bg = 4; bg-- > 0;) {
            if (on(bg))
                ppu_render_text_bg(c, bg, 0x08 + 2 * bg, 0x10 + 4 * bg);
        }
        break;
    case 1:
        if (on(2))
            ppu_render_affine_bg(c, 2, 0x0C, 0x20);
        if (on(1))
            ppu_render_text_bg(c, 1, 0x0A, 0x14);
        if (on(0))
            ppu_render_text_bg(c, 0, 0x08, 0x10);
        break;
    case 2:
        if (on(3))
            ppu_render_affine_bg(c, 3, 0x0E, 0x30);
        if (on(2))
            ppu_render_affine_bg(c, 2, 0x0C, 0x20);
        break;
    case 3:
    case 4:
    case 5:
        if (on(2))
            ppu_render_bitmap_bg(c);
        break;
    default:
        break;
    }
}

} // namespace

void ppu_compose_line(std::uint8_t* out, std::uint32_t line, std::uint16_t dispcnt,
                      const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                      const std::uint8_t* palette) {
    if (line >= kPpuLines)
        return;
    std::uint8_t* row = out + line * kPpuLineStride;
    if (dispcnt & 0x80) {
        std::memset(row, 0xFF, kPpuLineStride);
        return;
    }

    ComposeContext c;
    c.io = io;
    c.vram = vram;
    c.oam = oam;
    c.palette = palette;
    c.line = line;
    c.dispcnt = dispcnt;
    c.bldcnt = ppu_read16(io, 0x50);

    const std::uint8_t* mask = nullptr;
    if (dispcnt & 0x8000) {
        std::memset(c.obj_mask, 0, sizeof c.obj_mask);
        ppu_build_obj_window_mask(c.obj_mask, line, dispcnt, vram, oam);
        mask = c.obj_mask;
    }
    c.window = ppu_window_state(io, dispcnt, static_cast<std::int32_t>(line), mask, kPpuLineWidth);

    if (c.window.enabled) {
        for (std::uint32_t x = 0; x < kPpuLineWidth; ++x)
            c.control[x] = ppu_window_control(c.window, x);
    } else {
        std::memset(c.control, kPpuControlAll, sizeof c.control);
    }
    const std::uint16_t backdrop = ppu_palette_color(palette, 0);
    const LayerPixel backdrop_pixel[2] = {
        ppu_make_pixel(backdrop, kPpuKeyBackdrop, kPpuLayerBackdrop,
                       ppu_bg_flags(c.bldcnt, kPpuLayerBackdrop, 0)),
        ppu_make_pixel(backdrop, kPpuKeyBackdrop, kPpuLayerBackdrop,
                       ppu_bg_flags(c.bldcnt, kPpuLayerBackdrop, kPpuControlEffects)),
    };
    for (std::uint32_t x = 0; x < kPpuLineWidth; ++x) {
        c.top[x] = backdrop_pixel[(c.control[x] & kPpuControlEffects) ? 1 : 0];
        c.below[x] = kPpuEmptyPixel;
    }

    render_backgrounds(c);
    ppu_mod_hook_stage(c);
    if (dispcnt & 0x1000)
        ppu_render_sprites(c);

    ppu_effect_line(c.top, c.below, kPpuLineWidth, ppu_effect_params(io), row);
}

} // namespace gba
