// No window backend is built yet: every run without mode options is headless,
// and rumble has nowhere to go.
#include "runtime/window/host_window.hpp"

namespace halvane {

bool host_window_available() {
    return false;
}

} // namespace halvane

extern "C" void host_rumble(float, int) {}
