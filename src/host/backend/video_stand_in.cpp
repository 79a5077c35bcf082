// Until video presentation is built: opening in borderless or fullscreen mode
// only records the mode; the window stays as InitWindow made it.
#include "host/backend/raylib_backend_state.hpp"

namespace halvane {

void apply_window_mode(RaylibBackend::State& s, int mode) {
    s.fullscreen_mode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
}

} // namespace halvane
