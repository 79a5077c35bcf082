// The touch and key-synthesis commands of the TCP server, asked before any
// other handler of a request line.
#pragma once

#include <string>

namespace halvane {

// True when `line` was a touch command and `reply` holds its answer; false
// leaves `reply` untouched.
bool handle_touch_command(const std::string& line, std::string& reply);

} // namespace halvane
