// Colour effects: alpha blending of the first target over the layer below it,
// and brightening or darkening. Blending uses 5-bit red and blue and a 6-bit green
// whose low bit is bit 15 of the colour.
#include "gba/ppu/render/layers.hpp"
#include "gba/ppu/render/packed.hpp"
#include "gba/ppu/render/rgb.hpp"

#include <algorithm>

namespace gba {

namespace {

// Channels widened for arithmetic: red and blue run from 0 to 31, green from 0 to 63.
struct Channels {
    std::uint32_t r;
    std::uint32_t g6;
    std::uint32_t b;
};

Channels split(std::uint16_t c) {
    // Bit 15 becomes the lowest green bit: a 5-bit green of 10 with bit 15 set gives 2 * 10 + 1 =
    // 21.
    return Channels{c & 31u, (((c >> 5) & 31u) << 1) | (c >> 15), (c >> 10) & 31u};
}

// Takes 5-bit channels, so callers halve their 6-bit green first. Red ends up in the low byte, the
// order write() stores.
std::uint32_t pack(std::uint32_t r, std::uint32_t g5, std::uint32_t b) {
    return ppu_expand5(r) | ppu_expand5(g5) << 8 | ppu_expand5(b) << 16;
}

void write(std::uint32_t rgb, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(rgb);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb >> 16);
}

// The coefficients count sixteenths, and adding 8 rounds to nearest. Their sum may pass 16, hence
// the clamp: two reds of 31 at 12 and 12 give 752 >> 4 = 47, held to 31. Green is mixed at 6 bits
// and halved only afterwards, so its extra bit takes part in the rounding.
std::uint32_t alpha(std::uint16_t first, std::uint16_t second, const EffectParams& e) {
    Channels a = split(first);
    Channels b = split(second);
    auto mix = [&](std::uint32_t x, std::uint32_t y, std::uint32_t max) {
        return std::min<std::uint32_t>(max, (x * e.eva + y * e.evb + 8) >> 4);
    };
    return pack(mix(a.r, b.r, 31), mix(a.g6, b.g6, 63) >> 1, mix(a.b, b.b, 31));
}

// Brightening moves each channel towards its maximum and any other mode moves it towards 0. The
// roundings differ: at evy 8, brightening 30 adds (8 + 8) >> 4 = 1, while darkening 1 subtracts (8
// + 7) >> 4 = 0. An evy above 16 would overshoot the range, so it must arrive limited by
// ppu_effect_params.
std::uint32_t brightness(std::uint16_t color, const EffectParams& e) {
    Channels c = split(color);
    std::uint32_t y = e.evy;
    if (e.mode == kBlendBrighten) {
        return pack(c.r + (((31 - c.r) * y + 8) >> 4), (c.g6 + (((63 - c.g6) * y + 8) >> 4)) >> 1,
                    c.b + (((31 - c.b) * y + 8) >> 4));
    }
    return pack(c.r - ((c.r * y + 7) >> 4), (c.g6 - ((c.g6 * y + 7) >> 4)) >> 1,
                c.b - ((c.b * y + 7) >> 4));
}

// The full record already carries its expanded colour, so an unaffected pixel needs no conversion.
void keep(const LayerPixel& p, std::uint8_t* out) {
    out[0] = p.rgb[0];
    out[1] = p.rgb[1];
    out[2] = p.rgb[2];
}

} // namespace

EffectParams ppu_effect_params(const std::uint8_t* io) {
    std::uint16_t bldcnt = ppu_read16(io, kRegBldcnt);
    std::uint16_t alpha = ppu_read16(io, kRegBldalpha);
    EffectParams e;
    e.mode = static_cast<std::uint8_t>((bldcnt >> kBldcntModeShift) & kBldcntModeMask);
    // Register fields can hold more than the largest coefficient; such values act as the largest.
    e.eva = static_cast<std::uint8_t>(std::min(alpha & kBlendCoeffMask, kBlendCoeffMax));
    e.evb = static_cast<std::uint8_t>(
        std::min((alpha >> kBldalphaEvbShift) & kBlendCoeffMask, kBlendCoeffMax));
    e.evy = static_cast<std::uint8_t>(
        std::min(ppu_read16(io, kRegBldy) & kBlendCoeffMask, kBlendCoeffMax));
    // With evy 0 both formulas return the colour unchanged, so the flag lets effect_of skip them.
    e.brightness = e.mode >= kBlendBrighten && e.evy != 0;
    return e;
}

namespace {

// What decides a pixel's effect, read from either form of the layer records.
struct EffectInput {
    std::uint16_t color;
    bool obj;
    bool semi;
    bool first;
    bool second; // present and a second target
};

enum class Effect { keep, alpha, brightness };

// Chooses the effect for top pixel t over u. The order of the tests matters: the sprite rule must
// precede the mode, and a semi-transparent sprite without a suitable layer below still falls
// through to the mode's own effect.
inline Effect effect_of(const EffectInput& t, const EffectInput& u, const EffectParams& e) {
    // A semi-transparent sprite blends over a non-sprite second target whatever
    // the effect mode says.
    if (t.obj && t.semi && t.first && u.second && !u.obj)
        return Effect::alpha;
    if (!t.first)
        return Effect::keep;
    if (e.mode == kBlendAlpha)
        return u.second && !(t.obj && u.obj) ? Effect::alpha : Effect::keep;
    return e.brightness ? Effect::brightness : Effect::keep;
}

inline EffectInput input_of(const LayerPixel& p) {
    // An empty record below must not count as a blend partner, so presence is folded into the
    // second-target flag.
    return EffectInput{p.color, p.layer == kPpuLayerObj, p.semi_transparent != 0,
                       p.first_target != 0, p.present && p.second_target};
}

inline EffectInput input_of(PackedPixel p) {
    // The colour fills the low 16 bits and the flags tested here share the same low word, so the
    // upper half is not needed.
    const auto low = static_cast<std::uint32_t>(p);
    return EffectInput{static_cast<std::uint16_t>(low), (low & kPackedObj) != 0,
                       (low & kPackedSemi) != 0, (low & kPackedFirst) != 0,
                       (low & kPackedSecond) != 0};
}

inline void effect_pixel(const LayerPixel& t, const LayerPixel& u, const EffectParams& e,
                         std::uint8_t* out) {
    switch (effect_of(input_of(t), input_of(u), e)) {
    case Effect::alpha:
        write(alpha(t.color, u.color, e), out);
        return;
    case Effect::brightness:
        write(brightness(t.color, e), out);
        return;
    case Effect::keep:
        keep(t, out);
        return;
    }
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

// Produces the line in two passes per chunk, colours first and then storage. When plain is set,
// the below records are never read, so the caller may leave them unfilled.
void ppu_effect_line_packed(const PackedPixel* top, const PackedPixel* below, std::uint32_t n,
                            const EffectParams& e, bool plain, std::uint8_t* out) {
    std::uint32_t rgb[kPpuLineWidth];
    std::uint16_t colors[kPpuLineWidth];
    while (n > 0) {
        // The buffers hold one 240-pixel line, so longer input is split: 600 pixels go through as
        // 240, 240 and 120.
        const std::uint32_t chunk = n < kPpuLineWidth ? n : kPpuLineWidth;
        if (plain) {
            for (std::uint32_t x = 0; x < chunk; ++x)
                colors[x] = static_cast<std::uint16_t>(top[x]);
            ppu_store_color_line(colors, chunk, out);
        } else {
            for (std::uint32_t x = 0; x < chunk; ++x) {
                const EffectInput t = input_of(top[x]);
                switch (effect_of(t, input_of(below[x]), e)) {
                case Effect::alpha:
                    rgb[x] = alpha(t.color, static_cast<std::uint16_t>(below[x]), e);
                    break;
                case Effect::brightness:
                    rgb[x] = brightness(t.color, e);
                    break;
                case Effect::keep:
                    // Packed records hold no expanded colour, so unaffected pixels are converted
                    // here, unlike in keep().
                    rgb[x] = ppu_rgb(t.color);
                    break;
                }
            }
            ppu_store_rgb_line(rgb, chunk, out);
        }
        top += chunk;
        below += chunk;
        out += chunk * 3;
        n -= chunk;
    }
}

} // namespace gba
