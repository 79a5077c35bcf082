// The host-window facade as the run driver asks it: whether a window backend
// exists in this build.
#pragma once

namespace halvane {

bool host_window_available();

} // namespace halvane

// Rumble for game code: both motors, or the device's pulse, at `strength` for
// `ms` milliseconds.
extern "C" void host_rumble(float strength, int ms);
