// The host frame service's state work: rewind capture and rewind, the
// savestate slots, the observe server's requests and the suspend state of a
// background or terminate event. Internal to the service.
#pragma once

#include "runtime/run/host_frame_service.hpp"

namespace halvane {

struct HostFrameInput;

// False while the game gates the assist tools and the player has them off.
bool assist_tools_allowed(HostFrameService& s);

void capture_rewind(HostFrameService& s);
void rewind_step(HostFrameService& s);
void serve_observe_request(HostFrameService& s);
void serve_state_slots(HostFrameService& s, const HostFrameInput& in);
void suspend_on_event(HostFrameService& s, const HostFrameInput& in);

} // namespace halvane
