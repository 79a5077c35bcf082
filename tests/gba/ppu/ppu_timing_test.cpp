// Dot and line timing of the picture chip and the events a step crosses.
#include <gtest/gtest.h>

#include <memory>

#include "gba/ppu/ppu.hpp"

namespace gba {
namespace {

// The chip holds its frame buffers, so it is made once and never copied.
std::unique_ptr<GbaPpu> at(std::uint32_t line, std::uint32_t dot, std::uint32_t dot_cycles = 0) {
    auto ppu = std::make_unique<GbaPpu>();
    ppu->line = line;
    // The chip holds the line number twice, and both copies must agree before a step.
    ppu->vcount = static_cast<std::uint16_t>(line);
    ppu->dot = dot;
    ppu->dot_cycles = dot_cycles;
    return ppu;
}

TEST(PpuTiming, AdvanceCases) {
    struct Case {
        const char* what;
        std::uint32_t line, dot, dot_cycles;
        std::uint32_t cycles, compare;
        std::uint32_t events;
        std::uint32_t line_after, dot_after, dot_cycles_after;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {"under one dot", 0, 0, 0, 3, 0xFFFF, 0, 0, 0, 3, 0},
        {"completing a dot", 0, 0, 3, 1, 0xFFFF, 0, 0, 1, 0, 0},
        {"HBlank start", 5, 251, 0, 4, 0xFFFF, PPU_EVENT_HBLANK, 5, 252, 0, 0},
        {"VBlank and VCount", 159, 307, 0, 4, 160, PPU_EVENT_VBLANK | PPU_EVENT_VCOUNT, 160, 0, 0,
         0},
        {"frame and VCount 0", 227, 307, 0, 4, 0, PPU_EVENT_FRAME | PPU_EVENT_VCOUNT, 0, 0, 0, 1},
        {"compare uses the low 16 bits", 9, 307, 0, 4, 0x1000A, PPU_EVENT_VCOUNT, 10, 0, 0, 0},
        {"line end without events", 10, 307, 2, 5, 0xFFFF, 0, 11, 0, 3, 0},
        {"a whole frame", 100, 17, 2, 280896, 0xFFFF,
         PPU_EVENT_HBLANK | PPU_EVENT_VBLANK | PPU_EVENT_FRAME, 100, 17, 2, 1},
        {"a whole frame from 0", 0, 0, 0, 280896, 0xFFFF,
         PPU_EVENT_HBLANK | PPU_EVENT_VBLANK | PPU_EVENT_FRAME, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const auto chip = at(c.line, c.dot, c.dot_cycles);
        GbaPpu& ppu = *chip;
        const std::uint32_t got = ppu.advance(c.cycles, c.compare);
        EXPECT_EQ(got, c.events) << c.what << std::hex << ": events 0x" << got;
        EXPECT_EQ(ppu.line, c.line_after) << c.what << ": line";
        EXPECT_EQ(ppu.vcount, c.line_after) << c.what << ": vcount";
        EXPECT_EQ(ppu.dot, c.dot_after) << c.what << ": dot";
        EXPECT_EQ(ppu.dot_cycles, c.dot_cycles_after) << c.what << ": dot_cycles";
        EXPECT_EQ(ppu.frame_count, c.frames) << c.what << ": frames";
    }
}

TEST(PpuTiming, OneFrameInDotSteps) {
    GbaPpu ppu;
    std::uint32_t hblanks = 0, vblanks = 0, frames = 0;
    // A step of one dot can hold at most one event of each kind, so adding up the flags counts the
    // events themselves.
    for (std::uint32_t c = 0; c < GbaPpu::kCyclesPerFrame; c += 4) {
        const std::uint32_t e = ppu.advance(4, 0xFFFF);
        hblanks += (e & PPU_EVENT_HBLANK) != 0;
        vblanks += (e & PPU_EVENT_VBLANK) != 0;
        frames += (e & PPU_EVENT_FRAME) != 0;
    }
    // HBlank comes on all 228 lines, also those in VBlank.
    EXPECT_EQ(hblanks, 228u);
    EXPECT_EQ(vblanks, 1u);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(ppu.frame_count, 1u);
}

TEST(PpuTiming, CyclesToNextEvent) {
    struct Case {
        std::uint32_t dot, dot_cycles, expected;
    };
    // The next stop is dot 252 or, from there on, the end of the line, even if that end raises no
    // event. From dot 100 with 2 cycles done it is 152 * 4 - 2 = 606 cycles; from dot 252 it is 56
    // * 4 = 224.
    const Case cases[] = {
        {0, 0, 1008}, {251, 3, 1}, {251, 0, 4}, {252, 0, 224}, {307, 3, 1}, {100, 2, 606},
    };
    for (const Case& c : cases) {
        const auto ppu = at(0, c.dot, c.dot_cycles);
        EXPECT_EQ(ppu->cycles_to_next_event(), c.expected)
            << "dot " << c.dot << ", dot_cycles " << c.dot_cycles;
    }
}

TEST(PpuTiming, AffineReferenceWrites) {
    GbaPpu ppu;
    ppu.mark_affine_reference_written(2, false);
    ppu.mark_affine_reference_written(3, true);
    // Only ids 2 and 3 have a latch. Id 1 is sent with Y and id 4 with X, so a mix-up with BG2 or
    // BG3 would set one of the two flags expected to stay 0.
    ppu.mark_affine_reference_written(1, true);
    ppu.mark_affine_reference_written(4, false);
    EXPECT_EQ(ppu.bg2_latch.x_written, 1);
    EXPECT_EQ(ppu.bg2_latch.y_written, 0);
    EXPECT_EQ(ppu.bg3_latch.x_written, 0);
    EXPECT_EQ(ppu.bg3_latch.y_written, 1);
}

} // namespace
} // namespace gba
