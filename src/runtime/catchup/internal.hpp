// What the pieces of the catch-up share: the hooks it calls, the pump and
// probe behind runtime_tick's one test of `g_tick_extras`, and the scanline
// render timing. Internal to the catch-up.
#pragma once

#include <cstdint>

#include "runtime/catchup/catch_up.hpp"

namespace halvane::catchup {

// The bits of g_tick_extras.
inline constexpr std::uint8_t kExtraPump = 1;  // a pump hook is set
inline constexpr std::uint8_t kExtraProbe = 2; // the probe window is unread or open

void call_vblank_hook();
void call_line_hook();
// One charge towards the pump interval.
void pump_charge();

// A probe line when the clock lies in the HALVANE_CYC_LO..HI window.
void probe(const char* event, std::uint32_t cycles);
inline void probe_point(const char* event, std::uint32_t cycles) {
    if ((g_tick_extras & kExtraProbe) != 0) [[unlikely]]
        probe(event, cycles);
}

bool phase_prof_on();
void note_render(std::uint64_t ns);

void hooks_reset();
void probe_reset();
void phase_reset();

} // namespace halvane::catchup
