// The BG2/BG3 reference latches as the picture shows them: where each rendered
// line starts, after writes the IO block marked and after changes it did not.
#include <gtest/gtest.h>

#include "ppu_rig.hpp"

namespace gba::test {
namespace {

// Checks where the affine backgrounds start each line by reading the first pixel of the rendered
// row back as a tile of the coordinate texture. Most tests build a LatchRig, render some lines to
// move the latch, then change registers, marks or the latch itself and render again. Registers go
// straight into guest memory, so the chip learns of a write only through the marks that set_point
// passes on. Lines must be rendered in order from 0, because each one moves the latch that the
// next one starts from.
struct Bg {
    const char* name;
    std::uint16_t enable; // DISPCNT bit
    std::uint32_t x;      // BGxX; BGxY at x + 4
    std::uint32_t pb;
    std::uint32_t pd;
    std::uint32_t id;
};

constexpr Bg kBgs[] = {{"BG2", 0x400, 0x28, 0x22, 0x26, 2}, {"BG3", 0x800, 0x38, 0x32, 0x36, 3}};

struct LatchRig : PpuRig {
    const Bg& bg;
    explicit LatchRig(const Bg& b) : bg(b) {
        coordinate_texture(b.enable);
        reg(b.pb, 0x0800); // one tile right per line
        reg(b.pd, 0x0800); // one tile down per line
        set_point(2, 1, false, false);
    }
    void set_point(int col, int row, bool mark_x, bool mark_y) {
        reg32(bg.x, tile_coord(col));
        reg32(bg.x + 4, tile_coord(row));
        if (mark_x)
            ppu->mark_affine_reference_written(bg.id, false);
        if (mark_y)
            ppu->mark_affine_reference_written(bg.id, true);
    }
    // The width of 240 is right only while the chip has no margins, which would widen the rows.
    TilePos start(std::uint32_t line) const {
        return tile_at(ppu->render_buffer.data(), 240, line, 0);
    }
};

TEST(PpuLatch, LinesStepByPbAndPdFromTheLineZeroPoint) {
    for (const Bg& bg : kBgs) {
        LatchRig m(bg);
        m.render_lines(0, 10);
        for (int y = 0; y <= 10; ++y)
            EXPECT_EQ(str(m.start(y)), str({2 + y, 1 + y})) << bg.name << " line " << y;
    }
}

TEST(PpuLatch, BetweenLinesTenAndEleven) {
    struct Case {
        const char* what;
        bool change_x, change_y; // register changed to tile (9, 4)
        bool mark_x, mark_y;
        TilePos line11;
    };
    const Case cases[] = {
        {"no write: line 10's point plus PB and PD", false, false, false, false, {13, 12}},
        {"X written: new X, Y stepped on", true, false, true, false, {9, 12}},
        {"Y written: X stepped on, new Y", false, true, false, true, {13, 4}},
        {"both written", true, true, true, true, {9, 4}},
        {"changed without a write mark: the latch holds", true, true, false, false, {13, 12}},
        {"only X marked: Y keeps its latch", true, true, true, false, {9, 12}},
    };
    for (const Bg& bg : kBgs) {
        for (const Case& c : cases) {
            LatchRig m(bg);
            m.render_lines(0, 10);
            m.set_point(c.change_x ? 9 : 2, c.change_y ? 4 : 1, c.mark_x, c.mark_y);
            m.render_line(11);
            EXPECT_EQ(str(m.start(11)), str(c.line11)) << bg.name << ", " << c.what;
            m.render_line(12);
            // The texture is 16 tiles wide and high, so tile numbers wrap with & 15.
            const TilePos next{(c.line11.col + 1) & 15, (c.line11.row + 1) & 15};
            EXPECT_EQ(str(m.start(12)), str(next))
                << bg.name << ", " << c.what << ": line 12 steps on from line 11";
        }
    }
}

TEST(PpuLatch, LineZeroReloadsBothPoints) {
    for (const Bg& bg : kBgs) {
        LatchRig m(bg);
        m.render_lines(0, 159);
        m.set_point(7, 3, false, false); // unmarked: only line 0 takes it
        m.render_line(0);
        EXPECT_EQ(str(m.start(0)), str({7, 3})) << bg.name;
        m.render_line(1);
        EXPECT_EQ(str(m.start(1)), str({8, 4})) << bg.name;
    }
}

TEST(PpuLatch, RegisterBitsAboveTwentySevenAreIgnoredAndTheSignKept) {
    for (const Bg& bg : kBgs) {
        LatchRig m(bg);
        // -20.0 in 28 bits with garbage in bits 28-31: 128-pixel wrap puts it in tile 13.
        m.reg32(bg.x, 0xA0000000u | (static_cast<std::uint32_t>(-20 * 256) & 0x0FFFFFFF));
        // Bits 28-31 are garbage here too; row 6 must come out as if they were clear.
        m.reg32(bg.x + 4, 0x50000000u | tile_coord(6));
        m.reg(bg.pb, static_cast<std::uint16_t>(-0x0800)); // one tile left per line
        m.render_lines(0, 3);
        EXPECT_EQ(str(m.start(0)), str({13, 6})) << bg.name;
        EXPECT_EQ(str(m.start(3)), str({10, 9})) << bg.name << ": negative PB steps left";
        const AffineLatch& l = bg.id == 2 ? m.ppu->bg2_latch : m.ppu->bg3_latch;
        EXPECT_EQ(l.ref_x, -20 * 256 - 4 * 0x800) << bg.name << ": kept sign-extended";
    }
}

TEST(PpuLatch, AnInvalidLatchReloadsOnAnyLine) {
    for (const Bg& bg : kBgs) {
        LatchRig m(bg);
        m.render_lines(0, 40);
        if (bg.id == 2)
            m.ppu->bg2_latch = AffineLatch{};
        else
            m.ppu->bg3_latch = AffineLatch{};
        m.set_point(5, 5, false, false);
        m.render_line(41);
        EXPECT_EQ(str(m.start(41)), str({5, 5})) << bg.name << ": starts at the registers";
    }
}

TEST(PpuLatch, RenderingOffStillLatches) {
    LatchRig m(kBgs[0]);
    m.ppu->set_rendering_enabled(false);
    m.render_lines(0, 10);
    m.ppu->set_rendering_enabled(true);
    m.render_line(11);
    EXPECT_EQ(str(m.start(11)), str({13, 12}));
    EXPECT_EQ(m.ppu->render_buffer[10 * 720], 0) << "line 10 was not composed";
}

TEST(PpuLatch, WithLatchesOfAnotherChip) {
    LatchRig a(kBgs[0]);
    a.render_lines(0, 10);
    LatchRig b(kBgs[0]);
    b.ppu->render_line_with_latches(*a.ppu, 11, b.dispcnt(), b.io(), b.vram(), b.oam(), b.pal());
    EXPECT_EQ(str(b.start(11)), str({13, 12})) << "line 11 from the other chip's latch";
    EXPECT_EQ(b.ppu->bg2_latch.ref_x, a.ppu->bg2_latch.ref_x + 0x800);
    EXPECT_EQ(a.ppu->bg2_latch.ref_x, static_cast<std::int32_t>(tile_coord(13)))
        << "the other chip is unchanged";
}

} // namespace
} // namespace gba::test
