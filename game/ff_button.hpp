// The on-screen "FF" button for touch screens: a pill at the top of the
// window that toggles fast-forward when a finger lands on it. It shows only
// while the screen was touched in the last 15 seconds. Drawn once per
// presented frame on the window's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "remote/touch/touch_records.hpp"

namespace halvane {
class HostOverlay;
}

namespace zeth {

inline constexpr int kFfKnownIds = 16;

struct FfButtonState {
    bool active; // the toggle: fast-forward held
    bool drawn_before;
    std::uint32_t last_draw_ms;
    bool touch_seen;
    std::uint32_t last_touch_ms;         // of the last draw that saw a pointer down
    std::int32_t known_ids[kFfKnownIds]; // pointers already down at an earlier draw
    std::int32_t known_count;
};

extern FfButtonState g_ff_button;

// Handles the touches and draws; nothing for null.
void ff_button_draw(halvane::HostOverlay* overlay);
bool ff_button_active();

// Test seams: where the pointers down come from (default: the touch model)
// and where the press pulse goes (default: the host).
using FfPointerSource = std::vector<halvane::TouchPointerView> (*)();
using FfPulseFn = void (*)(int ms, float strength);
extern FfPointerSource g_ff_pointer_source;
extern FfPulseFn g_ff_pulse;

// Tests: the state to zero and the seams to default.
void ff_button_reset_for_tests();

} // namespace zeth
