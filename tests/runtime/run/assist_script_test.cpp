// The assist script's parser: the events it gives and the parts it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run/assist_script.hpp"

namespace halvane {
namespace {

// Renders each event as pump:kind/slot/action plus a space, so one string comparison checks all
// four fields and the order, and a mismatch can be read directly. No events give an empty string.
std::string events_text(const std::vector<AssistEvent>& events) {
    std::string s;
    for (const AssistEvent& e : events)
        s += std::to_string(e.pump) + ":" + std::to_string(e.kind) + "/" + std::to_string(e.slot) +
             "/" + e.action + " ";
    return s;
}

TEST(AssistScript, GivesTheEventsOfAScript) {
    struct Case {
        const char* text;
        const char* events;
    };
    // The kinds print as numbers: 0 fast_on, 1 fast_off, 2 save, 3 load, 4 rewind. Actions without
    // a slot carry slot 0. The last semicolon is optional, two events may share a count and keep
    // their order, and an empty script is accepted with no events.
    const Case cases[] = {
        {"120:save3;240:load3;", "120:2/3/save3 240:3/3/load3 "},
        {"1:fast_on;1:fast_off;5:rewind;9:save10", "1:0/0/fast_on 1:1/0/fast_off 5:4/0/rewind "
                                                   "9:2/10/save10 "},
        {"", ""},
        {"7:load1", "7:3/1/load1 "},
    };
    for (const Case& c : cases) {
        std::vector<AssistEvent> events;
        std::string error;
        EXPECT_TRUE(parse_assist_script(c.text, events, &error)) << c.text << ": " << error;
        EXPECT_EQ(events_text(events), c.events) << c.text;
    }
}

TEST(AssistScript, RefusesABadPartByName) {
    struct Case {
        const char* text;
        const char* part;
    };
    const Case cases[] = {
        {"0:save3", "0:save3"},       // counts start at 1
        {"120:save11", "120:save11"}, // slots are 1..10
        {"120:load0", "120:load0"},
        {"120:save", "120:save"}, // a slot is needed
        {"120:save3x", "120:save3x"},
        {"120:save 3", "120:save 3"},
        {"240:save3;120:load3", "120:load3"}, // counts never go down
        {"12a:rewind", "12a:rewind"},         // the count uses all up to the colon
        {":rewind", ":rewind"},
        {"-1:rewind", "-1:rewind"},
        {"99999999999999999999:rewind", "99999999999999999999:rewind"},
        {"5", "5"},
        {"5:jump", "5:jump"},
        {"5:fast_on;;6:fast_off", ""}, // an empty part between two
        {";", ""},
    };
    for (const Case& c : cases) {
        // Starts with one event so that the last check catches a refusal that clears or appends.
        // In "240:save3;120:load3" the first part is good, yet it must not reach the vector
        // either.
        std::vector<AssistEvent> events{{1, kAssistRewind, 0, "rewind"}};
        std::string error;
        EXPECT_FALSE(parse_assist_script(c.text, events, &error)) << c.text;
        // The message quotes the whole refused part, so for an empty part it ends right after the
        // colon and space.
        EXPECT_EQ(error, std::string("invalid Assist script event: ") + c.part) << c.text;
        EXPECT_EQ(events_text(events), "1:4/0/rewind ") << c.text << ": left unchanged";
    }
}

} // namespace
} // namespace halvane
