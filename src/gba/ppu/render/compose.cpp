// One 240-pixel line: window state, backdrop, backgrounds by mode, mod hooks,
// sprites, then colour effects into the RGB888 frame. Lines go through the
// quick compositor unless a picture mod hook is installed.
#include "gba/ppu/compose.hpp"

#include "gba/ppu/mod_hooks.hpp"
#include "gba/ppu/render/backgrounds.hpp"
#include "gba/ppu/render/layers.hpp"
#include "gba/ppu/render/packed.hpp"

namespace gba {

namespace {

// The reference compositor: two full layer records a pixel.
void compose_general(std::uint8_t* row, std::uint32_t line, std::uint16_t dispcnt,
                     const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                     const std::uint8_t* palette) {
    ComposeContext c;
    static_cast<LineSources&>(c) = ppu_line_sources(line, dispcnt, io, vram, oam, palette);

    const std::uint8_t* mask = nullptr;
    if (dispcnt & kDispcntObjWindow) {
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

    // Only the bitmap stage reads the patch.
    if (g_ppu_bg2_bitmap != nullptr && obj_remap_valid(g_ppu_obj_remap) &&
        g_ppu_obj_remap->patch_enabled) {
        c.patch_remap = g_ppu_obj_remap;
        for (LayerPixel& p : c.patch)
            p = kPpuEmptyPixel;
    }
    ppu_draw_backgrounds(c);
    ppu_mod_hook_stage(c);
    if (dispcnt & kDispcntObj)
        ppu_render_sprites(c);

    ppu_effect_line(c.top, c.below, kPpuLineWidth, ppu_effect_params(io), row);
}

// The line's row of the frame, or null when there is nothing more to compose:
// a line past the picture, or forced blank (white).
std::uint8_t* line_row(std::uint8_t* out, std::uint32_t line, std::uint16_t dispcnt) {
    if (line >= kPpuLines)
        return nullptr;
    std::uint8_t* row = out + line * kPpuLineStride;
    if (dispcnt & kDispcntForcedBlank) {
        std::memset(row, 0xFF, kPpuLineStride);
        return nullptr;
    }
    return row;
}

} // namespace

void ppu_compose_line_general(std::uint8_t* out, std::uint32_t line, std::uint16_t dispcnt,
                              const std::uint8_t* io, const std::uint8_t* vram,
                              const std::uint8_t* oam, const std::uint8_t* palette) {
    if (std::uint8_t* row = line_row(out, line, dispcnt))
        compose_general(row, line, dispcnt, io, vram, oam, palette);
}

void ppu_compose_line(std::uint8_t* out, std::uint32_t line, std::uint16_t dispcnt,
                      const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                      const std::uint8_t* palette) {
    std::uint8_t* row = line_row(out, line, dispcnt);
    if (row == nullptr)
        return;
    // A replacement bitmap or an overlay works on the full records.
    if (g_ppu_bg2_bitmap != nullptr || g_ppu_sprite_overlay != nullptr)
        compose_general(row, line, dispcnt, io, vram, oam, palette);
    else
        ppu_compose_line_packed(row, line, dispcnt, io, vram, oam, palette);
}

} // namespace gba
