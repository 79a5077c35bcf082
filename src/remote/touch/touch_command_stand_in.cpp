// Until the touch commands are built, no line is a touch command: every line
// goes on to the game's and the built-in commands.
#include "remote/touch/touch_command.hpp"

namespace halvane {

bool handle_touch_command(const std::string&, std::string&) {
    return false;
}

} // namespace halvane
