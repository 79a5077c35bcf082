// The devices the catch-up steps, as one place asks them: the distance to
// the nearest event of any of them, and to the nearest one that can act.
// Internal to the catch-up.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gba/bus/bus.hpp"
#include "gba/io/registers.hpp"
#include "gba/ppu/ppu.hpp"

namespace halvane::catchup {

// The timers' and the serial port's distances, asked only while they can
// have an event (the common case, every device slice, has neither).
inline std::uint32_t timer_distance(const gba::GbaIo& io) {
    return io.timers_any_enabled() ? io.cycles_to_timer_overflow() : 0xFFFFFFFFu;
}
inline std::uint32_t sio_distance(const gba::GbaIo& io) {
    return io.sio_active() ? io.cycles_to_sio_event() : 0xFFFFFFFFu;
}

// The smallest distance to any device event; 1 when a device reports 0.
inline std::uint32_t next_event_distance(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    const std::uint32_t d = std::min({ppu.cycles_to_next_event(), timer_distance(bus.io),
                                      bus.apu.cycles_to_next_event(), sio_distance(bus.io)});
    return d == 0 ? 1 : d;
}

// The picture chip's next event that does more than move its own timing (see
// on_events): a visible line's HBlank (the line drawn, HBlank DMA), the VBlank
// start and the wrap to line 0 (the line hook); every event while DISPSTAT
// asks for HBlank or VCount interrupts. The others only change what DISPSTAT
// and VCOUNT read, and a read catches up first.
inline std::uint32_t ppu_acting_distance(const gba::GbaPpu& ppu, std::uint16_t dispstat) {
    using P = gba::GbaPpu;
    constexpr std::uint32_t kLine = P::kDotsPerLine * P::kCyclesPerDot;
    constexpr std::uint32_t kHblank = P::kHblankDot * P::kCyclesPerDot;
    const std::uint32_t next = ppu.cycles_to_next_event();
    if ((dispstat & (gba::kDispstatHblankIrq | gba::kDispstatVcountIrq)) != 0 ||
        ppu.dot >= P::kDotsPerLine || ppu.line >= P::kLinesPerFrame)
        return next;
    std::uint32_t target; // from the start of the current line
    if (ppu.line >= P::kVblankLine)
        target = (P::kLinesPerFrame - ppu.line) * kLine;
    else if (ppu.dot < P::kHblankDot)
        target = kHblank;
    else if (ppu.line == P::kVblankLine - 1)
        target = kLine;
    else
        target = kLine + kHblank;
    const std::uint32_t at = ppu.dot * P::kCyclesPerDot + ppu.dot_cycles;
    return target > at ? std::max(target - at, next) : next;
}

// The distance the budget runs to with the sparse budget: the next event
// that can act. Sound blocks never do (the mix reads only what IO stores,
// which catch up first); every timer overflow and serial event counts.
inline std::uint32_t next_acting_distance(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    const std::uint32_t d = std::min({ppu_acting_distance(ppu, bus.io.dispstat()),
                                      timer_distance(bus.io), sio_distance(bus.io)});
    return d == 0 ? 1 : d;
}

} // namespace halvane::catchup
