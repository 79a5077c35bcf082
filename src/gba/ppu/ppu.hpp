// The picture chip: dot and line timing that the hardware catch-up steps, the
// display events a step crossed, and the BG2/BG3 affine reference latches.
// 4 cycles a dot, 308 dots a line (HBlank from dot 252), 228 lines a frame
// (VBlank from line 160).
#pragma once

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t PPU_EVENT_VBLANK = 0x1;
inline constexpr std::uint32_t PPU_EVENT_HBLANK = 0x100;
inline constexpr std::uint32_t PPU_EVENT_VCOUNT = 0x10000;
inline constexpr std::uint32_t PPU_EVENT_FRAME = 0x1000000;

// A background's internal reference point (28-bit signed 20.8 values, kept
// sign-extended) and whether the guest rewrote its registers since the last line.
struct AffineLatch {
    std::int32_t ref_x = 0;
    std::int32_t ref_y = 0;
    std::uint8_t x_valid = 0;
    std::uint8_t y_valid = 0;
    std::uint8_t x_written = 0;
    std::uint8_t y_written = 0;
};

class GbaPpu {
public:
    static constexpr std::uint32_t kCyclesPerDot = 4;
    static constexpr std::uint32_t kDotsPerLine = 308;
    static constexpr std::uint32_t kHblankDot = 252;
    static constexpr std::uint32_t kLinesPerFrame = 228;
    static constexpr std::uint32_t kVblankLine = 160;
    static constexpr std::uint32_t kCyclesPerFrame = kCyclesPerDot * kDotsPerLine * kLinesPerFrame;

    // Steps the timing by `cycles`; answers the PPU_EVENT_* bits crossed.
    // `vcount_compare` is DISPSTAT's VCount target.
    std::uint32_t advance(std::uint32_t cycles, std::uint32_t vcount_compare);
    // Cycles until the next HBlank start or line end; at least 1.
    std::uint32_t cycles_to_next_event() const;
    // bg 2 or 3 (others ignored); the next rendered line reloads that point.
    void mark_affine_reference_written(std::uint32_t bg, bool is_y);

    std::uint32_t line = 0;       // 0..227
    std::uint32_t dot = 0;        // 0..307
    std::uint32_t dot_cycles = 0; // 0..3, towards the next dot
    std::uint16_t vcount = 0;     // the line last entered
    std::uint64_t frame_count = 0;
    AffineLatch bg2_latch;
    AffineLatch bg3_latch;
};

} // namespace gba
