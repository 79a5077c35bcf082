// The picture mod hook stage: a replacement BG2 bitmap under the sprites (with
// the remap record's BG patch kept above it), or else a sprite overlay blended
// into the background layer.
#include <algorithm>

#include "gba/ppu/render/layers.hpp"

namespace gba {

namespace {

// Both hooks write their pixels into top as BG2 pixels with one fixed key, so sprites inserted
// later with smaller keys land in front. The stage handles the 240-pixel line and lets an
// installed bitmap exclude the overlay. The overlay blender is shared with the widened line, which
// passes its own width and offset.
constexpr std::int32_t kHookKey = 0x10000;
constexpr std::uint8_t kHookLayer = 2;
constexpr std::uint8_t kBg2Bit = kWinBg0 << 2;

// Mixes in sixteenths, rounding to nearest; t must be at most 16 or 16 - t wraps. Red 10 under red
// 20 at t = 4 gives (120 + 80 + 8) >> 4 = 13.
std::uint16_t blend(std::uint16_t p, std::uint16_t o, std::uint32_t t) {
    const auto mix = [t](std::uint32_t a, std::uint32_t b, std::uint32_t max) {
        return std::min<std::uint32_t>(max, (a * (16 - t) + b * t + 8) >> 4);
    };
    // Green is mixed at six bits with bit 15 as its lowest bit, then halved, so the result has bit
    // 15 clear.
    const auto g6 = [](std::uint16_t c) { return ((c >> 5) & 31u) << 1 | c >> 15; };
    const std::uint32_t r = mix(p & 31u, o & 31u, 31);
    const std::uint32_t g = mix(g6(p), g6(o), 63) >> 1;
    const std::uint32_t b = mix((p >> 10) & 31u, (o >> 10) & 31u, 31);
    return static_cast<std::uint16_t>(r | g << 5 | b << 10);
}

} // namespace

void ppu_blend_sprite_overlay(const SpriteOverlay& o, LayerPixel* top, LayerPixel* below,
                              const std::uint8_t* control, std::uint32_t width, std::int32_t offset,
                              std::int32_t line, std::uint16_t bldcnt) {
    const std::int64_t r = std::int64_t{line} - o.y;
    if (r < 0 || r >= o.height)
        return;
    const std::size_t row = static_cast<std::size_t>(r) * o.stride;
    for (std::uint32_t c = 0; c < o.width; ++c) {
        // With offset 40 and o.x = -8, the overlay starts at column 32; columns off either side
        // are skipped.
        const std::int64_t column = std::int64_t{offset} + o.x + c;
        if (column < 0 || column >= width)
            continue;
        const auto j = static_cast<std::size_t>(column);
        if (!(control[j] & kBg2Bit))
            continue;
        const std::uint32_t t = o.weights[row + c];
        if (t == 0 || t > 16)
            continue;
        // The old top must be saved before it is overwritten. It becomes the pixel beneath for
        // colour effects, and the previous below is lost.
        below[j] = top[j];
        ppu_fill_pixel(top[j], blend(top[j].color, o.colors[row + c], t), kHookKey, kHookLayer,
                       ppu_bg_flags(bldcnt, 2, control[j]));
    }
}

void ppu_mod_hook_stage(ComposeContext& c) {
    if (const std::uint16_t* bitmap = g_ppu_bg2_bitmap) {
        const std::uint16_t* row = bitmap + std::size_t{c.line} * kPpuLineWidth;
        for (std::uint32_t x = 0; x < kPpuLineWidth; ++x) {
            // The patch is read only when a remap record is set. Every other background pixel is
            // replaced, and the window control affects only the effects flag.
            if (c.patch_remap != nullptr && c.patch[x].present)
                c.top[x] = c.patch[x];
            else
                ppu_fill_pixel(c.top[x], row[x], kHookKey, kHookLayer,
                               ppu_bg_flags(c.bldcnt, 2, c.control[x]));
            c.below[x] = kPpuEmptyPixel;
        }
        return;
    }
    const SpriteOverlay* o = g_ppu_sprite_overlay;
    if (sprite_overlay_valid(o))
        ppu_blend_sprite_overlay(*o, c.top, c.below, c.control, kPpuLineWidth, 0,
                                 static_cast<std::int32_t>(c.line), c.bldcnt);
}

} // namespace gba
