/*
 * Maps the touch model's small numeric codes to the words of its JSON; a code past the end of its
 * table gets a fallback word instead of an out-of-range read.
 */
#include "remote/touch/touch_records.hpp"

namespace halvane {

namespace {

template <std::size_t N>
const char* name_of(const char* const (&names)[N], std::uint8_t value, const char* other) {
    return value < N ? names[value] : other;
}

} // namespace

const char* gesture_kind_name(std::uint8_t kind) {
    // The code is the index, so the words must stay in the order of the enum's values.
    static const char* const names[] = {
        "tap",   "long_press",     "drag_begin",       "drag_move", "drag_end",
        "swipe", "two_finger_tap", "three_finger_tap", "back",      "cancel"};
    return name_of(names, kind, "unknown");
}

const char* touch_phase_name(std::uint8_t phase) {
    static const char* const names[] = {"down", "move", "up", "cancel"};
    return name_of(names, phase, "unknown");
}

const char* touch_source_name(std::uint8_t source) {
    static const char* const names[] = {"finger", "mouse", "tcp"};
    return name_of(names, source, "unknown");
}

const char* touch_swipe_name(std::uint8_t swipe) {
    static const char* const names[] = {"none", "left", "right", "up", "down"};
    return name_of(names, swipe, "none");
}

} // namespace halvane
