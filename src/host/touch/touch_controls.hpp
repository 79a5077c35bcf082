// The touch steps the backend's adapters share: the pad's layout for the
// current window, its visibility and saved state, the touch block of the input
// poll and the pad's drawing in the present.
#pragma once

#include "host/backend/raylib_backend_state.hpp"
#include "host/touch/touch_pad_layout.hpp"

namespace halvane {

class HostOverlay;
struct InputFrame;

// From the display's density (not the policy's pad scale), the insets, the
// last present's view and the toggle position.
TouchPadLayout touch_pad_layout_for(const RaylibBackend::State& s, int screen_w, int screen_h);

// Honoured only with touch controls (else false); saved and logged on a change.
void set_touch_pad_visible(RaylibBackend::State& s, bool shown);
// Rewrites the [Touch] section of the config directory's "config.ini".
void save_touch_ini(RaylibBackend::State& s);

// Routes this frame's pointers to the pad, the toggle, the FF button or the
// touch model; fills the frame's touch fields.
void poll_touch(RaylibBackend::State& s, InputFrame& f);

// The pad and its toggle as the state asks, then the long-press rings unless
// the menu is open. Window pixels.
void draw_touch_controls(const RaylibBackend::State& s, HostOverlay& overlay);

} // namespace halvane
