// The assist script (HALVANE_ASSIST_SCRIPT): assist actions at given counts of
// host frame service calls, e.g. "120:save3;240:load3;". Parsed at set-up;
// the host frame service fires the events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane {

enum AssistKind : std::uint32_t {
    kAssistFastOn = 0,
    kAssistFastOff = 1,
    kAssistSave = 2,
    kAssistLoad = 3,
    kAssistRewind = 4,
};

struct AssistEvent {
    std::uint64_t pump = 0; // the service call count at which it fires
    std::uint32_t kind = kAssistFastOn;
    std::int32_t slot = 0; // 1..10 for a save or load
    std::string action;    // as written, for the event's progress line
};

// "count:action" parts split at ';' (a trailing ';' allowed); counts from 1,
// never going down. False with the message (without the "[halvane:runtime] "
// prefix) naming the first bad part; `events` is then unchanged.
bool parse_assist_script(const std::string& text, std::vector<AssistEvent>& events,
                         std::string* error);

} // namespace halvane
