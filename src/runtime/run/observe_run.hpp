// Observe mode as the windowed loop starts and stops it: the server on a
// thread of its own, reading this run's machine, handing savestates and guest
// calls to the frame service's slot. Internal to the run driver.
#pragma once

#include <cstdint>

#include "remote/observe_hooks.hpp"
#include "runtime/run/machine.hpp"

namespace halvane {

struct HostWindow;

struct ObserveRun {
    ObserveHooks hooks;
    ObserveServer server;
};

// The hooks on this run's machine; the frame service's slot and the window's
// picture come from the caller.
void fill_observe_hooks(ObserveHooks& hooks, RunMachine& machine, const RunOptions& options,
                        ObserverRequestSlot* slot, ObserveFrameCopy copy_last_frame);
// What "presented" copies: the window's last picture (false without one).
ObserveFrameCopy window_frame_copy(HostWindow* window);

// Starts the server on `port` (1 to 65535; anything else starts nothing) and
// prints its line; `observe.hooks` filled first. True when started.
bool start_observe_server(ObserveRun& observe, int port);
// Releases a waiting hook, stops the server and joins its thread.
void observe_server_stop(ObserveRun& observe);

} // namespace halvane
