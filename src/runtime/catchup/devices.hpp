// The devices the catch-up steps, as one place asks them: the distance to
// the nearest event of any of them, and one step of the timers and the
// serial port. Internal to the catch-up.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"

namespace halvane::catchup {

inline constexpr std::uint32_t kNoEvent = 0xFFFFFFFF;

// The timers and the serial port step only once the IO block counts them;
// until then they have no events.
template <typename Io> std::uint32_t timer_distance(Io& io) {
    if constexpr (requires { io.cycles_to_timer_overflow(); })
        return io.cycles_to_timer_overflow();
    else
        return kNoEvent;
}
template <typename Io> std::uint32_t sio_distance(Io& io) {
    if constexpr (requires { io.cycles_to_sio_event(); })
        return io.cycles_to_sio_event();
    else
        return kNoEvent;
}
template <typename Io> void step_timers_and_sio(Io& io, std::uint32_t cycles) {
    if constexpr (requires { io.timers_step(cycles); })
        io.timers_step(cycles);
    if constexpr (requires { io.sio_step(cycles); })
        io.sio_step(cycles);
}

// The smallest distance to any device event; 1 when a device reports 0.
inline std::uint32_t next_event_distance(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    const std::uint32_t d = std::min({ppu.cycles_to_next_event(), timer_distance(bus.io),
                                      bus.apu.cycles_to_next_event(), sio_distance(bus.io)});
    return d == 0 ? 1 : d;
}

} // namespace halvane::catchup
