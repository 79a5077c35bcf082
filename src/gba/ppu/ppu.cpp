/*
 * Turns cycles into dots and lines and reports the display events crossed on the way. A caller can
 * ask how far off the next event is, advance by that much and act on the returned bits. Resetting,
 * switching rendering off or changing a margin also forgets what the rows were composed from, so
 * later lines are not matched against old pixels.
 */
#include "gba/ppu/ppu.hpp"

#include <algorithm>

#include "gba/ppu/mod_hooks.hpp"

namespace gba {

GbaPpu::GbaPpu() : render_buffer(kBufferBytes, 0), present_buffer(kBufferBytes, 0) {}

void GbaPpu::reset() {
    ppu_clear_mod_hooks();
    bg2_latch = AffineLatch{};
    bg3_latch = AffineLatch{};
    line = 0;
    dot = 0;
    dot_cycles = 0;
    vcount = 0;
    frame_count = 0;
    frame_ready = 0;
    std::fill(render_buffer.begin(), render_buffer.end(), std::uint8_t{0xFF});
    std::fill(present_buffer.begin(), present_buffer.end(), std::uint8_t{0xFF});
    render_stale_ = false;
    composed_.fill(0);
    forget_lines();
}

void GbaPpu::set_rendering_enabled(bool on) {
    rendering_enabled = on ? 1 : 0;
    if (!on) {
        std::fill(render_buffer.begin(), render_buffer.end(), std::uint8_t{0});
        std::fill(present_buffer.begin(), present_buffer.end(), std::uint8_t{0});
        // Both buffers now hold the same bytes, so no row is left to bring up to date from the
        // published frame.
        render_stale_ = false;
        forget_lines();
    }
}

void GbaPpu::set_margins(std::uint32_t left, std::uint32_t right, std::uint32_t top,
                         std::uint32_t bottom) {
    left = std::min(left, kMaxMarginSide);
    right = std::min(right, kMaxMarginSide);
    top = std::min(top, kMaxMarginVertical);
    bottom = std::min(bottom, kMaxMarginVertical);
    if (left != margin_left || right != margin_right || top != margin_top ||
        bottom != margin_bottom) {
        frame_ready = 0;
        settle_render_buffer(); // in the geometry the rows were composed in
        forget_lines();
    }
    margin_left = left;
    margin_right = right;
    margin_top = top;
    margin_bottom = bottom;
}

std::uint32_t GbaPpu::advance(std::uint32_t cycles, std::uint32_t vcount_compare) {
    // 64-bit sum: a caller may hand a whole frame or more in one step. Whole
    // dots are taken a line at a time rather than one by one.
    const std::uint64_t pending = static_cast<std::uint64_t>(dot_cycles) + cycles;
    std::uint64_t dots = pending / kCyclesPerDot;
    // The remainder carries over, so many small steps land on the same dot as one large step.
    dot_cycles = static_cast<std::uint32_t>(pending % kCyclesPerDot);
    std::uint32_t events = 0;
    while (dots > 0) {
        // A dot past the line (only a hand-set one) ends the line at the next step.
        const std::uint32_t to_line_end = dot < kDotsPerLine ? kDotsPerLine - dot : 1;
        if (dots < to_line_end) {
            const auto next_dot = static_cast<std::uint32_t>(dot + dots);
            // Fires only when this step crosses dot 252: from dot 250, 12 cycles are 3 dots,
            // reaching 253, so HBlank is reported; the next step starts past it and stays silent.
            if (dot < kHblankDot && next_dot >= kHblankDot)
                events |= PPU_EVENT_HBLANK;
            dot = next_dot;
            break;
        }
        dots -= to_line_end;
        // The step runs to the line's end, so HBlank is due unless it was passed earlier. Bits are
        // ORed, so a step over several lines reports each kind of event once.
        if (dot < kHblankDot)
            events |= PPU_EVENT_HBLANK;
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
        // Compared after the wrap to 0, so a target of 0 matches at the start of a frame; a target
        // of 228 or more never matches.
        if (next == (vcount_compare & 0xFFFF))
            events |= PPU_EVENT_VCOUNT;
    }
    return events;
}

std::uint32_t GbaPpu::cycles_to_next_event() const {
    const std::uint32_t target =
        dot < kHblankDot ? kHblankDot * kCyclesPerDot : kDotsPerLine * kCyclesPerDot;
    // At dot 250 with dot_cycles 3, the target is 1008 and the distance 8, which leaves 5 cycles.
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
