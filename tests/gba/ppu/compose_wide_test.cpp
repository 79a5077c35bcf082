// The widened frame: every picture scene matches the plain compositor inside
// the picture, the margins continue the backgrounds, and each hook answer does
// what it says (moves, vetoes, supplied entries, extra sprite pixels, smoothing).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ppu_scene_host.hpp"
#include "wide_rig.hpp"

namespace gba::test {
namespace {

// ---- every scene, widened ------------------------------------------------

struct Geometry {
    std::uint32_t left, right, top, bottom;
};

class WideScenes : public ::testing::TestWithParam<std::uint32_t> {
protected:
    HookGuard guard;
};

// Composes one scene plain and widened, then requires black in the added rows and equal bytes in
// the picture's own columns. The side margins are not compared.
void compare_scene(std::uint32_t index, Geometry g) {
    const ppu_scene& scene = ppu_scenes[index];
    auto machine = std::make_unique<halvane::test::SceneMachine>();
    const ppu_scene_mem mem = machine->mem();
    scene.build(&mem);
    std::vector<std::uint8_t> plain(halvane::test::kFrameBytes);
    halvane::test::compose_scene_frame(scene, *machine, 0, plain.data());

    // A second machine is built because per-line setups write to the memories; sharing one would
    // start the wide frame from what the plain frame left behind.
    auto wide_machine = std::make_unique<halvane::test::SceneMachine>();
    const ppu_scene_mem wide_mem = wide_machine->mem();
    scene.build(&wide_mem);
    const std::uint32_t w = 240 + g.left + g.right;
    const std::uint32_t h = 160 + g.top + g.bottom;
    // The fill is not black, so an extra row that was skipped fails just like one with a picture
    // in it.
    std::vector<std::uint8_t> wide(std::size_t{w} * h * 3, 0xAB);
    const auto& m = *wide_machine;
    const auto compose = [&](std::int32_t line) {
        ppu_compose_line_wide(wide.data(), line, m.io[0], m.io_bytes(), m.vram_bytes(),
                              m.oam_bytes(), m.palette_bytes(), w, g.left, g.top);
    };
    // Lines above and below the picture come first, while the memories are still as the scene
    // built them, before a per-line setup has run.
    for (std::int32_t y = -static_cast<std::int32_t>(g.top); y < 0; ++y)
        compose(y);
    for (std::int32_t y = 160; y < static_cast<std::int32_t>(160 + g.bottom); ++y)
        compose(y);
    // The setup must run just before its line is composed; running it for the whole frame first
    // would show every line with the last line's registers.
    for (std::uint32_t line = 0; line < 160; ++line) {
        if (scene.line_setup)
            scene.line_setup(&wide_mem, 0, line);
        compose(static_cast<std::int32_t>(line));
    }
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint8_t* r = wide.data() + std::size_t{row} * w * 3;
        if (row < g.top || row >= g.top + 160) {
            for (std::uint32_t i = 0; i < w * 3; ++i)
                ASSERT_EQ(r[i], 0) << scene.name << ": extra row " << row << " byte " << i;
            continue;
        }
        const std::uint8_t* p = plain.data() + std::size_t{row - g.top} * 720;
        // The picture begins g.left columns into the row: with a margin of 32, its x 0 is at byte
        // 96.
        for (std::uint32_t i = 0; i < 720; ++i)
            ASSERT_EQ(r[g.left * 3 + i], p[i])
                << scene.name << ": line " << row - g.top << " x " << i / 3;
    }
}

TEST_P(WideScenes, ExtraLinesAreBlackAndPictureLinesUnchanged) {
    compare_scene(GetParam(), {0, 0, 8, 8});
}

TEST_P(WideScenes, CentreColumnsMatchBetweenSideMargins) {
    compare_scene(GetParam(), {32, 32, 0, 0});
}

INSTANTIATE_TEST_SUITE_P(All, WideScenes, ::testing::Range<std::uint32_t>(0, ppu_scene_count),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return std::string(ppu_scenes[info.param].name);
                         });

// ---- single rules --------------------------------------------------------

constexpr std::uint16_t kBackdrop = 0x001F; // red
constexpr std::uint16_t kBlack = 0;

class WideLine : public ::testing::Test {
protected:
    HookGuard guard;
    WideRig m;

    // BG0: 256 colours, map at 0x4000, tiles at 0. Tile t is filled with
    // colour t + 1, and map column tx of every row shows tile tx.
    void column_tiles(bool wide_map) {
        // 0x0800 selects screen block 8, byte 0x4000, and 0x4000 makes the map 512 wide. The 64
        // tiles take 0x1000 bytes and so end well before the map.
        m.reg(0x08, static_cast<std::uint16_t>(0x0080 | 0x0800 | (wide_map ? 0x4000 : 0)));
        for (std::uint32_t t = 0; t < 64; ++t) {
            std::memset(&m.vram[t * 64], static_cast<int>(t + 1), 64);
            m.color(t + 1, tile_color(t));
        }
        // A 512-wide map is two 32-column blocks one after the other, so column 33 of row 0 is
        // entry 1024 + 1, not entry 33.
        for (std::uint32_t row = 0; row < 32; ++row)
            for (std::uint32_t tx = 0; tx < 64; ++tx)
                m.vram16(0x4000 + 2 * ((tx / 32) * 1024 + row * 32 + (tx & 31)),
                         static_cast<std::uint16_t>(tx));
    }
    // Gives 64 different colours: t fills the red bits and, from 32 on, the lowest green bit, so a
    // pixel's colour tells which map column it came from.
    static std::uint16_t tile_color(std::uint32_t t) {
        return static_cast<std::uint16_t>(0x0400 + t);
    }
};

TEST_F(WideLine, ViewOffsetPlacesThePictureClampedToTheFrame) {
    m.margins(32, 32);
    m.color(0, kBackdrop);
    // The frame is 304 wide and the picture 240, so the offset can be at most 64; 100 is cut to
    // that and the picture ends at the last column, 303.
    g_ppu_view_offset = 100;
    g_ppu_pillarbox = 1; // margins black, so the picture's place shows
    m.wide(10, 0x0100);  // BG0 on (empty): the pillarbox needs one
    for (std::uint32_t j = 0; j < m.width; ++j) {
        const bool picture = j >= 64 && j <= 303;
        EXPECT_EQ(str(m.at(j, 10)), str(rgb_of(picture ? kBackdrop : kBlack))) << "column " << j;
    }
}

TEST_F(WideLine, TextMapWrapsIntoTheLeftMargin) {
    struct Case {
        bool wide_map;
        std::uint32_t map_x;
    };
    // Column 0 is picture x -16. In a 512-wide map that wraps to 496, tile 62; in a 256-wide map
    // to 240, tile 30.
    for (const Case c : {Case{true, 496}, Case{false, 240}}) {
        column_tiles(c.wide_map);
        m.margins(16, 16);
        m.wide(0, 0x0100);
        EXPECT_EQ(str(m.at(0, 0)), str(rgb_of(tile_color(c.map_x / 8))))
            << (c.wide_map ? "512" : "256") << "-wide map";
        EXPECT_EQ(str(m.at(16, 0)), str(rgb_of(tile_color(0)))) << "picture x 0";
    }
}

// Answer 2 leaves the entry unset and asks for the background's own map entry.
int map_entry_provider(std::uint32_t, std::int32_t, std::int32_t, std::uint16_t*) {
    return 2;
}

TEST_F(WideLine, NonUniformWindowWithAProviderBlacksTheMargins) {
    m.margins(16, 16);
    m.color(0, kBackdrop);
    m.reg(0x40, 0x0078); // WIN0: x 0..119
    m.reg(0x44, 0x00A0); // every line
    m.reg(0x48, 0x003F);
    // Inside WIN0 the control is 0x3F and outside it 0x01, so the picture gives no single control
    // that could be carried on into the margins.
    m.reg(0x4A, 0x0001); // outside WIN0 only BG0
    g_ppu_extended_view_provider = map_entry_provider;
    m.wide(5, 0x2000);
    for (std::uint32_t j : {0u, 15u, 256u, 271u})
        EXPECT_EQ(str(m.at(j, 5)), "(0,0,0)") << "margin column " << j;
    EXPECT_EQ(str(m.at(16, 5)), str(rgb_of(kBackdrop)));

    // With every picture column alike the margins take that control.
    m.reg(0x4A, 0x003F);
    m.wide(5, 0x2000);
    EXPECT_EQ(str(m.at(0, 5)), str(rgb_of(kBackdrop)));
}

// A negative answer drops the column.
int hide_every_column(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t*) {
    return -1;
}

TEST_F(WideLine, ColumnPolicyHidesOnlyItsBackground) {
    column_tiles(false);
    m.margins(8, 8);
    m.color(0, kBackdrop);
    m.obj_tile(512, 3);
    m.color(256 + 3, 0x7C00);
    m.obj(0, 0x0000, 20, 512); // 8 x 8 at (20, 0)
    g_ppu_bg_column_policy = hide_every_column;
    // One bit per background: bit 0 puts BG0 under the policy. Setting bit 1 instead leaves the
    // hook installed but BG0 is drawn again.
    g_ppu_bg_column_policy_mask = 1;
    m.wide(0, 0x1100 | 0x0040);
    EXPECT_EQ(str(m.at(8 + 5, 0)), str(rgb_of(kBackdrop))) << "BG0 hidden, backdrop shows";
    EXPECT_EQ(str(m.at(0, 0)), str(rgb_of(kBackdrop))) << "margin too";
    EXPECT_EQ(str(m.at(8 + 20, 0)), str(rgb_of(0x7C00))) << "the sprite stays";

    g_ppu_bg_column_policy_mask = 2; // another BG only
    m.wide(0, 0x1100 | 0x0040);
    EXPECT_EQ(str(m.at(8 + 5, 0)), str(rgb_of(tile_color(0))));
}

// Added to the sprite's raw position by the hook, so 0 keeps it where it is and a huge value moves
// it out of reach.
int g_keep_x = 0;
int keep_x_by_pos(std::int32_t x9, std::int32_t* x_io) {
    *x_io = x9 + g_keep_x;
    return 1;
}

TEST_F(WideLine, SpritePastTheRightEdgeWrapsUnlessKept) {
    m.margins(328, 328); // P = 328, W = 896
    m.obj_tile(512, 3);
    m.color(256 + 3, 0x7C00);
    m.obj(0, 0x0000, 300, 512);
    const std::string sprite = str(rgb_of(0x7C00));
    struct Case {
        bool keep;
        bool clip;
        int shift;
        int column; // -1: nowhere
    };
    // Sprite positions have nine bits, so 300 normally means 300 - 512 = -212, which is column 116
    // behind a left margin of 328. Kept as it is, the sprite stands at 328 + 300 = 628. Clipping
    // to the picture removes it in both cases.
    const Case cases[] = {
        {false, false, 0, 328 - 212}, {true, false, 0, 328 + 300}, {false, true, 0, -1},
        {true, true, 0, -1},          {true, false, 1 << 20, -1}, // an answer beyond reach drops it
    };
    for (const Case& c : cases) {
        g_ppu_obj_keep_x_by_pos = c.keep ? keep_x_by_pos : nullptr;
        g_ppu_obj_clip_240 = c.clip;
        g_keep_x = c.shift;
        m.wide(0, 0x1000 | 0x0040);
        int found = -1;
        for (std::uint32_t j = 0; j < m.width; ++j)
            if (str(m.at(j, 0)) == sprite) {
                found = static_cast<int>(j);
                break;
            }
        EXPECT_EQ(found, c.column) << "keep " << c.keep << " clip " << c.clip;
    }
}

int smooth(std::uint32_t, std::int32_t) {
    return 1;
}

TEST_F(WideLine, BilinearSmoothingBlendsOnlyBetweenTexels) {
    // Mode 2, BG2 128 x 128 with wrap; tiles at 0, map at 0x4000. Texel x
    // alternates between palette 1 (red 0) and 2 (red 30) every column.
    m.reg(0x0C, 0x2000 | 0x0800);
    // The parity of i is the parity of the column, as rows are 8 bytes long, so neighbouring
    // texels always differ.
    for (std::uint32_t i = 0; i < 64; ++i)
        m.vram[64 + i] = static_cast<std::uint8_t>(1 + (i & 1));
    std::memset(&m.vram[0x4000], 1, 256); // every map entry: tile 1
    m.color(1, 0);
    m.color(2, 30);
    m.reg(0x20, 256); // PA
    m.reg(0x26, 256); // PD
    m.margins(8, 8);

    m.wide(0, 0x0402);
    // Copied because the smoothed line is composed into the same row of the frame.
    std::vector<std::uint8_t> sharp(m.frame.begin(), m.frame.begin() + m.width * 3);
    g_ppu_affine_filter_enabled = 1;
    g_ppu_affine_filter_hook = smooth;
    m.wide(0, 0x0402);
    EXPECT_TRUE(std::equal(sharp.begin(), sharp.end(), m.frame.begin()))
        << "at exact texel positions the smoothed line is the plain one";

    // BG2X counts in 1/256 texels. Picture x 0 now lies midway between texel 0 with red 0 and
    // texel 1 with red 30, which gives 15; unsmoothed, it takes texel 0.
    m.reg32(0x28, 128); // fx = 0.5
    m.wide(0, 0x0402);
    EXPECT_EQ(str(m.at(8, 0)), str(rgb_of(15))) << "half way between red 0 and red 30";
    g_ppu_affine_filter_enabled = 0;
    m.wide(0, 0x0402);
    EXPECT_EQ(str(m.at(8, 0)), str(rgb_of(0))) << "the hook is asked only while enabled";
}

int g_provider_answer = 0;
int answering_provider(std::uint32_t, std::int32_t, std::int32_t, std::uint16_t* entry) {
    *entry = 5; // tile 5
    return g_provider_answer;
}

TEST_F(WideLine, ProviderAnswersPickTheEntry) {
    column_tiles(false);
    m.margins(16, 16);
    m.color(0, kBackdrop);
    g_ppu_extended_view_provider = answering_provider;
    struct Case {
        int answer;
        std::uint16_t color;
    };
    // Answer 1 draws the supplied entry, tile 5. Answer 2 draws the map's own one: margin column 0
    // is x -16, which wraps to 240 and tile 30. Both 0 and the unknown 3 draw nothing there.
    for (const Case c : {Case{1, tile_color(5)}, Case{2, tile_color(30)}, Case{0, kBackdrop},
                         Case{3, kBackdrop}}) {
        g_provider_answer = c.answer;
        m.wide(0, 0x0100);
        EXPECT_EQ(str(m.at(0, 0)), str(rgb_of(c.color))) << "answer " << c.answer;
        EXPECT_EQ(str(m.at(16, 0)), str(rgb_of(tile_color(0)))) << "the picture is not asked";
    }
}

TEST_F(WideLine, ExtraLinesNeedMarginFillAProviderAndNoPillarbox) {
    column_tiles(false);
    m.margins(16, 16, 4);
    m.color(0, kBackdrop);
    g_ppu_extended_view_provider = map_entry_provider;
    struct Case {
        int fill, pillarbox;
        bool composed;
    };
    // The provider stays installed throughout, so the result turns on the other two settings
    // alone.
    for (const Case c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
        g_ppu_margin_fill = c.fill;
        g_ppu_pillarbox = c.pillarbox;
        m.wide(-4, 0x0100);
        // Line -4 samples map row 252: tile column 2 at picture x 16.
        EXPECT_EQ(str(m.at(16 + 16, -4)), str(rgb_of(c.composed ? tile_color(2) : 0)))
            << "fill " << c.fill << " pillarbox " << c.pillarbox;
    }
}

// One record more than the limit of 896, so a count of 897 is refused for its size while the
// memory behind it exists.
std::uint8_t g_records[897 * 6];
std::int32_t g_x0 = 0;
std::int32_t g_count = 0;
const std::uint8_t* line_provider(std::int32_t, std::int32_t* x0, std::int32_t* count) {
    *x0 = g_x0;
    *count = g_count;
    return g_records;
}

TEST_F(WideLine, LineProviderAddsMarginSpritesWithinBounds) {
    m.margins(16, 16);
    m.color(0, kBackdrop);
    for (std::uint32_t k = 0; k < 897; ++k) {
        // A record starts with its colour, low byte first, so 0x00 and 0x7C make 0x7C00; its other
        // four bytes stay 0.
        g_records[k * 6] = 0x00;
        g_records[k * 6 + 1] = 0x7C; // blue
    }
    g_ppu_obj_line_provider = line_provider;
    struct Case {
        std::int32_t x0, count;
        bool shown;
    };
    // With 16 margin columns, x0 -16 is column 0. A count of 897 rejects the whole answer,
    // including its first record, which would have been in range.
    for (const Case c :
         {Case{-16, 1, true}, Case{-16, 897, false}, Case{900, 1, false}, Case{-16, 0, false}}) {
        g_x0 = c.x0;
        g_count = c.count;
        m.wide(0, 0x1000);
        EXPECT_EQ(str(m.at(0, 0)), str(rgb_of(c.shown ? 0x7C00 : kBackdrop)))
            << "x0 " << c.x0 << " count " << c.count;
    }
    // On picture lines the picture's own columns are never taken.
    g_x0 = 0;
    // These records cover x 0 to 239, exactly the picture, so the backdrop must still show at its
    // first column.
    g_count = 240;
    m.wide(0, 0x1000);
    EXPECT_EQ(str(m.at(16, 0)), str(rgb_of(kBackdrop)));
}

} // namespace
} // namespace gba::test
