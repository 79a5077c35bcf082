// Whether a run without mode options opens a window or runs one headless frame.
#pragma once

#include "runtime/config/launch_config.hpp"

namespace halvane {

enum class DefaultWindow {
    kUnchanged,        // netplay, --steps, --frames, --tcp or an explicit --window
    kOpenWindow,       // quiet and window set
    kOneHeadlessFrame, // --frames 1
};

DefaultWindow default_window_rule(const LaunchConfig& config, bool netplay,
                                  bool window_backend_available);
void apply_default_window(DefaultWindow choice, LaunchConfig& config);

// Whether the run driver can run a window at all: start-up opens one by
// default only when this and the backend both answer yes.
bool windowed_run_available();

} // namespace halvane
