/*
 * Settles what a run does when its options leave that open, and writes the choice back into the
 * launch options. The checks run in order: netplay, a step or frame count or a TCP port outranks
 * the window setting.
 */
#include "runtime/run/window_rule.hpp"

namespace halvane {

DefaultWindow default_window_rule(const LaunchConfig& config, bool netplay,
                                  bool window_backend_available) {
    if (netplay || config.steps_set || config.frames_set || config.tcp_port > 0)
        return DefaultWindow::kUnchanged;
    // An explicit window of 0 gives one headless frame, even with a backend.
    if (config.window_explicit)
        return config.window ? DefaultWindow::kUnchanged : DefaultWindow::kOneHeadlessFrame;
    return window_backend_available ? DefaultWindow::kOpenWindow : DefaultWindow::kOneHeadlessFrame;
}

void apply_default_window(DefaultWindow choice, LaunchConfig& config) {
    switch (choice) {
    case DefaultWindow::kOpenWindow:
        config.quiet = 1;
        config.window = 1;
        break;
    case DefaultWindow::kOneHeadlessFrame:
        config.frames = 1;
        config.frames_set = 1;
        break;
    case DefaultWindow::kUnchanged:
        break;
    }
}

} // namespace halvane
