// Until the key tables and input census are built: no default key table is
// installed, there is no edge state to clear, and every frame reads all GBA
// keys released with no request.
#include "host/backend/raylib_backend_state.hpp"

namespace halvane {

void install_default_keys(RaylibBackend::State&) {}

void clear_input_edges(RaylibBackend::State&) {}

HostFrameInput poll_backend_frame_input(RaylibBackend::State&) {
    HostFrameInput in;
    in.keys = 0x3FF;
    in.raw_keys = 0x3FF;
    return in;
}

} // namespace halvane
