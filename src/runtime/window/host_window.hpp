// The host-window facade as the run driver asks it: whether a window backend
// exists in this build.
#pragma once

namespace halvane {

bool host_window_available();

} // namespace halvane
