// The colour-effect stage on hand-made top/below records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gba/ppu/render/layers.hpp"

namespace {

using namespace gba;

// Feeds ppu_effect_pixel() one top and one below pixel at a time and checks the colour it writes,
// with no scene or line composed. pixel() builds the records with their target flags already
// decided, params() turns register values into effect parameters through a small I/O image, and
// the table test joins the two. Expected colours are given in 5 bits and widened by ppu_expand5(),
// then compared as text so that a failure shows all three channels.
LayerPixel pixel(std::uint16_t color, std::uint8_t layer, bool first, bool second,
                 bool semi = false) {
    LayerPixel p = ppu_make_pixel(color, layer == kPpuLayerObj ? 0 : 128 + layer, layer,
                                  LayerFlags{first, second});
    p.semi_transparent = semi;
    return p;
}

std::string color_text(const std::uint8_t* rgb) {
    // The longest text, "(255,255,255)", needs 14 bytes with its terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "(%u,%u,%u)", rgb[0], rgb[1], rgb[2]);
    return buf;
}

std::string expect_text(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint8_t rgb[3] = {ppu_expand5(r), ppu_expand5(g), ppu_expand5(b)};
    return color_text(rgb);
}

EffectParams params(std::uint16_t bldcnt, std::uint16_t bldalpha, std::uint16_t bldy) {
    // Only the three blend registers are filled, low byte first as on the guest bus; the rest of
    // the image stays zero.
    std::uint8_t io[0x60] = {};
    io[0x50] = static_cast<std::uint8_t>(bldcnt);
    io[0x51] = static_cast<std::uint8_t>(bldcnt >> 8);
    io[0x52] = static_cast<std::uint8_t>(bldalpha);
    io[0x53] = static_cast<std::uint8_t>(bldalpha >> 8);
    io[0x54] = static_cast<std::uint8_t>(bldy);
    return ppu_effect_params(io);
}

constexpr std::uint16_t rgb5(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Channels are not masked, so each must be 31 or less or it spills into the next: rgb5(31, 0,
    // 31) is 0x7C1F.
    return static_cast<std::uint16_t>(r | (g << 5) | (b << 10));
}

// In the table bldcnt carries just the effect mode: 0x40 alpha, 0x80 brighten, 0xC0 darken. The
// target bits are left clear, because the flags in top and below stand for them, after any window
// has had its say.
struct Case {
    const char* what;
    LayerPixel top;
    LayerPixel below;
    std::uint16_t bldcnt, bldalpha, bldy;
    std::uint32_t r, g, b; // expected 5-bit result
};

TEST(Effects, Table) {
    const LayerPixel none = kPpuEmptyPixel;
    // Halves don't all round alike: red 31 at 8/16 is 15.5 and must give 16, while green 5 is 2.5
    // and must give 2, or 3 when bit 15 of the colour is set. Weights stop at 16, so 0x1F1F acts
    // as 16/16 and 10 + 10 gives 20. Brightening by 8 adds half the distance to 31: 15 + 8 = 23. A
    // semi-transparent sprite blends in any mode if the pixel below is a second target on another
    // layer; failing that, the brightness modes can still apply to it.
    const Case cases[] = {
        // Alpha.
        {"alpha 8/8 red over blue", pixel(rgb5(31, 0, 0), 0, 1, 0), pixel(rgb5(0, 0, 31), 1, 0, 1),
         0x40, 0x0808, 0, 16, 0, 16},
        {"alpha 16/16 clamps at 31", pixel(rgb5(16, 0, 0), 0, 1, 0), pixel(rgb5(16, 0, 0), 1, 0, 1),
         0x40, 0x1010, 0, 31, 0, 0},
        {"EVA and EVB above 16 clamp", pixel(rgb5(10, 0, 0), 0, 1, 0),
         pixel(rgb5(10, 0, 0), 1, 0, 1), 0x40, 0x1F1F, 0, 20, 0, 0},
        {"green 5 with bit 15 over black gives 3",
         pixel(static_cast<std::uint16_t>(0x8000 | rgb5(0, 5, 0)), 0, 1, 0), pixel(0, 1, 0, 1),
         0x40, 0x0808, 0, 0, 3, 0},
        {"green 5 without bit 15 over black gives 2", pixel(rgb5(0, 5, 0), 0, 1, 0),
         pixel(0, 1, 0, 1), 0x40, 0x0808, 0, 0, 2, 0},
        {"below not a second target", pixel(rgb5(31, 0, 0), 0, 1, 0),
         pixel(rgb5(0, 0, 31), 1, 0, 0), 0x40, 0x0808, 0, 31, 0, 0},
        {"below empty", pixel(rgb5(31, 0, 0), 0, 1, 0), none, 0x40, 0x0808, 0, 31, 0, 0},
        {"top not a first target", pixel(rgb5(31, 0, 0), 0, 0, 0), pixel(rgb5(0, 0, 31), 1, 0, 1),
         0x40, 0x0808, 0, 31, 0, 0},
        {"BG over a sprite second target", pixel(rgb5(31, 0, 0), 0, 1, 0),
         pixel(rgb5(0, 0, 31), kPpuLayerObj, 0, 1), 0x40, 0x0808, 0, 16, 0, 16},
        // Brightness.
        {"brighten 8", pixel(rgb5(15, 10, 0), 0, 1, 0), none, 0x80, 0, 8, 23, 21, 16},
        {"brighten 16 is white", pixel(rgb5(1, 2, 3), 0, 1, 0), none, 0x80, 0, 16, 31, 31, 31},
        {"brighten EVY above 16 clamps", pixel(rgb5(1, 2, 3), 0, 1, 0), none, 0x80, 0, 31, 31, 31,
         31},
        {"darken 8", pixel(rgb5(31, 31, 16), 0, 1, 0), none, 0xC0, 0, 8, 16, 15, 8},
        {"darken 16 is black", pixel(rgb5(31, 31, 31), 0, 1, 0), none, 0xC0, 0, 16, 0, 0, 0},
        {"EVY 0: no brightness", pixel(rgb5(9, 9, 9), 0, 1, 0), none, 0xC0, 0, 0, 9, 9, 9},
        {"mode 0: nothing", pixel(rgb5(9, 9, 9), 0, 1, 0), pixel(0, 1, 0, 1), 0x00, 0x1010, 16, 9,
         9, 9},
        {"brighten needs the first-target bit", pixel(rgb5(9, 9, 9), 0, 0, 0), none, 0x80, 0, 16, 9,
         9, 9},
        // Sprites.
        {"semi sprite over a BG blends in mode 0", pixel(rgb5(31, 0, 0), kPpuLayerObj, 1, 0, true),
         pixel(rgb5(0, 0, 31), 1, 0, 1), 0x00, 0x0808, 0, 16, 0, 16},
        {"semi sprite over a BG blends in darken mode",
         pixel(rgb5(31, 0, 0), kPpuLayerObj, 1, 0, true), pixel(rgb5(0, 0, 31), 1, 0, 1), 0xC0,
         0x0808, 16, 16, 0, 16},
        {"semi sprite, no second target: brightness",
         pixel(rgb5(31, 31, 31), kPpuLayerObj, 1, 0, true), pixel(rgb5(0, 0, 31), 1, 0, 0), 0xC0,
         0x0808, 16, 0, 0, 0},
        {"semi sprite over a sprite, alpha mode: unchanged",
         pixel(rgb5(31, 0, 0), kPpuLayerObj, 1, 0, true), pixel(rgb5(0, 0, 31), kPpuLayerObj, 0, 1),
         0x40, 0x0808, 0, 31, 0, 0},
        {"semi sprite gated off by the window", pixel(rgb5(31, 0, 0), kPpuLayerObj, 0, 0, true),
         pixel(rgb5(0, 0, 31), 1, 0, 1), 0x00, 0x0808, 0, 31, 0, 0},
        {"BLDCNT bit-4 sprite in alpha mode blends", pixel(rgb5(31, 0, 0), kPpuLayerObj, 1, 0),
         pixel(rgb5(0, 0, 31), 1, 0, 1), 0x40, 0x0808, 0, 16, 0, 16},
        {"BLDCNT bit-4 sprite in mode 0: unchanged", pixel(rgb5(31, 0, 0), kPpuLayerObj, 1, 0),
         pixel(rgb5(0, 0, 31), 1, 0, 1), 0x00, 0x0808, 0, 31, 0, 0},
        {"BLDCNT bit-4 sprite fades to black", pixel(rgb5(31, 31, 31), kPpuLayerObj, 1, 0),
         pixel(rgb5(0, 0, 31), 1, 0, 1), 0xC0, 0x0808, 16, 0, 0, 0},
        {"sprite that is no first target is never changed",
         pixel(rgb5(31, 31, 31), kPpuLayerObj, 0, 0), pixel(rgb5(0, 0, 31), 1, 0, 1), 0xC0, 0x0808,
         16, 31, 31, 31},
    };
    for (const Case& c : cases) {
        // Starts away from zero, so the rows that expect black also show that the pixel was
        // written.
        std::uint8_t out[3] = {1, 2, 3};
        ppu_effect_pixel(c.top, c.below, params(c.bldcnt, c.bldalpha, c.bldy), out);
        EXPECT_EQ(color_text(out), expect_text(c.r, c.g, c.b)) << c.what;
    }
}

TEST(Effects, UnchangedPixelKeepsItsStoredRgb) {
    LayerPixel t = pixel(rgb5(1, 2, 3), 0, 0, 0);
    t.rgb[0] = 7; // stored rgb wins over the colour for an unchanged pixel
    std::uint8_t out[3] = {};
    // Mode 0 with no target flags leaves the pixel alone, so the output must be the stored bytes
    // and not a new expansion of the 15-bit colour.
    ppu_effect_pixel(t, kPpuEmptyPixel, params(0, 0, 0), out);
    EXPECT_EQ(out[0], 7);
}

} // namespace
