// Until the windowed main loop exists the run driver refuses --window, so a
// run without mode options must not pick a window by default.
#include "runtime/run/window_rule.hpp"

namespace halvane {

bool windowed_run_available() { return false; }

} // namespace halvane
