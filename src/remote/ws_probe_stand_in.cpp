// The widescreen probes are not built yet: arming does nothing.
#include "remote/ws_probe.hpp"

namespace halvane {

void ws_probe_arm() {}

bool ws_probe_armed() {
    return false;
}

void ws_sidecar_arm() {}

bool ws_sidecar_armed() {
    return false;
}

} // namespace halvane
