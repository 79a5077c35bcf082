// The chip as the hardware catch-up drives it: any slicing of a step gives the
// same state and events, the IO block reads the live timing and marks the
// reference points, and a scheduled run renders and publishes whole frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gba/io/io.hpp"
#include "ppu_rig.hpp"

namespace gba::test {
namespace {

// Drives the chip's timing in three ways: random slices compared with one big step, fixed points
// read through the IO block, and an event-by-event loop that renders two frames. In that loop the
// HBlank event of a visible line triggers its rendering, the VBlank event publishes the frame, and
// the IO block supplies both the registers and the VCount target. The IO block needs its ppu
// pointer set first, since it reads the timing from the chip and marks reference writes on it.
struct Timing {
    std::uint32_t line, dot, dot_cycles;
    std::uint16_t vcount;
    std::uint64_t frames;
    bool operator==(const Timing&) const = default;
};

Timing timing_of(const GbaPpu& p) {
    return {p.line, p.dot, p.dot_cycles, p.vcount, p.frame_count};
}

// Keeps vcount equal to line and clears frame_count, so two chips set alike can be compared field
// by field after a step.
void set_timing(GbaPpu& p, std::uint32_t line, std::uint32_t dot, std::uint32_t dot_cycles) {
    p.line = line;
    p.vcount = static_cast<std::uint16_t>(line);
    p.dot = dot;
    p.dot_cycles = dot_cycles;
    p.frame_count = 0;
}

TEST(PpuSchedule, RandomSlicesGiveTheStateAndEventsOfOneStep) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(20261219);
    auto whole = std::make_unique<GbaPpu>();
    auto sliced = std::make_unique<GbaPpu>();
    for (int trial = 0; trial < 400; ++trial) {
        const std::uint32_t line = rng() % 228, dot = rng() % 308, dc = rng() % 4;
        // Every fourth trial takes fewer than 64 cycles; the others run up to almost three frames,
        // so they can cross several wraps.
        const std::uint32_t n = trial % 4 == 0 ? rng() % 64 : rng() % (3 * GbaPpu::kCyclesPerFrame);
        // 0xFFFF matches no line, so those trials expect no VCount event.
        const std::uint32_t compare = rng() % 3 == 0 ? 0xFFFF : rng() % 228;
        set_timing(*whole, line, dot, dc);
        set_timing(*sliced, line, dot, dc);
        const std::uint32_t expect = whole->advance(n, compare);
        std::uint32_t got = 0, rest = n;
        while (rest > 0) {
            std::uint32_t g = 0;
            switch (rng() % 3) {
            case 0:
                g = rng() % 8;
                break; // dots and parts of dots, zero too
            case 1:
                g = sliced->cycles_to_next_event();
                break;
            default:
                g = rng() % 20000;
                break;
            }
            // The last slice is cut to what is left, so the slices add up to exactly n.
            g = std::min(g, rest);
            // One step reports each kind of event once however often it occurs, so the slices'
            // flags are ORed and not counted.
            got |= sliced->advance(g, compare);
            rest -= g;
        }
        ASSERT_EQ(got, expect) << std::hex << "trial " << std::dec << trial << ": from line "
                               << line << " dot " << dot << "+" << dc << ", " << n
                               << " cycles, compare " << compare;
        ASSERT_TRUE(timing_of(*sliced) == timing_of(*whole))
            << "trial " << trial << ": sliced line " << sliced->line << " dot " << sliced->dot
            << "+" << sliced->dot_cycles << " frames " << sliced->frame_count << ", whole line "
            << whole->line << " dot " << whole->dot << "+" << whole->dot_cycles << " frames "
            << whole->frame_count;
    }
}

TEST(PpuSchedule, IoBlockReadsTheLiveTimingAndMarksReferenceWrites) {
    auto ppu = std::make_unique<GbaPpu>();
    GbaIo io;
    io.ppu = ppu.get();
    io.write16(gba::kRegDispstat, 100 << 8, false); // VCount target 100

    struct Point {
        std::uint32_t line, dot;
        std::uint16_t dispstat_bits; // VBlank, HBlank, VCount match
    };
    const Point points[] = {
        {0, 0, 0},     {0, 251, 0},   {0, 252, 2}, {99, 307, 2},  {100, 0, 4},
        {100, 252, 6}, {159, 307, 2}, {160, 0, 1}, {160, 252, 3}, {227, 307, 3},
    };
    std::uint64_t now = 0;
    for (const Point& p : points) {
        const std::uint64_t target = (std::uint64_t{p.line} * 308 + p.dot) * 4;
        ppu->advance(static_cast<std::uint32_t>(target - now), 100);
        now = target;
        EXPECT_EQ(io.read16(gba::kRegDispstat) & 7, p.dispstat_bits)
            << "line " << p.line << " dot " << p.dot;
        // The upper byte keeps the target written above while the low bits follow the timing.
        EXPECT_EQ(io.read16(gba::kRegDispstat) >> 8, 100) << "line " << p.line << " dot " << p.dot;
        EXPECT_EQ(io.read16(gba::kRegVcount), p.line) << "line " << p.line << " dot " << p.dot;
        EXPECT_EQ(io.read8(gba::kRegVcount), p.line & 0xFF) << "line " << p.line;
    }

    // 0x2A lies in the upper half of BG2X. A single byte is enough to mark X, and must mark
    // neither Y nor BG3.
    io.write8(0x2A, 0x12);
    EXPECT_EQ(ppu->bg2_latch.x_written, 1) << "byte write to BG2X bits 16-23";
    EXPECT_EQ(ppu->bg2_latch.y_written | ppu->bg3_latch.x_written | ppu->bg3_latch.y_written, 0);
    EXPECT_EQ(io.regs[0x2A], 0x12);
}

// Two frames the way the catch-up runs them, BG2X rewritten byte by byte
// through the IO block after line 10 was rendered.
TEST(PpuSchedule, ScheduledFramesRenderEveryVisibleLineAndPublishAtVblank) {
    PpuRig rig;
    rig.coordinate_texture(0x400);
    // Only PB is set; PD stays 0, so the start column moves one tile per line and the row stays 1.
    rig.reg(0x22, 0x0800);
    rig.reg32(0x28, tile_coord(2));
    rig.reg32(0x2C, tile_coord(1));
    GbaIo io;
    io.ppu = rig.ppu.get();
    for (std::uint32_t off = 0; off < 0x60; ++off)
        io.write8(off, rig.io()[off]);
    GbaPpu& ppu = *rig.ppu;

    std::vector<std::uint32_t> rendered;
    rendered.reserve(400);
    int vblanks = 0, frames = 0;
    std::uint64_t rest = 2ull * GbaPpu::kCyclesPerFrame;
    bool rewritten = false;
    while (rest > 0) {
        // Stopping at each event boundary keeps vcount on the line that the event belongs to when
        // it is handled.
        const std::uint32_t g =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(rest, ppu.cycles_to_next_event()));
        const std::uint32_t ev = ppu.advance(g, io.dispstat() >> 8);
        rest -= g;
        if ((ev & PPU_EVENT_HBLANK) && ppu.vcount <= 159) {
            ppu.render_line(ppu.vcount, io.read16(0), io.regs, rig.vram(), rig.oam(), rig.pal());
            rendered.push_back(ppu.vcount);
            if (ppu.vcount == 10 && !rewritten) {
                const std::uint32_t v = tile_coord(9);
                for (std::uint32_t b = 0; b < 4; ++b)
                    io.write8(0x28 + b, static_cast<std::uint8_t>(v >> (8 * b)));
                rewritten = true;
            }
            if (ppu.vcount == 11 && frames == 0) {
                EXPECT_EQ(str(tile_at(ppu.render_buffer.data(), 240, 11, 0)), str({9, 1}))
                    << "line 11 starts at the rewritten BG2X";
            }
        }
        if (ev & PPU_EVENT_VBLANK) {
            ppu.end_frame();
            ++vblanks;
        }
        frames += (ev & PPU_EVENT_FRAME) != 0;
    }
    ASSERT_EQ(rendered.size(), 320u);
    for (std::uint32_t i = 0; i < 320; ++i)
        ASSERT_EQ(rendered[i], i % 160) << "render " << i;
    EXPECT_EQ(vblanks, 2);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(ppu.frame_count, 2u);
    EXPECT_EQ(ppu.frame_ready, 1);
    // Two whole frames from zero end at zero again, so any leftover bit shows in the OR.
    EXPECT_EQ(ppu.line | ppu.dot | ppu.dot_cycles, 0u);
    EXPECT_EQ(str(tile_at(ppu.present_buffer.data(), 240, 0, 0)), str({9, 1}))
        << "the second frame starts line 0 at the register";
    // In the second frame column 9 is stepped 11 times: 20 wraps to tile 4.
    EXPECT_EQ(str(tile_at(ppu.present_buffer.data(), 240, 11, 0)), str({(9 + 11) % 16, 1}));
}

} // namespace
} // namespace gba::test
