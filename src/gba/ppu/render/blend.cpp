// Colour effects: alpha blending of the first target over the layer below it,
// and brightening or darkening. Blending uses 5-bit red and blue and a 6-bit green
// whose low bit is bit 15 of the colour.
#include "gba/ppu/render/layers.hpp"

#include <algorithm>

namespace gba {

namespace {

struct Channels {
    std::uint32_t r;
    std::uint32_t g6;
    std::uint32_t b;
};

Channels split(std::uint16_t c) {
    return Channels{c & 31u, (((c >> 5) & 31u) << 1) | (c >> 15), (c >> 10) & 31u};
}

void write(std::uint32_t r, std::uint32_t g5, std::uint32_t b, std::uint8_t* out) {
    out[0] = ppu_expand5(r);
    out[1] = ppu_expand5(g5);
    out[2] = ppu_expand5(b);
}

void alpha(std::uint16_t first, std::uint16_t second, const EffectParams& e, std::uint8_t* out) {
    Channels a = split(first);
    Channels b = split(second);
    auto mix = [&](std::uint32_t x, std::uint32_t y, std::uint32_t max) {
        return std::min<std::uint32_t>(max, (x * e.eva + y * e.evb + 8) >> 4);
    };
    write(mix(a.r, b.r, 31), mix(a.g6, b.g6, 63) >> 1, mix(a.b, b.b, 31), out);
}

void brightness(std::uint16_t color, const EffectParams& e, std::uint8_t* out) {
    Channels c = split(color);
    std::uint32_t y = e.evy;
    if (e.mode == 2) {
        write(c.r + (((31 - c.r) * y + 8) >> 4), (c.g6 + (((63 - c.g6) * y + 8) >> 4)) >> 1,
              c.b + (((31 - c.b) * y + 8) >> 4), out);
    } else {
        write(c.r - ((c.r * y + 7) >> 4), (c.g6 - ((c.g6 * y + 7) >> 4)) >> 1,
              c.b - ((c.b * y + 7) >> 4), out);
    }
}

void keep(const LayerPixel& p, std::uint8_t* out) {
    out[0] = p.rgb[0];
    out[1] = p.rgb[1];
    out[2] = p.rgb[2];
}

} // namespace

EffectParams ppu_effect_params(const std::uint8_t* io) {
    std::uint16_t bldcnt = ppu_read16(io, 0x50);
    std::uint16_t alpha = ppu_read16(io, 0x52);
    EffectParams e;
    e.mode = static_cast<std::uint8_t>((bldcnt >> 6) & 3);
    e.eva = static_cast<std::uint8_t>(std::min(alpha & 31, 16));
    e.evb = static_cast<std::uint8_t>(std::min((alpha >> 8) & 31, 16));
    e.evy = static_cast<std::uint8_t>(std::min(ppu_read16(io, 0x54) & 31, 16));
    e.brightness = e.mode >= 2 && e.evy != 0;
    return e;
}

namespace {

inline void effect_pixel(const LayerPixel& t, const LayerPixel& u, const EffectParams& e,
                         std::uint8_t* out) {
    const bool t_obj = t.layer == kPpuLayerObj;
    const bool u_obj = u.layer == kPpuLayerObj;
    const bool second = u.present && u.second_target;
    // A semi-transparent sprite blends over a non-sprite second target whatever
    // the effect mode says.
    if (t_obj && t.semi_transparent && t.first_target && second && !u_obj) {
        alpha(t.color, u.color, e, out);
        return;
    }
    if (!t.first_target) {
        keep(t, out);
        return;
    }
    if (e.mode == 1) {
        if (second && !(t_obj && u_obj))
            alpha(t.color, u.color, e, out);
        else
            keep(t, out);
        return;
    }
    if (e.brightness)
        brightness(t.color, e, out);
    else
        keep(t, out);
}

} // namespace

void ppu_effect_pixel(const LayerPixel& t, const LayerPixel& u, const EffectParams& e,
                      std::uint8_t* out) {
    effect_pixel(t, u, e, out);
}

void ppu_effect_line(const LayerPixel* top, const LayerPixel* below, std::uint32_t n,
                     const EffectParams& e, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < n; ++x)
        effect_pixel(top[x], below[x], e, out + x * 3);
}

} // namespace gba
