// No window backend is built yet: every run without mode options is headless.
#include "runtime/window/host_window.hpp"

namespace halvane {

bool host_window_available() {
    return false;
}

} // namespace halvane
