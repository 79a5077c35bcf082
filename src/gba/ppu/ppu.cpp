#include "gba/ppu/ppu.hpp"

namespace gba {

std::uint32_t GbaPpu::advance(std::uint32_t cycles, std::uint32_t vcount_compare) {
    // 64-bit sum: a caller may hand a whole frame or more in one step.
    std::uint64_t pending = static_cast<std::uint64_t>(dot_cycles) + cycles;
    std::uint32_t events = 0;
    while (pending >= kCyclesPerDot) {
        pending -= kCyclesPerDot;
        ++dot;
        if (dot == kHblankDot)
            events |= PPU_EVENT_HBLANK;
        if (dot == kDotsPerLine) {
            dot = 0;
            std::uint32_t next = line + 1;
            if (next == kLinesPerFrame) {
                next = 0;
                ++frame_count;
                events |= PPU_EVENT_FRAME;
            } else if (line == kVblankLine - 1) {
                events |= PPU_EVENT_VBLANK;
            }
            line = next;
            vcount = static_cast<std::uint16_t>(next);
            if (next == (vcount_compare & 0xFFFF))
                events |= PPU_EVENT_VCOUNT;
        }
    }
    dot_cycles = static_cast<std::uint32_t>(pending);
    return events;
}

std::uint32_t GbaPpu::cycles_to_next_event() const {
    const std::uint32_t target =
        dot < kHblankDot ? kHblankDot * kCyclesPerDot : kDotsPerLine * kCyclesPerDot;
    const std::uint32_t distance = target - kCyclesPerDot * dot;
    return dot_cycles < distance ? distance - dot_cycles : 1;
}

void GbaPpu::mark_affine_reference_written(std::uint32_t bg, bool is_y) {
    AffineLatch* latch = bg == 2 ? &bg2_latch : bg == 3 ? &bg3_latch : nullptr;
    if (latch == nullptr)
        return;
    (is_y ? latch->y_written : latch->x_written) = 1;
}

} // namespace gba
