// The sprite pass on whole frames: placement and wrap, flips, affine boxes,
// 1D and 2D tile mapping, the end of VRAM, priorities, the bitmap-mode tile rule
// and arbitrary OAM contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "gba/ppu/render/obj_remap.hpp"
#include "gba/ppu/render/objects.hpp"
#include "obj_fixture.hpp"

namespace {

using halvane::test::hex4;
using halvane::test::kObjBackdrop;
using halvane::test::ObjMachine;

// Colour indices that differ for neighbouring and mirrored texels.
int code8(int c, int r) {
    // The range is 1..251, so no painted texel is colour index 0, which is transparent for
    // sprites. One step right adds 7 and one step down adds 67, modulo 251: texel (0, 0) is 1, (1,
    // 0) is 8 and (0, 1) is 68.
    return 1 + (c * 7 + r * 67) % 251;
}
// The first term numbers the 8x8 tile and the last varies inside it, so a wrong tile and a shift
// within a tile both show. For 16x16 the values are 1..12, for example 11 at (8, 8). A wider
// picture would pass 15, which a 4-bit texel can't hold, so 4bpp cases must stay at 16x16.
int code4(int c, int r) {
    return 1 + ((c / 8) + 2 * (r / 8)) * 3 + (c + r) % 3;
}

// Plain C++ division truncates toward zero, which would fold -1 / 2 onto texel 0. This gives -1,
// so positions before the picture stay negative and are rejected. The divisor b must be positive.
int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Where a case expects its sprite's texels: screen (x, y) lies at (dx, dy) =
// (x - x0, y - y0) in the box; texel c = cx + (xx dx + xy dy) / zoom and
// r = cy + (yx dx + yy dy) / zoom (rounded down); only the first `rows` rows
// are visible (0: all).
struct Expect {
    // The origin may be negative: y 200 becomes -56 (200 - 256) and x 500 becomes -12 (500 - 512).
    // The box can be larger than the picture, as double-size sprites show.
    int x0, y0, box_w, box_h;
    int xx, xy, yx, yy;
    int cx, cy, zoom, rows;
};

// Here w and h are the picture size in texels, not the box size. Bit 6 of dispcnt selects 1D
// mapping and also decides how the test lays out the tiles.
struct GeometryCase {
    const char* what;
    std::uint16_t a0, a1, a2;
    std::uint16_t dispcnt;
    int w, h;
    std::int16_t params[4]; // PA, PB, PC, PD of the sprite's group (affine cases)
    Expect expect;
};

// This bit belongs to attribute 0. kVflip has the same value but belongs to attribute 1, so the
// two must not be swapped.
constexpr std::uint16_t k8bpp = 0x2000;
constexpr std::uint16_t kAffine = 0x0100;
constexpr std::uint16_t kDouble = 0x0200;
// The size field is attribute 1 bits 14 and 15. With the square shape (attribute 0 bits 14 and 15
// clear), 0 means 8x8 and 1 to 3 mean the sizes named here.
constexpr std::uint16_t kSquare16 = 1 << 14;
constexpr std::uint16_t kSquare32 = 2 << 14;
constexpr std::uint16_t kSquare64 = 3 << 14;
constexpr std::uint16_t kHflip = 0x1000;
constexpr std::uint16_t kVflip = 0x2000;
// Affine parameters are signed with 8 fraction bits, so 256 moves one texel per pixel and 128
// moves half a texel, which doubles the picture.
constexpr std::int16_t kOne = 256;

bool inside(int v, int n) {
    return v >= 0 && v < n;
}

// Independent model of the sprite pass: it answers whether a screen pixel shows a texel, and which
// one. The values of c and r count only when it returns true, since the last test may fail after
// they are set.
bool expected_texel(const GeometryCase& g, int x, int y, int& c, int& r) {
    const Expect& e = g.expect;
    const int dx = x - e.x0;
    const int dy = y - e.y0;
    if (!inside(dx, e.box_w) || !inside(dy, e.box_h))
        return false;
    // In the PA -1 case cx is 16, because the matrix turns about the centre: -(0 - 8) + 8 = 16. So
    // dx 0 gives column 16, which is outside, dx 1 gives 15, and dx 15 gives 1; column 0 is never
    // reached.
    c = e.cx + floor_div(e.xx * dx + e.xy * dy, e.zoom);
    r = e.cy + floor_div(e.yx * dx + e.yy * dy, e.zoom);
    // A nonzero row limit models a picture that runs off the end of VRAM: its later rows must read
    // as transparent and leave the backdrop.
    return inside(c, g.w) && inside(r, e.rows ? e.rows : g.h);
}

// clang-format off
const GeometryCase kGeometry[] = {
    {"16x16 8bpp, 1D", 30 | k8bpp, 20 | kSquare16, 0, 0x1040, 16, 16, {},
     {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"16x16 8bpp, 2D", 30 | k8bpp, 20 | kSquare16, 0, 0x1000, 16, 16, {},
     {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"horizontal flip", 30 | k8bpp, 20 | kSquare16 | kHflip, 0, 0x1040, 16, 16, {},
     {20, 30, 16, 16, -1, 0, 0, 1, 15, 0, 1, 0}},
    {"vertical flip", 30 | k8bpp, 20 | kSquare16 | kVflip, 0, 0x1040, 16, 16, {},
     {20, 30, 16, 16, 1, 0, 0, -1, 0, 15, 1, 0}},
    {"both flips", 30 | k8bpp, 20 | kSquare16 | kHflip | kVflip, 0, 0x1040, 16, 16, {},
     {20, 30, 16, 16, -1, 0, 0, -1, 15, 15, 1, 0}},
    {"64x64 at y 200 shows rows 56..63 on lines 0..7", 200 | k8bpp, 10 | kSquare64, 0, 0x1040,
     64, 64, {}, {10, -56, 64, 64, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"16 wide at x 500 shows columns 12..15 at x 0..3", 40 | k8bpp, 500 | kSquare16, 0, 0x1040,
     16, 16, {}, {-12, 40, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"x 232 is cut at the right edge, not wrapped", 40 | k8bpp, 232 | kSquare16, 0, 0x1040,
     16, 16, {}, {232, 40, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"y 150 is cut at the bottom", 150 | k8bpp, kSquare16, 0, 0x1040, 16, 16, {},
     {0, 150, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"affine identity equals the regular sprite", 30 | k8bpp | kAffine, 20 | kSquare16, 0,
     0x1040, 16, 16, {kOne, 0, 0, kOne}, {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"double-size 32x32 identity: picture in the centre of a 64x64 box",
     30 | k8bpp | kAffine | kDouble, 20 | kSquare32, 0, 0x1040, 32, 32, {kOne, 0, 0, kOne},
     {20, 30, 64, 64, 1, 0, 0, 1, -16, -16, 1, 0}},
    {"double size at half steps magnifies into the whole box", 30 | k8bpp | kAffine | kDouble,
     20 | kSquare16, 0, 0x1040, 16, 16, {128, 0, 0, 128},
     {20, 30, 32, 32, 1, 0, 0, 1, 0, 0, 2, 0}},
    {"PB and PC transpose the picture", 30 | k8bpp | kAffine, 20 | kSquare16, 0, 0x1040,
     16, 16, {0, kOne, kOne, 0}, {20, 30, 16, 16, 0, 1, 1, 0, 0, 0, 1, 0}},
    {"PA -1 mirrors about the centre, losing column 0", 30 | k8bpp | kAffine, 20 | kSquare16,
     0, 0x1040, 16, 16, {-kOne, 0, 0, kOne}, {20, 30, 16, 16, -1, 0, 0, 1, 16, 0, 1, 0}},
    // Group 24 sets attribute-1 bits 12 and 13, the flip bits of regular sprites.
    {"affine sprites ignore the flip bits", 30 | k8bpp | kAffine, 20 | kSquare16 | (24 << 9),
     0, 0x1040, 16, 16, {kOne, 0, 0, kOne}, {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"affine 64x64 at y 200 shows rows 56..63 on lines 0..7", 200 | k8bpp | kAffine,
     10 | kSquare64, 0, 0x1040, 64, 64, {kOne, 0, 0, kOne},
     {10, -56, 64, 64, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"affine box at x 500 is cut at the left edge", 40 | k8bpp | kAffine | kDouble,
     500 | kSquare16, 0, 0x1040, 16, 16, {kOne, 0, 0, kOne},
     {-12, 40, 32, 32, 1, 0, 0, 1, -8, -8, 1, 0}},
    {"16x16 4bpp bank 2, 1D", 30, 20 | kSquare16, 2 << 12, 0x1040, 16, 16, {},
     {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"16x16 4bpp bank 2, 2D", 30, 20 | kSquare16, 2 << 12, 0x1000, 16, 16, {},
     {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"8bpp tile 1023: rows 4..7 lie past VRAM", 30 | k8bpp, 20, 1023, 0x1040, 8, 8, {},
     {20, 30, 8, 8, 1, 0, 0, 1, 0, 0, 1, 4}},
    {"8bpp tile 1020, 1D: the second tile row lies past VRAM", 30 | k8bpp, 20 | kSquare16,
     1020, 0x1040, 16, 16, {}, {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 8}},
    {"4bpp tile 1000, 2D: the second tile row lies past VRAM", 30, 20 | kSquare16, 1000,
     0x1000, 16, 16, {}, {20, 30, 16, 16, 1, 0, 0, 1, 0, 0, 1, 8}},
};
// clang-format on

TEST(SpriteGeometry, EveryPixelShowsTheExpectedTexel) {
    for (const GeometryCase& g : kGeometry) {
        // A new machine for each case keeps tiles, OAM and registers of one case from reaching the
        // next.
        ObjMachine m;
        const bool c256 = g.a0 & k8bpp;
        const bool one_d = g.dispcnt & 0x40;
        // Tile numbers count 32-byte units even at 8bpp. Tile 1023 starts at 0x17FE0, which leaves
        // 32 bytes, or four 8bpp rows, before VRAM ends at 0x18000.
        const std::uint32_t tile = g.a2 & 0x3FF;
        const int bank = g.a2 >> 12;
        if (c256)
            m.paint(tile, g.w, g.h, true, one_d, code8);
        else
            m.paint(tile, g.w, g.h, false, one_d, code4);
        const std::uint32_t index = 37;
        m.obj(index, g.a0, g.a1, g.a2);
        // The matrix is chosen by this field, not by the OAM index. In a regular sprite the same
        // bits include the flips, so the parameters are written for affine cases alone.
        const std::uint32_t group = (g.a1 >> 9) & 31;
        if (g.a0 & kAffine)
            m.affine(group, g.params[0], g.params[1], g.params[2], g.params[3]);
        m.compose(g.dispcnt);
        // Mismatches are counted and just the first is described; otherwise one broken case could
        // print up to 38400 failures.
        int mismatches = 0;
        std::string first;
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 240; ++x) {
                int c = 0;
                int r = 0;
                std::uint16_t expect = kObjBackdrop;
                // The expected value is a place in the OBJ palette. At 4bpp the bank selects 16
                // entries, so code 11 in bank 2 becomes 43; at 8bpp the colour index is used
                // alone.
                if (expected_texel(g, x, y, c, r))
                    expect =
                        static_cast<std::uint16_t>(c256 ? code8(c, r) : bank * 16 + code4(c, r));
                const std::uint16_t got =
                    m.px(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                // The counter sits behind the comparison, so it grows on mismatches alone, and the
                // text is formatted while it is still zero.
                if (got != expect && mismatches++ == 0) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "(%d, %d): expected %s (texel %d, %d), got %s",
                                  x, y, hex4(expect).c_str(), c, r, hex4(got).c_str());
                    first = buf;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << g.what << ": first at " << first;
    }
}

// Each 32-byte unit of OBJ VRAM is one solid colour, so each quadrant of a 16x16
// sprite names the unit it was read from.
TEST(SpriteGeometry, TileUnitsOf1DAnd2DMapping) {
    struct Case {
        const char* what;
        bool c256;
        bool one_d;
        // In 2D mapping the next tile row is 32 units on, so 4 leads to 36; in 1D it follows
        // directly. An 8bpp tile takes two units, which makes the horizontal step 2 instead of 1.
        std::uint32_t units[4]; // top-left, top-right, bottom-left, bottom-right
    };
    const Case cases[] = {
        {"4bpp 1D", false, true, {4, 5, 6, 7}},
        {"4bpp 2D", false, false, {4, 5, 36, 37}},
        {"8bpp 1D", true, true, {4, 6, 8, 10}},
        {"8bpp 2D", true, false, {4, 6, 36, 38}},
    };
    for (const Case& k : cases) {
        ObjMachine m;
        for (std::uint32_t q = 0; q < 4; ++q) {
            // An 8bpp tile has to be filled over both of its units. At 4bpp the factor 0x11 puts
            // the index in both nibbles: quadrant 2 is filled with 0x33 and reads as colour 3.
            const std::uint32_t units = k.c256 ? 2 : 1;
            for (std::uint32_t b = 0; b < 32 * units; ++b)
                m.vram8(0x10000 + k.units[q] * 32 + b,
                        static_cast<std::uint8_t>(k.c256 ? 10 + q : (1 + q) * 0x11));
        }
        m.obj(0, 0 | (k.c256 ? k8bpp : 0), 0 | kSquare16, 4);
        m.compose(static_cast<std::uint16_t>(0x1000 | (k.one_d ? 0x40 : 0)), 0, 15);
        const std::uint32_t at[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
        for (std::uint32_t q = 0; q < 4; ++q) {
            const std::uint16_t expect = static_cast<std::uint16_t>(k.c256 ? 10 + q : 1 + q);
            // The offset of 3 reads a pixel inside each quadrant's tile rather than on its border.
            EXPECT_EQ(hex4(m.px(at[q][0] + 3, at[q][1] + 3)), hex4(expect))
                << k.what << ": quadrant " << q << " should come from unit " << k.units[q];
        }
    }
}

TEST(SpriteEntries, WhichEntriesAreDrawn) {
    // The bitmaps of display modes 3 to 5 use the lower half of OBJ tile memory, so tiles below
    // 512 are not drawn there. Tiles 511 and 512 pin that edge, and tile 100 in mode 2 shows that
    // the rule doesn't reach tiled modes.
    struct Case {
        const char* what;
        std::uint16_t a0, a2, dispcnt;
        bool shown;
    };
    const Case cases[] = {
        {"normal", 0x0000, 0, 0x1000, true},
        {"bit 9 without bit 8 disables", 0x0200, 0, 0x1000, false},
        {"bit 9 with bit 8 is double size", 0x0300, 0, 0x1000, true},
        {"shape 3 is not drawn", 0xC000, 0, 0x1000, false},
        {"mode 2 (OBJ window) is not drawn", 0x0800, 0, 0x1000, false},
        {"mode 3 is not drawn", 0x0C00, 0, 0x1000, false},
        {"OBJ layer off", 0x0000, 0, 0x0000, false},
        {"mode 3 display: tile 100 hidden", 0x0000, 100, 0x1003, false},
        {"mode 3 display: tile 511 hidden", 0x0000, 511, 0x1003, false},
        {"mode 3 display: tile 512 shown", 0x0000, 512, 0x1003, true},
        {"mode 3 display: tile 600 shown", 0x0000, 600, 0x1003, true},
        {"mode 5 display: tile 100 hidden", 0x0000, 100, 0x1005, false},
        {"mode 2 display: tile 100 shown", 0x0000, 100, 0x1002, true},
    };
    for (const Case& k : cases) {
        ObjMachine m;
        const std::uint32_t tile = k.a2;
        // The tile is painted even where the sprite should be hidden, so a backdrop pixel proves
        // the entry was skipped and not merely empty.
        m.paint(tile, 8, 8, false, true, [](int, int) { return 5; });
        // The position is combined with OR, which works because the cases leave the y bits of
        // attribute 0 clear.
        m.obj(3, k.a0 | 40, 0x0000 | 50, k.a2);
        // The double-size case is affine and takes its matrix from group 0, so that group must
        // hold the identity.
        m.affine(0, kOne, 0, 0, kOne);
        m.compose(k.dispcnt, 40, 60);
        const std::uint16_t expect = k.shown ? 5 : kObjBackdrop;
        // The double-size box puts the picture 4 pixels in.
        const std::uint32_t x = (k.a0 & 0x0300) == 0x0300 ? 54 : 50;
        const std::uint32_t y = (k.a0 & 0x0300) == 0x0300 ? 44 : 40;
        EXPECT_EQ(hex4(m.px(x, y)), hex4(expect)) << k.what;
    }
}

// Sprite A (OAM 5) covers x 0..7, sprite B (OAM 9) x 4..11, on a solid BG0.
TEST(SpritePriority, OamIndexAndPriorityKeys) {
    struct Case {
        const char* what;
        std::uint16_t prio_a, prio_b, prio_bg;
        std::uint16_t at2, at5, at10; // colours at x 2 (A only), 5 (both), 10 (B only)
    };
    // A and B equal the colour indices painted into the two tiles, so a pixel names the sprite it
    // came from. The BG colour differs from both.
    constexpr std::uint16_t A = 10, B = 20, BG = 0x7C00;
    const Case cases[] = {
        {"one priority: lower index in front, both in front of BG", 1, 1, 1, A, A, B},
        {"B's priority wins over A's lower index", 2, 1, 1, BG, B, B},
        {"BG of smaller priority value hides both", 1, 1, 0, BG, BG, BG},
        {"priority 3 sprites over a priority 3 BG", 3, 3, 3, A, A, B},
        {"A above BG, BG above B", 0, 2, 1, A, A, BG},
    };
    for (const Case& k : cases) {
        ObjMachine m;
        m.bg_solid(0, BG, k.prio_bg);
        m.paint(0, 8, 8, true, true, [](int, int) { return 10; });
        // Tile 2 is the first free one: the 8bpp tile of sprite A fills units 0 and 1.
        m.paint(2, 8, 8, true, true, [](int, int) { return 20; });
        // Priority is attribute 2 bits 10 and 11, and a smaller value is nearer the viewer. Equal
        // values are settled by the OAM index between sprites, and in favour of the sprite against
        // a BG.
        m.obj(5, k8bpp, 0, static_cast<std::uint16_t>(0 | (k.prio_a << 10)));
        m.obj(9, k8bpp, 4, static_cast<std::uint16_t>(2 | (k.prio_b << 10)));
        // This enables BG0 and OBJ with 1D mapping.
        m.compose(0x1140, 0, 0);
        EXPECT_EQ(hex4(m.px(2, 0)), hex4(k.at2)) << k.what << " at x 2";
        EXPECT_EQ(hex4(m.px(5, 0)), hex4(k.at5)) << k.what << " at x 5";
        EXPECT_EQ(hex4(m.px(10, 0)), hex4(k.at10)) << k.what << " at x 10";
    }
}

TEST(SpriteWindows, TheObjBitOfTheWindowHidesSprites) {
    ObjMachine m;
    // The sprite spans x 0..15, so it would cover x 8 as well if the window didn't cut it.
    m.paint(0, 16, 8, true, true, [](int, int) { return 10; });
    m.obj(0, k8bpp | 0x4000, 0, 0); // 16 x 8 at (0, 0)
    m.reg(0x40, 8);                 // WIN0 x 0..7
    // The end coordinate is exclusive, as it is for x, so 160 takes in the last line, 159.
    m.reg(0x44, 160);
    m.reg(0x48, 0x0010); // inside: OBJ only
    m.reg(0x4A, 0x0000); // outside: nothing
    // Bit 13 turns WIN0 on. Without it the two enable registers above would have no effect.
    m.compose(0x3040, 0, 0);
    EXPECT_EQ(hex4(m.px(7, 0)), hex4(10)) << "inside WIN0";
    EXPECT_EQ(hex4(m.px(8, 0)), hex4(kObjBackdrop)) << "outside WIN0";
}

// The scaled path samples source rows and columns at pixel centres.
TEST(SpriteScaling, HalfScaleTakesTheOddRowsAndColumns) {
    // Scales have 8 fraction bits, and extents round to the nearest pixel: 16 x 128 = 2048, and
    // (2048 + 128) >> 8 = 8.
    EXPECT_EQ(gba::ppu_obj_scaled_extent(16, 128), 8);
    EXPECT_EQ(gba::ppu_obj_scaled_extent(16, 256), 16);
    EXPECT_EQ(gba::ppu_obj_scaled_extent(8, 47), 1) << "8 x 47 = 376 is at most 383";
    EXPECT_EQ(gba::ppu_obj_scaled_extent(8, 48), 2) << "8 x 48 = 384: (384 + 128) >> 8";
    EXPECT_EQ(gba::ppu_obj_scaled_extent(64, 0), 1) << "never less than one pixel";

    ObjMachine m;
    m.paint(0, 16, 16, true, true, code8);
    m.obj(0, 20 | k8bpp, 30 | kSquare16, 0);
    gba::ObjEntry e;
    // Everything below works on the decoded entry, so a failed decode has to end the test here.
    ASSERT_TRUE(gba::ppu_obj_decode(m.m->oam_bytes(), 0, 0x1040, e));
    const gba::ObjTiles tiles = gba::ppu_obj_tiles(e, 0x1040, m.m->vram_bytes());
    for (bool hflip : {false, true}) {
        // The flip is set on the decoded entry, not in OAM, so both passes share one decode and
        // one tile lookup.
        e.hflip = hflip;
        for (int line = 18; line < 30; ++line) {
            gba::ObjSpan s;
            const bool on = gba::ppu_obj_regular_span(e, 30, 20, 128, line, s);
            const int r = line - 20;
            ASSERT_EQ(on, r >= 0 && r < 8) << "line " << line;
            if (!on)
                continue;
            // The centre of output row r is r + 0.5, and doubled that is 2r + 1: row 0 reads
            // source row 1 and row 7 reads row 15.
            EXPECT_EQ(s.row, 2 * r + 1) << "line " << line;
            std::vector<int> got;
            std::vector<int> expect;
            gba::ppu_obj_walk(
                e, s, tiles, 0, 240, [](std::uint32_t) { return true; },
                [&](std::uint32_t col, std::uint32_t entry) {
                    got.push_back(static_cast<int>(col));
                    // The walk reports entries of the whole palette, where the OBJ half starts at
                    // 256; subtracting that gives back the painted colour index.
                    got.push_back(static_cast<int>(entry) - 256);
                });
            for (int c = 0; c < 8; ++c) {
                // Sampling comes first and mirroring second, so the flipped pass reads even
                // columns: 14 for c 0, down to 0 for c 7.
                const int src = hflip ? 15 - (2 * c + 1) : 2 * c + 1;
                expect.push_back(30 + c);
                expect.push_back(code8(src, 2 * r + 1));
            }
            EXPECT_EQ(got, expect)
                << "line " << line << " hflip " << hflip << " (pairs of screen x and colour index)";
        }
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gba::ppu_obj_scaled_source(16, 16, i), i) << "unscaled is the identity";
}

TEST(SpriteRemap, WithoutARecordSpritesStayUnscaled) {
    // A negative x is used so that a lost sign or a clamp to the screen would show.
    std::int32_t x = -12;
    std::int32_t y = 100;
    const std::uint64_t r = gba::obj_remap_apply(&x, &y, 16, 16, 5, true, 3);
    EXPECT_EQ(gba::obj_remap_code(r), gba::kObjRemapUnchanged);
    // 256 is the neutral scale, at which an extent of 16 stays 16.
    EXPECT_EQ(gba::obj_remap_scale(r), 256u);
    EXPECT_EQ(x, -12);
    EXPECT_EQ(y, 100);
}

// OAM, VRAM and registers are guest memory: any content stays inside the arrays
// (the sanitizer build checks every read) and writes only its own line.
TEST(SpriteBounds, AnyOamAndVramStayInBounds) {
    // A fixed seed makes each run produce the same sequence, so a failing round number can be
    // reproduced.
    std::uint32_t state = 777;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, the lowest one simply alternating, so
        // they are dropped.
        return state >> 8;
    };
    ObjMachine m;
    // VRAM is filled once and kept for all rounds, while OAM and the registers change in each.
    for (auto& h : m.m->vram)
        h = static_cast<std::uint16_t>(next());
    std::vector<std::uint8_t> frame(halvane::test::kFrameBytes);
    for (int round = 0; round < 1500; ++round) {
        for (auto& h : m.m->oam)
            h = static_cast<std::uint16_t>(next());
        // DISPCNT lies below this range and goes to the call as an argument instead.
        for (std::uint32_t off = 0x08; off < 0x56; off += 2)
            m.reg(off, static_cast<std::uint16_t>(next()));
        // OBJ is forced on and forced blank (bit 7) off, since a blanked line would not exercise
        // the sprite pass. The display mode stays random.
        const auto dispcnt = static_cast<std::uint16_t>((next() | 0x1000) & ~0x0080u);
        const std::uint32_t line = next() % 160;
        // The marker is restored in each round, so that a line composed earlier is not taken for a
        // stray write.
        std::fill(frame.begin(), frame.end(), 0x5A);
        gba::ppu_compose_line(frame.data(), line, dispcnt, m.m->io_bytes(), m.m->vram_bytes(),
                              m.m->oam_bytes(), m.m->palette_bytes());
        // At the top and bottom lines the one existing neighbour is listed twice, which keeps y
        // inside 0..159. A line is 720 bytes, and its first byte is the one compared.
        for (std::uint32_t y : {line == 0 ? 1u : line - 1, line == 159 ? 158u : line + 1})
            ASSERT_EQ(frame[y * 720], 0x5A)
                << "round " << round << ": line " << line << " wrote into line " << y;
    }
}

} // namespace
