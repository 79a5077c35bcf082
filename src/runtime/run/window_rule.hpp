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

} // namespace halvane
