// The OBJ-window mask on its own, the window rules it feeds, and the colour
// effects of sprite pixels, all on composed lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gba/ppu/render/layers.hpp"
#include "obj_fixture.hpp"

namespace {

using halvane::test::hex4;
using halvane::test::kObjBackdrop;
using halvane::test::ObjMachine;

constexpr std::uint16_t kWide = 0x4000; // shape 1, size 0: 16 x 8
// Attribute 0 bits 10-11 hold the sprite mode: 0x0400 is semi-transparent, 0x0800 is OBJ window,
// and 0x0C00 is the mode 3 used in the cases below.
constexpr std::uint16_t kModeWindow = 0x0800;
// BGR555 keeps red in bits 0-4, green in 5-9 and blue in 10-14. kRed is also usable as a texel
// index: index 31 reads back as colour 0x001F through the fixture's palette.
constexpr std::uint16_t kBlue = 0x7C00, kYellow = 0x03FF, kRed = 0x001F;

// Turns a 240-entry mask into text such as "100..102 104..115", with both ends of a run included,
// so a failed comparison shows where the coverage went wrong.
std::string covered(const std::uint8_t* mask) {
    std::string s;
    for (std::uint32_t x = 0; x < 240; ++x) {
        if (!mask[x])
            continue;
        std::uint32_t end = x;
        // The bound is tested before the entry is read, so a run that reaches column 239 ends
        // there without reading past the mask.
        while (end + 1 < 240 && mask[end + 1])
            ++end;
        char buf[24];
        std::snprintf(buf, sizeof buf, "%s%u..%u", s.empty() ? "" : " ", x, end);
        s.append(buf);
        // The loop's own increment then steps to end + 1, which is a clear column or 240, so no
        // run is reported twice.
        x = end;
    }
    return s.empty() ? "none" : s;
}

// A 16 x 8 picture (tiles 0-1 and 512-513, 16 colours) whose column 3 is clear.
void paint_holed(ObjMachine& m) {
    // The second copy at tile 512 serves the bitmap modes, where lower OBJ tile numbers are not
    // displayed. Index 0 is transparent and index 5 is opaque, which makes column 3 the hole.
    for (std::uint32_t tile : {0u, 512u})
        m.paint(tile, 16, 8, false, true, [](int c, int) { return c == 3 ? 0 : 5; });
}

// Builds the mask for a single line from a single sprite, without composing a picture, and
// compares the covered columns as text.
TEST(ObjWindowMask, CoversTheOpaqueTexelsOfWindowSprites) {
    struct Case {
        const char* what;
        std::uint16_t a0, a1, a2, dispcnt;
        std::uint32_t line;
        const char* expect;
    };
    const Case cases[] = {
        {"16 x 8 at x 100, column 3 clear", 50 | kModeWindow | kWide, 100, 0, 0x8040, 52,
         "100..102 104..115"},
        {"horizontal flip moves the hole", 50 | kModeWindow | kWide, 100 | 0x1000, 0, 0x8040, 52,
         "100..111 113..115"},
        {"the OBJ layer bit is not consulted", 50 | kModeWindow | kWide, 100, 0, 0x9040, 52,
         "100..102 104..115"},
        {"line below the sprite", 50 | kModeWindow | kWide, 100, 0, 0x8040, 58, "none"},
        {"normal sprites are not in the mask", 50 | kWide, 100, 0, 0x8040, 52, "none"},
        {"semi-transparent sprites neither", 50 | 0x0400 | kWide, 100, 0, 0x8040, 52, "none"},
        {"mode 3 sprites neither", 50 | 0x0C00 | kWide, 100, 0, 0x8040, 52, "none"},
        {"disabled entry", 50 | kModeWindow | 0x0200 | kWide, 100, 0, 0x8040, 52, "none"},
        {"bitmap mode: tile 0 is not used", 50 | kModeWindow | kWide, 100, 0, 0x8043, 52, "none"},
        {"bitmap mode: tile 512 is", 50 | kModeWindow | kWide, 100, 512, 0x8043, 52,
         "100..102 104..115"},
        {"x 500 is cut at the left edge", 50 | kModeWindow | kWide, 500, 0, 0x8040, 52, "0..3"},
        {"double-size affine: picture in the centre of the box", 50 | kModeWindow | 0x0300 | kWide,
         100, 0, 0x8040, 54, "108..110 112..123"},
    };
    for (const Case& k : cases) {
        ObjMachine m;
        paint_holed(m);
        // Entry 7 is the one enabled sprite, because the fixture's constructor disables all 128
        // entries.
        m.obj(7, k.a0, k.a1, k.a2);
        // 256 is 1.0 in 8.8 fixed point, so group 0 is the identity. The double-size case selects
        // it, and with an all-zero matrix its pixels would all sample one texel. The other cases
        // do not use it.
        m.affine(0, 256, 0, 0, 256);
        std::uint8_t mask[240] = {};
        gba::ppu_build_obj_window_mask(mask, k.line, k.dispcnt, m.m->vram_bytes(),
                                       m.m->oam_bytes());
        EXPECT_EQ(covered(mask), k.expect) << k.what;
    }
}

// BG0 blue (priority 0) and BG1 yellow; outside the windows BG0 and no sprites,
// inside the OBJ window BG1 and sprites.
TEST(ObjWindow, SelectsWinoutBits8To13AndIsNeverDrawn) {
    ObjMachine m;
    m.bg_solid(0, kBlue, 0);
    m.bg_solid(1, kYellow, 1);
    paint_holed(m);
    // Tiles 0 and 1 hold the holed picture, so the visible sprites take tile 2. Index 9 reads back
    // as colour 9, which neither background uses.
    m.paint(2, 8, 8, false, true, [](int, int) { return 9; });
    m.obj(3, 50 | kModeWindow | kWide, 100, 0); // the window
    m.obj(4, 50 | 0x0C00 | kWide, 140, 0);      // mode 3: nothing at all
    m.obj(0, 50, 0, 2);                         // normal, outside the window
    m.obj(1, 50, 106, 2);                       // normal, inside it
    // WINOUT: the low byte 0x01 shows BG0 alone outside the windows, and the high byte 0x12 shows
    // BG1 (bit 1) and sprites (bit 4) inside the OBJ window.
    m.reg(0x4A, 0x1201);
    // 0x9340 turns on the OBJ window (bit 15), sprites (12), BG1 and BG0 (9, 8) and 1D mapping
    // (6). WIN0 and WIN1 stay off, so the OBJ window is the sole window in play.
    m.compose(0x9340, 50, 50);
    const struct {
        std::uint32_t x;
        std::uint16_t expect;
        const char* what;
    } checks[] = {
        {0, kBlue, "a sprite outside the OBJ window is hidden"},
        {99, kBlue, "left of the window sprite"},
        {100, kYellow, "the window shows BG1, not the window sprite"},
        {103, kBlue, "a clear texel is not part of the window"},
        {106, 9, "a sprite inside the OBJ window shows"},
        {115, kYellow, "last column of the window sprite"},
        {116, kBlue, "right of it"},
        {140, kBlue, "a mode-3 sprite is neither drawn nor a window"},
    };
    for (const auto& c : checks)
        EXPECT_EQ(hex4(m.px(c.x, 50)), hex4(c.expect)) << c.what << " (x " << c.x << ")";
}

// Gives the window regions different layers, so the colour at a point tells which window won
// there. The OBJ window shows no layer at all and is recognised by the backdrop.
TEST(ObjWindow, Win0BeatsWin1BeatsTheObjWindow) {
    ObjMachine m;
    m.bg_solid(0, kBlue, 0);
    m.bg_solid(1, kYellow, 1);
    m.bg_solid(2, kRed, 2);
    m.paint(0, 64, 64, false, true, [](int, int) { return 5; });
    m.obj(0, 0 | kModeWindow, 0 | (3 << 14), 0); // 64 x 64 at (0, 0)
    // The high byte is the left edge and the low byte the first column past the right one, so 40
    // means columns 0 to 39. The vertical registers work the same way.
    m.reg(0x40, 40);                             // WIN0 x 0..39
    m.reg(0x42, (20 << 8) | 60);                 // WIN1 x 20..59
    m.reg(0x44, 40);                             // both on lines 0..39
    m.reg(0x46, 40);
    m.reg(0x48, 0x0102); // WIN0: BG1; WIN1: BG0
    m.reg(0x4A, 0x0004); // outside: BG2; OBJ window: nothing
    // 0xE740 enables all three windows and BG0 to BG2, but leaves the OBJ layer bit clear. The
    // window sprite must still take effect, as it does in the mask test.
    m.compose(0xE740, 0, 159);
    const struct {
        std::uint32_t x, y;
        std::uint16_t expect;
        const char* what;
    } checks[] = {
        {10, 10, kYellow, "WIN0 over the OBJ window"},
        {30, 10, kYellow, "WIN0 over WIN1"},
        {50, 10, kBlue, "WIN1 over the OBJ window"},
        {62, 10, kObjBackdrop, "OBJ window alone"},
        {70, 10, kRed, "outside"},
        {10, 50, kObjBackdrop, "below the rectangles: OBJ window"},
        {10, 70, kRed, "below the window sprite: outside"},
    };
    for (const auto& c : checks)
        EXPECT_EQ(hex4(m.px(c.x, c.y)), hex4(c.expect))
            << c.what << " at (" << c.x << ", " << c.y << ")";
}

// The sprite's priority 0 would put it in front of BG0 at priority 3, so a blue pixel can come
// only from WININ, whose WIN0 half lacks the OBJ bit.
TEST(ObjWindow, FullWin0WithWinin1HidesSprites) {
    ObjMachine m;
    m.bg_solid(0, kBlue, 3);
    m.paint(0, 8, 8, false, true, [](int, int) { return 9; });
    m.obj(0, 0, 0, 0);
    m.reg(0x40, 240);
    m.reg(0x44, 160);
    m.reg(0x48, 0x0001);
    m.compose(0x3140, 0, 0);
    EXPECT_EQ(hex4(m.px(0, 0)), hex4(kBlue)) << "the sprite must be hidden";
}

// A red sprite (OAM 0, x 0..7) on a blue BG0 of the same priority; another red
// sprite (OAM 1, x 16..23) on a green one (OAM 2).
TEST(SpriteEffects, BlendingAndBrightnessOfSpritePixels) {
    struct Case {
        const char* what;
        bool semi;
        std::uint16_t bldcnt, bldalpha, bldy;
        bool window_blocks_effects;
        std::uint16_t at_sprite, at_bg;
    };
    // BLDALPHA 0x0808 weighs both layers 8/16: half of red 31 and half of blue 31 are expected as
    // 16 each, hence 0x4010. BLDCNT bits 0-5 name first targets (bit 4 is OBJ), bits 6-7 the
    // effect and bits 8-13 second targets (bit 8 is BG0). A semi-transparent sprite needs no bit
    // 4. BLDY 16 is full strength: pure white or pure black.
    const Case cases[] = {
        {"semi-transparent over a second-target BG blends", true, 0x0100, 0x0808, 0, false, 0x4010,
         kBlue},
        {"semi-transparent over a BG that is no second target", true, 0x0000, 0x0808, 0, false,
         kRed, kBlue},
        {"semi-transparent blends in darken mode too", true, 0x01C0, 0x0808, 16, false, 0x4010,
         kBlue},
        {"semi-transparent with nothing to blend is brightened", true, 0x0080, 0, 16, false, 0x7FFF,
         kBlue},
        {"window without the effects bit: no blend", true, 0x0100, 0x0808, 0, true, kRed, kBlue},
        {"normal sprite, BLDCNT 0x00DF, BLDY 16: black with the screen", false, 0x00DF, 0, 16,
         false, 0x0000, 0x0000},
        {"bit 4 clear (0x00CF): the sprite stays", false, 0x00CF, 0, 16, false, kRed, 0x0000},
        {"mode 1 with bit 4 blends a normal sprite", false, 0x0150, 0x0808, 0, false, 0x4010,
         kBlue},
        {"mode 1 without bit 4 leaves a normal sprite", false, 0x0140, 0x0808, 0, false, kRed,
         kBlue},
    };
    for (const Case& k : cases) {
        ObjMachine m;
        m.bg_solid(0, kBlue, 0);
        m.paint(0, 8, 8, true, true, [](int, int) { return kRed; });
        // A 256-colour tile takes two 32-byte units, so the next free tile number after tile 0 is
        // 2. Index 0xE0 reads back as a green of 7.
        m.paint(2, 8, 8, true, true, [](int, int) { return 0xE0; });
        const std::uint16_t mode = k.semi ? 0x0400 : 0;
        m.obj(0, 0x2000 | mode, 0, 0);
        // At equal priority the lower OAM number is in front, so entry 1 covers entry 2 at x 16 to
        // 23.
        m.obj(1, 0x2000 | mode, 16, 0);
        m.obj(2, 0x2000, 16, 2);
        m.reg(0x50, k.bldcnt);
        m.reg(0x52, k.bldalpha);
        m.reg(0x54, k.bldy);
        std::uint16_t dispcnt = 0x1140;
        if (k.window_blocks_effects) {
            m.reg(0x40, 240);
            m.reg(0x44, 160);
            // 0x1F lets BG0 to BG3 and sprites through WIN0 but leaves bit 5, the effects bit,
            // clear. The window spans the whole screen, so colour effects are off everywhere.
            m.reg(0x48, 0x001F);
            dispcnt |= 0x2000;
        }
        m.compose(dispcnt, 0, 0);
        EXPECT_EQ(hex4(m.px(2, 0)), hex4(k.at_sprite)) << k.what << ": sprite over BG0";
        EXPECT_EQ(hex4(m.px(100, 0)), hex4(k.at_bg)) << k.what << ": BG0 alone";
        // Normal sprites that are not first targets skip this check. The others stay red unless a
        // brightness effect applies: BLDCNT 0x01C0 with BLDY 16 blends over BG0 but turns black
        // over a sprite. The expectation of pure white or black holds because the brightness cases
        // use BLDY 16.
        if (k.bldcnt & 0x10 || k.semi) {
            // Over another sprite there is nothing to blend with.
            const bool bright = (k.bldcnt & 0xC0) >= 0x80 && k.bldy && !k.window_blocks_effects;
            const std::uint16_t over =
                bright ? ((k.bldcnt & 0xC0) == 0x80 ? 0x7FFF : 0x0000) : kRed;
            EXPECT_EQ(hex4(m.px(18, 0)), hex4(over)) << k.what << ": sprite over a sprite";
        }
    }
}

// What lies directly below a semi-transparent sprite decides the blend: a BG
// between it and a farther sprite, or a nearer sprite over that BG.
TEST(SpriteEffects, TheLayerDirectlyBelowDecidesTheBlend) {
    struct Case {
        const char* what;
        std::uint16_t prio_near, prio_far;
        std::uint16_t expect;
    };
    // BG0 has priority 0. A far sprite of priority 1 lies behind BG0, so BG0 comes next and
    // blends. At priority 0 the far sprite is in front of BG0, and BLDCNT 0x0100 does not name
    // sprites as a second target, so the near one stays red.
    const Case cases[] = {
        {"BG between the semi-transparent sprite and a farther one", 0, 1, 0x4010},
        {"another sprite directly below", 0, 0, kRed},
    };
    for (const Case& k : cases) {
        ObjMachine m;
        m.bg_solid(0, kBlue, 0);
        m.paint(0, 8, 8, true, true, [](int, int) { return kRed; });
        m.paint(2, 8, 8, true, true, [](int, int) { return 0xE0; });
        m.obj(10, 0x2000 | 0x0400, 0, static_cast<std::uint16_t>(0 | (k.prio_near << 10)));
        m.obj(20, 0x2000, 0, static_cast<std::uint16_t>(2 | (k.prio_far << 10)));
        m.reg(0x50, 0x0100);
        m.reg(0x52, 0x0808);
        m.compose(0x1140, 0, 0);
        EXPECT_EQ(hex4(m.px(3, 0)), hex4(k.expect)) << k.what;
    }
}

} // namespace
