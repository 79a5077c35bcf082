// The devices the catch-up steps, as one place asks them: the distance to
// the nearest event of any of them. Internal to the catch-up.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"

namespace halvane::catchup {

// The smallest distance to any device event; 1 when a device reports 0.
inline std::uint32_t next_event_distance(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    const std::uint32_t d =
        std::min({ppu.cycles_to_next_event(), bus.io.cycles_to_timer_overflow(),
                  bus.apu.cycles_to_next_event(), bus.io.cycles_to_sio_event()});
    return d == 0 ? 1 : d;
}

} // namespace halvane::catchup
