#include "runtime/run/input_replay.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace halvane {
namespace {

// strtoull in `base` from `*at`, as scanf's conversions read a number: leading
// white space and a sign allowed, at least one digit; out of range is no number.
bool scan_number(const char*& at, int base, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(at, &end, base);
    if (end == at || errno == ERANGE)
        return false;
    at = end;
    return true;
}

} // namespace

bool parse_input_trace_record(const std::string& line, InputEvent& event) {
    const char* at = line.c_str();
    unsigned long long frame = 0, keys = 0;
    if (!scan_number(at, 10, frame) || std::strncmp(at, ",0x", 3) != 0)
        return false;
    at += 3;
    if (!scan_number(at, 16, keys) || keys >= 0x400)
        return false;
    event.frame = frame;
    event.keys = static_cast<std::uint16_t>(keys);
    return true;
}

bool load_input_trace(const std::string& path, InputReplay& replay, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "could not open input trace " + path;
        return false;
    }
    std::vector<InputEvent> events;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        InputEvent event;
        if (!parse_input_trace_record(line, event) ||
            (!events.empty() && event.frame < events.back().frame)) {
            *error = "invalid input trace line: " + line;
            return false;
        }
        events.push_back(event);
    }
    if (in.bad()) {
        *error = "could not open input trace " + path;
        return false;
    }
    if (events.empty()) {
        *error = "input trace has no events: " + path;
        return false;
    }
    replay.events = std::move(events);
    replay.cursor = 0;
    replay.active = true;
    return true;
}

} // namespace halvane
