// Compositor rules on small hand-made register and memory images: forced blank,
// backdrop effects, windows, insertion, layer flags, priorities and affine starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gba/ppu/compose.hpp"
#include "gba/ppu/render/layers.hpp"

namespace {

using namespace gba;

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// Gives each test its own registers, memories and picture. Everything starts at zero except the
// frame, whose 0xAB fill reads back as 171 and marks pixels that were not written.
struct Machine {
    std::vector<std::uint8_t> io = std::vector<std::uint8_t>(1024, 0);
    std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(0x18000, 0);
    std::vector<std::uint8_t> oam = std::vector<std::uint8_t>(1024, 0);
    std::vector<std::uint8_t> pal = std::vector<std::uint8_t>(1024, 0);
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(240 * 160 * 3, 0xAB);

    // Stores the low byte first: 0x1C00 at offset 0x08 puts 0x00 in io[8] and 0x1C in io[9]. The
    // offset is not checked and must stay below 1023.
    void reg(std::uint32_t off, std::uint16_t v) {
        io[off] = static_cast<std::uint8_t>(v);
        io[off + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // The low half goes to the lower address, so a write at 0x28 fills 0x28 to 0x2B and replaces
    // the whole reference point at once.
    void reg32(std::uint32_t off, std::uint32_t v) {
        reg(off, static_cast<std::uint16_t>(v));
        reg(off + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // Colours take two bytes, so the index is doubled: index 0x51 lands at bytes 0xA2 and 0xA3.
    void color(std::uint32_t index, std::uint16_t c) {
        pal[index * 2] = static_cast<std::uint8_t>(c);
        pal[index * 2 + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    void vram16(std::uint32_t off, std::uint16_t v) {
        vram[off] = static_cast<std::uint8_t>(v);
        vram[off + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // DISPCNT is passed as an argument of its own and is not stored in io, so a test can compose
    // the same memories again under another display control value.
    void compose(std::uint32_t line, std::uint16_t dispcnt) {
        ppu_compose_line(frame.data(), line, dispcnt, io.data(), vram.data(), oam.data(),
                         pal.data());
    }
    std::array<std::uint8_t, 3> px(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &frame[(y * 240 + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// Goes through ppu_expand5, so comparisons made with it check which colour was chosen, not how
// five bits are widened to eight.
std::array<std::uint8_t, 3> rgb_of(std::uint16_t c) {
    return {ppu_expand5(c & 31), ppu_expand5((c >> 5) & 31), ppu_expand5((c >> 10) & 31)};
}

std::string str(const std::array<std::uint8_t, 3>& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%u,%u,%u)", p[0], p[1], p[2]);
    return buf;
}

TEST(ComposeLine, ForcedBlankIsWhiteWhateverTheRegisters) {
    Machine m;
    // The patterns put arbitrary windows, effects and colours in the way; none of them may show
    // through the blank.
    for (std::size_t i = 0; i < m.io.size(); ++i)
        m.io[i] = static_cast<std::uint8_t>(i * 37 + 5);
    for (std::size_t i = 0; i < m.pal.size(); ++i)
        m.pal[i] = static_cast<std::uint8_t>(i * 13);
    m.compose(7, 0x0080);
    for (std::uint32_t x = 0; x < 240; ++x)
        ASSERT_EQ(str(m.px(x, 7)), "(255,255,255)") << "x " << x;
    EXPECT_EQ(str(m.px(0, 6)), "(171,171,171)") << "line 6 must stay untouched";
    EXPECT_EQ(str(m.px(0, 8)), "(171,171,171)") << "line 8 must stay untouched";
}

TEST(ComposeLine, LinesPastTheScreenWriteNothing) {
    Machine m;
    std::vector<std::uint8_t> small(240 * 160 * 3, 0xAB);
    // Forced blank would paint a valid line white, so an unchanged buffer shows that the line was
    // refused. 160 is the first line past the picture, 227 the last of the vertical blank, and
    // 0xFFFFFFFF is what a line of -1 becomes when made unsigned.
    for (std::uint32_t line : {160u, 161u, 227u, 0xFFFFFFFFu}) {
        ppu_compose_line(small.data(), line, 0x0080, m.io.data(), m.vram.data(), m.oam.data(),
                         m.pal.data());
    }
    EXPECT_EQ(small, std::vector<std::uint8_t>(240 * 160 * 3, 0xAB));
}

TEST(ComposeLine, BackdropAndItsEffects) {
    struct Case {
        const char* what;
        std::uint16_t bldcnt, bldy, dispcnt;
        std::uint16_t expect;
    };
    // In BLDCNT, bits 6-7 choose the effect (2 brightens, 3 darkens) and bit 5 makes the backdrop
    // a first target. 0x00A0 therefore brightens it and 0x00E0 darkens it, while 0x0080 asks for
    // brightening with no target and leaves 0x1234 alone.
    const Case cases[] = {
        {"plain backdrop", 0x0000, 0, 0x0000, 0x1234},
        {"mode 0 shows the BG0 tile", 0x0000, 0, 0x0F00, 0x001F},
        {"brighten 16 gives white", 0x00A0, 16, 0x0000, 0x7FFF},
        {"darken 16 gives black", 0x00E0, 16, 0x0000, 0x0000},
        {"BLDY 31 clamps to 16", 0x00E0, 31, 0x0000, 0x0000},
        {"brighten without the backdrop bit", 0x0080, 16, 0x0000, 0x1234},
        {"mode 6 has no background", 0x0000, 0, 0x0F06, 0x1234},
        {"mode 7 has no background", 0x0000, 0, 0x0F07, 0x1234},
    };
    for (const Case& c : cases) {
        Machine m;
        m.color(0, 0x1234);
        m.color(1, 0x001F);
        // A solid BG tile everywhere: in modes 6/7 it must not show.
        for (std::uint32_t i = 0; i < 32; ++i)
            m.vram[32 + i] = 0x11;
        // Fills one whole 32 x 32 map with tile 1, so whichever x is sampled falls on a solid tile
        // and a backdrop colour can only mean that the background was not drawn.
        for (std::uint32_t i = 0; i < 0x800; i += 2)
            m.vram16(0xE000 + i, 1);
        // Screen block 0x1C is 28 * 0x800 = 0xE000, where the map was just written; the character
        // base stays 0, so tile 1 is at byte 32.
        m.reg(0x08, 0x1C00);
        m.reg(0x50, c.bldcnt);
        m.reg(0x54, c.bldy);
        m.compose(3, c.dispcnt);
        for (std::uint32_t x : {0u, 120u, 239u})
            EXPECT_EQ(str(m.px(x, 3)), str(rgb_of(c.expect))) << c.what << " at x " << x;
    }
}

// Each case sets only WIN0 and picks out columns on both sides of an edge, since an error of one
// column or line shows there first.
TEST(WindowControl, RangesWrapAndClamp) {
    struct Case {
        const char* what;
        std::uint16_t winh, winv;
        std::int32_t line;
        std::vector<std::uint32_t> inside, outside;
    };
    const Case cases[] = {
        {"plain", (10 << 8) | 20, 160, 0, {10, 19}, {9, 20}},
        {"left > right wraps", (200 << 8) | 100, 160, 0, {0, 99, 200, 239}, {100, 199}},
        {"left = right is empty", (50 << 8) | 50, 160, 0, {}, {49, 50, 51}},
        {"right past the line", (230 << 8) | 255, 160, 0, {230, 239}, {229}},
        {"both edges past the line", (245 << 8) | 250, 160, 0, {}, {0, 239}},
        {"wrap with right past the line", (250 << 8) | 245, 160, 0, {0, 239}, {}},
        {"top > bottom: line 49", 120, (100 << 8) | 50, 49, {0}, {}},
        {"top > bottom: line 50", 120, (100 << 8) | 50, 50, {}, {0}},
        {"top > bottom: line 99", 120, (100 << 8) | 50, 99, {}, {0}},
        {"top > bottom: line 100", 120, (100 << 8) | 50, 100, {0}, {}},
        {"top > bottom: line 159", 120, (100 << 8) | 50, 159, {0}, {}},
        {"top = bottom is empty", 120, (30 << 8) | 30, 30, {}, {0}},
        {"bottom past the frame", 120, (150 << 8) | 200, 159, {0}, {}},
        {"bottom past the frame, above top", 120, (150 << 8) | 200, 149, {}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> io(1024, 0);
        io[0x40] = static_cast<std::uint8_t>(c.winh);
        io[0x41] = static_cast<std::uint8_t>(c.winh >> 8);
        io[0x44] = static_cast<std::uint8_t>(c.winv);
        io[0x45] = static_cast<std::uint8_t>(c.winv >> 8);
        io[0x48] = 0x01; // inside: BG0
        io[0x4A] = 0x02; // outside: BG1
        // 0x2000 enables WIN0 alone, so no sprite window mask is needed and the answer is either
        // the WIN0 control or the outside one.
        const WindowState w = ppu_window_state(io.data(), 0x2000, c.line, nullptr, 240);
        for (std::uint32_t x : c.inside)
            EXPECT_EQ(ppu_window_control(w, x), 0x01) << c.what << ": x " << x << " inside";
        for (std::uint32_t x : c.outside)
            EXPECT_EQ(ppu_window_control(w, x), 0x02) << c.what << ": x " << x << " outside";
    }
}

// The regions overlap on purpose: x 60 lies in WIN0 and WIN1, x 120 in WIN1 and the sprite mask, x
// 160 in the mask alone and x 210 in none of them.
TEST(WindowControl, Win0BeatsWin1BeatsObjWindowBeatsOutside) {
    std::vector<std::uint8_t> io(1024, 0);
    auto reg = [&](std::uint32_t off, std::uint16_t v) {
        io[off] = static_cast<std::uint8_t>(v);
        io[off + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    reg(0x40, (0 << 8) | 100);  // WIN0 x 0..99
    reg(0x42, (50 << 8) | 150); // WIN1 x 50..149
    reg(0x44, 160);             // all lines
    reg(0x46, 160);
    reg(0x48, 0x0A01); // WIN0: BG0; WIN1: BG1 + BG3
    reg(0x4A, 0x3F04); // outside: BG2; OBJ window: all
    std::uint8_t mask[240] = {};
    for (std::uint32_t x = 120; x < 200; ++x)
        mask[x] = 1;
    struct Case {
        std::uint16_t dispcnt;
        std::uint32_t x;
        std::uint8_t expect;
    };
    // DISPCNT bits 13, 14 and 15 enable WIN0, WIN1 and the sprite window. With 0xE000, x 60 takes
    // 0x01 from WIN0; without bit 13 the same x falls to WIN1 and 0x0A, and with bit 15 alone to
    // the outside control 0x04. With no window enabled the outside control is not used either, and
    // the result is 0x3F: every layer and the effects.
    const Case cases[] = {
        {0xE000, 60, 0x01}, {0xE000, 120, 0x0A}, {0xE000, 160, 0x3F}, {0xE000, 210, 0x04},
        {0xC000, 60, 0x0A}, {0x8000, 60, 0x04},  {0x8000, 130, 0x3F}, {0x2000, 130, 0x04},
        {0x0000, 60, 0x3F}, {0x0000, 210, 0x3F},
    };
    for (const Case& c : cases) {
        // The mask is handed over only when bit 15 is set, so x 130 under 0x2000 gets the outside
        // control although mask[130] is 1.
        const WindowState w =
            ppu_window_state(io.data(), c.dispcnt, 10, (c.dispcnt & 0x8000) ? mask : nullptr, 240);
        EXPECT_EQ(hex(ppu_window_control(w, c.x)), hex(c.expect))
            << "DISPCNT " << hex(c.dispcnt) << " x " << c.x;
    }
}

TEST(WindowControl, OnlyTheFirstTargetIsWindowGated) {
    struct Case {
        unsigned layer;
        std::uint16_t bldcnt;
        std::uint8_t control;
        LayerFlags expect;
    };
    // Bits 0-5 of BLDCNT name first targets and bits 8-13 second targets; bit 5 of the window
    // control allows effects. BG0 with 0x0101 is both under 0x3F, but under 0x1F loses only the
    // first-target flag. Layer 5 is the backdrop.
    const Case cases[] = {
        {0, 0x0101, 0x3F, {1, 1}}, {0, 0x0101, 0x1F, {0, 1}}, {3, 0x0808, 0x20, {1, 1}},
        {3, 0x0007, 0x3F, {0, 0}}, {5, 0x2020, 0x3F, {1, 1}}, {5, 0x2020, 0x00, {0, 1}},
        {5, 0x001F, 0x3F, {0, 0}},
    };
    for (const Case& c : cases) {
        const LayerFlags f = ppu_bg_flags(c.bldcnt, c.layer, c.control);
        EXPECT_EQ(f.first_target, c.expect.first_target)
            << "layer " << c.layer << " BLDCNT " << hex(c.bldcnt) << " control " << +c.control;
        EXPECT_EQ(f.second_target, c.expect.second_target)
            << "layer " << c.layer << " BLDCNT " << hex(c.bldcnt) << " control " << +c.control;
    }
    struct ObjCase {
        bool semi;
        std::uint16_t bldcnt;
        std::uint8_t control;
        LayerFlags expect;
    };
    // A semi-transparent sprite is a first target even when BLDCNT is 0, while an ordinary one
    // needs bit 4. The window still rules both: with effects off, the last case keeps just the
    // second-target flag from bit 12.
    const ObjCase obj_cases[] = {
        {true, 0x0000, 0x3F, {1, 0}},
        {false, 0x0010, 0x3F, {1, 0}},
        {false, 0x1000, 0x3F, {0, 1}},
        {true, 0x1010, 0x1F, {0, 1}},
    };
    for (const ObjCase& c : obj_cases) {
        const LayerFlags f = ppu_obj_flags(c.bldcnt, c.semi, c.control);
        EXPECT_EQ(f.first_target, c.expect.first_target)
            << "semi " << c.semi << " BLDCNT " << hex(c.bldcnt) << " control " << +c.control;
        EXPECT_EQ(f.second_target, c.expect.second_target)
            << "semi " << c.semi << " BLDCNT " << hex(c.bldcnt) << " control " << +c.control;
    }
}

// A smaller key is nearer the viewer. Only a strictly smaller key takes a place, so among equal
// keys the pixel inserted first stays in front, and the order of insertion settles ties.
TEST(Insertion, KeepsTheTwoSmallestKeysStrictly) {
    auto pixel = [](std::int32_t key, std::uint8_t layer) {
        return ppu_make_pixel(0, key, layer, LayerFlags{0, 0});
    };
    // The backdrop starts on top with nothing below it. The first insert pushes it down and the
    // second pushes it out, leaving 386 over 387.
    LayerPixel top = pixel(kPpuKeyBackdrop, kPpuLayerBackdrop);
    LayerPixel below = kPpuEmptyPixel;
    ppu_insert(top, below, pixel(387, 3));
    ppu_insert(top, below, pixel(386, 2));
    ppu_insert(top, below, pixel(387, 1)); // equal to below: dropped
    ppu_insert(top, below, pixel(500, 0)); // larger than both: dropped
    EXPECT_EQ(top.key, 386);
    EXPECT_EQ(top.layer, 2);
    EXPECT_EQ(below.key, 387);
    EXPECT_EQ(below.layer, 3);
    // A tie with the top fails there but is still compared with below, where 386 beats 387; layer
    // 3 drops out for good.
    ppu_insert(top, below, pixel(386, 1)); // equal to top: not in front, but below
    EXPECT_EQ(top.layer, 2);
    EXPECT_EQ(below.layer, 1);
    ppu_insert(top, below, pixel(256, 4));
    EXPECT_EQ(top.key, 256);
    EXPECT_EQ(below.key, 386) << "the old top moves below";
}

// BG0-BG3 each draw one solid 8 x 8 tile at the line's left edge; priorities
// decide which shows.
TEST(ComposeLine, BackgroundPriorityAndTies) {
    struct Case {
        const char* what;
        std::uint16_t prio[4];
        std::uint16_t enabled;
        unsigned expect_bg; // 4 = backdrop
    };
    // Priority decides first and the background number only breaks ties: with {3, 1, 1, 2} BG1 and
    // BG2 share the best value and BG1 wins, while with {3, 2, 1, 0} BG3 is in front of all
    // others.
    const Case cases[] = {
        {"all priority 0: BG0 in front", {0, 0, 0, 0}, 0xF, 0},
        {"BG1 and BG2 tie: BG1 in front", {3, 1, 1, 2}, 0xF, 1},
        {"lower priority value wins over a lower number", {3, 2, 1, 0}, 0xF, 3},
        {"disabled BG never shows", {0, 0, 0, 0}, 0xE, 1},
        {"nothing enabled", {0, 0, 0, 0}, 0x0, 4},
    };
    const std::uint16_t colors[5] = {0x001F, 0x03E0, 0x7C00, 0x03FF, 0x4210};
    for (const Case& c : cases) {
        Machine m;
        m.color(0, colors[4]);
        for (unsigned bg = 0; bg < 4; ++bg) {
            m.color(bg + 1, colors[bg]);
            const std::uint32_t tile = bg + 1;
            // Both nibbles of a byte get the index bg + 1: BG2 is filled with 0x33, so tile 3 is
            // solid in palette entry 3.
            for (std::uint32_t i = 0; i < 32; ++i)
                m.vram[tile * 32 + i] = static_cast<std::uint8_t>((bg + 1) * 0x11);
            // Blocks 28 to 31 give each background a map of its own, from 0xE000 to 0xF800. Only
            // the first entry is set; the rest point at the empty tile 0, which is why x 8 must
            // show the backdrop.
            const std::uint32_t block = 28 + bg;
            m.vram16(block * 0x800, static_cast<std::uint16_t>(tile));
            m.reg(0x08 + 2 * bg, static_cast<std::uint16_t>((block << 8) | c.prio[bg]));
        }
        // The enable bits move to DISPCNT bits 8-11 and the mode bits stay 0, the mode in which
        // all four are text backgrounds.
        m.compose(0, static_cast<std::uint16_t>(c.enabled << 8));
        EXPECT_EQ(str(m.px(0, 0)), str(rgb_of(colors[c.expect_bg]))) << c.what;
        EXPECT_EQ(str(m.px(8, 0)), str(rgb_of(colors[4]))) << c.what << ": x 8 is backdrop";
    }
}

// Mode 1 BG2 (affine, 128 x 128, wrap off) with a 1-pixel red column at texture
// x 0: the line starts at BG2X + line * PB.
struct AffineColumn : Machine {
    // Affine tiles have one byte per pixel and 64 bytes per tile, so tile 1 starts 64 bytes past
    // character base 0x4000 and its rows are 8 bytes apart. The map has one byte per entry and 16
    // entries per row, so every 16th byte is column 0. PA and PD at 0x100 are 1.0, which keeps
    // texels and pixels the same size.
    AffineColumn() {
        color(0, 0x0000);
        color(1, 0x001F);
        for (std::uint32_t row = 0; row < 8; ++row)
            vram[0x4000 + 64 + row * 8] = 1; // tile 1: column 0 red
        for (std::uint32_t row = 0; row < 16; ++row)
            vram[0x8000 + row * 16] = 1; // map column 0: tile 1
        reg(0x0C, 0x1004);               // screen block 16, char base 1
        reg(0x20, 0x100);
        reg(0x26, 0x100);
    }
    // Composes the line in mode 1 with only BG2 on and returns the first x with full red, or -1
    // when the column is off the line. The map is 128 texels high and does not wrap, so lines from
    // 128 on would find nothing while BG2Y is 0.
    int red_x(std::uint32_t line) {
        compose(line, 0x0401);
        for (std::uint32_t x = 0; x < 240; ++x)
            if (px(x, line)[0] == 255)
                return static_cast<int>(x);
        return -1;
    }
};

TEST(AffineBackground, LineStartIsReferencePlusLineTimesPb) {
    AffineColumn m;
    m.reg(0x22, 0xFF00); // PB = -1.0: each line starts one texel left
    m.reg32(0x28, 0);
    EXPECT_EQ(m.red_x(0), 0);
    EXPECT_EQ(m.red_x(10), 10) << "line 10 starts at X = -10";
    m.reg32(0x28, static_cast<std::uint32_t>(-20 * 256) & 0x0FFFFFFF); // BG2X = -20.0
    EXPECT_EQ(m.red_x(11), 31) << "after the write line 11 starts at -20 - 11";
    // Taking the sign from bit 31 would make this negative and bring the column into view; bit 27
    // is the sign, so it reads as +5.0.
    m.reg32(0x28, 0xF0000000u | (5 * 256)); // bits 28-31 ignored
    m.reg(0x22, 0);
    EXPECT_EQ(m.red_x(11), -1) << "BG2X = +5.0 puts the column off the left edge";
    m.reg32(0x28, 0x0FFFFB00u); // -5.0
    EXPECT_EQ(m.red_x(11), 5);
}

TEST(BitmapBackground, RespectsTheWindowsBg2Bit) {
    Machine m;
    m.color(0, 0x4210);
    for (std::uint32_t i = 0; i < 240 * 2; i += 2)
        m.vram16(i, 0x001F);
    m.reg(0x20, 0x100);
    m.reg(0x26, 0x100);
    m.reg(0x40, 100); // WIN0 x 0..99
    m.reg(0x44, 160);
    m.reg(0x48, 0x0004);
    m.reg(0x4A, 0x0000);
    // 0x2403 is mode 3 with BG2 and WIN0. Bit 2 is set in the inside control and clear in the
    // outside one, so the bitmap must stop between x 99 and x 100.
    m.compose(0, 0x2403);
    EXPECT_EQ(str(m.px(99, 0)), str(rgb_of(0x001F))) << "inside WIN0";
    EXPECT_EQ(str(m.px(100, 0)), str(rgb_of(0x4210))) << "outside WIN0: backdrop";
}

TEST(TextBackground, SixteenColourIndexZeroIsTransparentInEveryBank) {
    Machine m;
    m.color(0, 0x4210);
    m.color(0x50, 0x001F); // bank 5, index 0 would be this if it were drawn
    m.color(0x51, 0x03E0);
    // The low nibble is the left pixel, so 0x10 puts index 0 at x 0 and index 1 at x 1.
    m.vram[32] = 0x10; // tile 1 row 0: pixel 0 index 0, pixel 1 index 1
    // The top four bits of the map entry choose bank 5 and the low ones tile 1: index 1 becomes
    // palette entry 0x51, while index 0 must let entry 0 through and not entry 0x50.
    m.vram16(0xE000, 0x5001);
    m.reg(0x08, 0x1C00);
    m.compose(0, 0x0100);
    EXPECT_EQ(str(m.px(0, 0)), str(rgb_of(0x4210)));
    EXPECT_EQ(str(m.px(1, 0)), str(rgb_of(0x03E0)));
}

} // namespace

namespace {

TEST(ComposeLine, Win0OverTheWholeLineWithWinin1ShowsOnlyBg0AndBackdrop) {
    Machine m;
    m.color(0, 0x4210);
    m.color(1, 0x001F);
    m.color(2, 0x03E0);
    for (std::uint32_t i = 0; i < 32; ++i) {
        m.vram[32 + i] = 0x11; // tile 1: index 1
        m.vram[64 + i] = 0x22; // tile 2: index 2
    }
    m.vram16(0xE000, 1);     // BG0: tile 1 at x 0..7
    m.vram16(0xE800, 2);     // BG1: tile 2 at x 0..7 ...
    m.vram16(0xE800 + 2, 2); // ... and x 8..15
    // With BG1 in front at x 0, BG0 can appear there only if the window removes BG1 before
    // priorities are compared.
    m.reg(0x08, 0x1C01);     // BG0 behind BG1 by priority
    m.reg(0x0A, 0x1D00);
    m.reg(0x40, 240);
    m.reg(0x44, 160);
    // Only bit 0 is set, so BG1 and the effects are both off inside the window. BLDCNT also names
    // the backdrop through bit 5, yet x 8 must keep its plain colour.
    m.reg(0x48, 0x0001);
    m.reg(0x50, 0x00A3); // brighten BG0, BG1: not inside the window
    m.reg(0x54, 16);
    m.compose(0, 0x2300);
    EXPECT_EQ(str(m.px(0, 0)), str(rgb_of(0x001F))) << "BG0 through the hidden BG1, no effect";
    EXPECT_EQ(str(m.px(8, 0)), str(rgb_of(0x4210))) << "BG1 hidden: backdrop";
}

} // namespace

namespace {

// Guest registers and memories are outside input: any content must stay inside
// the arrays (the sanitizer build checks every read) and write only its line.
TEST(ComposeLine, AnyRegistersAndMemoriesStayInBounds) {
    // The fixed seed gives the same rounds on every run, so a reported round number can be
    // reproduced.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps, so they are shifted
        // away.
        return state >> 8;
    };
    Machine m;
    for (auto& b : m.vram)
        b = static_cast<std::uint8_t>(next());
    for (auto& b : m.pal)
        b = static_cast<std::uint8_t>(next());
    std::vector<std::uint8_t> frame(240 * 160 * 3);
    for (int round = 0; round < 4000; ++round) {
        for (std::uint32_t i = 0; i < 0x60; ++i)
            m.io[i] = static_cast<std::uint8_t>(next());
        // The remainder is taken first and then made even, so the offset is at most 0x17FFE and
        // both bytes fit in the 0x18000 of video memory. The written entries stay for later
        // rounds.
        if (round % 3 == 0) // saturated tile numbers and the furthest bases
            m.vram16(next() % 0x17FFF & ~1u, 0xFFFF);
        // Forced blank is masked out because it would paint the line white whatever the other
        // registers hold.
        const auto dispcnt = static_cast<std::uint16_t>(next() & ~0x0080u);
        const std::uint32_t line = next() % 160;
        std::fill(frame.begin(), frame.end(), 0x5A);
        ppu_compose_line(frame.data(), line, dispcnt, m.io.data(), m.vram.data(), m.oam.data(),
                         m.pal.data());
        for (std::uint32_t y : {line == 0 ? 1u : line - 1, line == 159 ? 158u : line + 1})
            ASSERT_EQ(frame[y * 720], 0x5A)
                << "round " << round << ": line " << line << " wrote into line " << y;
    }
}

} // namespace
