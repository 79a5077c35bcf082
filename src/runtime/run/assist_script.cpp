/*
 * Turns the text of an assist script into a list of timed events, or names the first part that
 * does not parse. parse_assist_script cuts the text at each ';' and hands every part to
 * parse_part, which reads the count before the first colon and leaves the rest to parse_action.
 * The count of the last accepted event travels along, so order is checked while parsing.
 */
#include "runtime/run/assist_script.hpp"

#include <cerrno>
#include <cstdlib>

namespace halvane {
namespace {

bool all_digits(const std::string& s) {
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A decimal number of digits only (no sign, no space); false when out of range.
bool decimal(const std::string& s, std::uint64_t& value) {
    if (!all_digits(s))
        return false;
    // The largest value strtoull can return is also a legal number, so only errno tells overflow
    // apart; it is zeroed first because a successful call leaves an old ERANGE standing.
    errno = 0;
    value = std::strtoull(s.c_str(), nullptr, 10);
    return errno != ERANGE;
}

bool parse_action(const std::string& action, AssistEvent& event) {
    static constexpr struct {
        const char* name;
        std::uint32_t kind;
    } kPlain[] = {
        {"fast_on", kAssistFastOn}, {"fast_off", kAssistFastOff}, {"rewind", kAssistRewind}};
    for (const auto& p : kPlain)
        if (action == p.name) {
            event.kind = p.kind;
            return true;
        }
    static constexpr struct {
        const char* prefix;
        std::uint32_t kind;
    } kSlotted[] = {{"save", kAssistSave}, {"load", kAssistLoad}};
    for (const auto& s : kSlotted) {
        const std::string prefix = s.prefix;
        if (action.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::uint64_t slot = 0;
        // What follows the prefix must be digits worth 1 to 10: "save10" passes, while "save",
        // "save0" and "save11" fail.
        if (!decimal(action.substr(prefix.size()), slot) || slot < 1 || slot > 10)
            return false;
        event.kind = s.kind;
        event.slot = static_cast<std::int32_t>(slot);
        return true;
    }
    return false;
}

bool parse_part(const std::string& part, std::uint64_t previous, AssistEvent& event) {
    const std::size_t colon = part.find(':');
    if (colon == std::string::npos || !decimal(part.substr(0, colon), event.pump) ||
        event.pump < 1 || event.pump < previous)
        return false;
    event.action = part.substr(colon + 1);
    return parse_action(event.action, event);
}

} // namespace

bool parse_assist_script(const std::string& text, std::vector<AssistEvent>& events,
                         std::string* error) {
    std::vector<AssistEvent> parsed;
    std::size_t start = 0;
    // A trailing ';' leaves start at the text's size and ends the loop, but an empty part between
    // two ';' has no colon and fails.
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        AssistEvent event;
        if (!parse_part(part, parsed.empty() ? 0 : parsed.back().pump, event)) {
            *error = "invalid Assist script event: " + part;
            return false;
        }
        parsed.push_back(std::move(event));
        start = end + 1;
    }
    events = std::move(parsed);
    return true;
}

} // namespace halvane
