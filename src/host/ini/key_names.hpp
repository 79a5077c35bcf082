// Key names, hotkey chords and USB HID usages as the settings files write
// them, turned into raylib key codes (-1: unbound).
#pragma once

namespace halvane {

// Modifier mask bits of a chord (either side of the keyboard).
inline constexpr int kKeyModShift = 1;
inline constexpr int kKeyModCtrl = 2;
inline constexpr int kKeyModAlt = 4;

struct KeyChord {
    int key = -1;
    int mods = 0;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// A single character (letter in any case, digit, space) or a named key such as
// "left ctrl", "esc", "F5" in any case; -1 for anything else.
int key_code_from_name(const char* name);

// "Ctrl+", "Alt+" and "Shift+" prefixes (with case, any order, repeated) before
// a key name; {-1, 0} when the key is unknown.
KeyChord parse_hotkey(const char* text);

// The key of a USB HID keyboard usage, -1 for usages without one.
int hid_usage_to_key(int usage);

} // namespace halvane
