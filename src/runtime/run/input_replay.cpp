#include "runtime/run/input_replay.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <string_view>

#include "platform/printable.hpp"

namespace halvane {
namespace {

// The longest line read as a record; a longer one is invalid as it stands.
constexpr std::size_t kMaxTraceLine = 1024;
// What a message shows of a line it quotes.
constexpr std::size_t kShownLineBytes = 120;

// strtoull in `base` from `*at`, as scanf's conversions read a number: leading
// white space and a "+" allowed, at least one digit; out of range is no number.
// A "-" is refused: strtoull would negate it into a huge frame.
bool scan_number(const char*& at, int base, unsigned long long& value) {
    const char* digits = at;
    while (std::isspace(static_cast<unsigned char>(*digits)))
        ++digits;
    if (*digits == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(at, &end, base);
    if (end == at || errno == ERANGE)
        return false;
    at = end;
    return true;
}

// One line without its line feed, like std::getline, but never holding more
// than one byte past the record limit: the rest of an overlong line is skipped
// unread into memory, and the line (now over the limit) is refused by the parser.
bool read_trace_line(std::istream& in, std::string& line) {
    char buf[kMaxTraceLine + 2];
    in.getline(buf, sizeof buf);
    const std::streamsize got = in.gcount();
    if (in.fail() && !in.eof() && got == static_cast<std::streamsize>(sizeof buf - 1)) {
        line.assign(buf, static_cast<std::size_t>(got));
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return true;
    }
    if (got == 0 && in.fail())
        return false;
    // gcount counts the line feed when one ended the line.
    const bool ended_by_feed = !in.eof();
    line.assign(buf, static_cast<std::size_t>(ended_by_feed ? got - 1 : got));
    return true;
}

std::string shown_line(const std::string& line) {
    return platform::printable(std::string_view(line).substr(0, kShownLineBytes));
}

} // namespace

bool parse_input_trace_record(const std::string& line, InputEvent& event) {
    // A NUL inside the line would end the scan early and hide what follows.
    if (line.size() > kMaxTraceLine || line.find('\0') != std::string::npos)
        return false;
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
    while (read_trace_line(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        InputEvent event;
        if (!parse_input_trace_record(line, event) ||
            (!events.empty() && event.frame < events.back().frame)) {
            *error = "invalid input trace line: " + shown_line(line);
            return false;
        }
        if (events.size() == kMaxInputTraceEvents) {
            *error = "input trace has too many events: " + path;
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
