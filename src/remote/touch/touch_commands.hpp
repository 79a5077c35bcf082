// The TCP touch commands: JSON objects whose "cmd" begins with "touch_" (or is
// "key_synth") inject pointer events, queue frame-timed scripts, push a back
// gesture or report the touch model's state and histories.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvane {

// True when `line` (without its line end) is a touch command; `reply` is then
// set. False leaves `reply` untouched: the line goes on down the chain.
bool handle_touch_command(std::string_view line, std::string& reply);

// {"ok":true,"queued_steps":<count>}
void touch_queued_steps_reply(std::string& reply, std::size_t count);

} // namespace halvane
