/*
 * Supplies the default bindings and lets ini sections override them one key at a time. The three
 * readers share read_ini_section and differ in how they turn a value into a binding: key names,
 * whole chords, or numbers passed through leading_int_saturated. Names and defaults sit in arrays
 * whose positions match the table's fields, so an index found by name is used directly to store
 * the result.
 */
#include "host/input/key_table.hpp"

#include "host/ini/ini_reader.hpp"
#include "host/ini/ini_text.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace halvane {

// Positions must match HotkeyId, because read_keymap_ini stores a chord at the index where the
// name was found.
const char* const kHotkeyNames[kHotkeyCount] = {
    "Fullscreen", "Pause",       "Turbo",         "WindowBigger", "WindowSmaller", "VolumeUp",
    "VolumeDown", "DisplayPerf", "SolarBrighter", "SolarDimmer",  "SolarLive",     "Menu"};

// Button 8 has no row, so slots run one behind from button 9 on. Rows with no game bits still fill
// their slot and can serve as pad bindings.
const GamepadButtonRow gamepad_button_map[kGamepadButtonRows] = {
    {0, 0, 0x001},   {1, 1, 0x002},   {2, 2, 0},       {3, 3, 0},      {4, 4, 0x200},
    {5, 5, 0x100},   {6, 6, 0x004},   {7, 7, 0x008},   {9, 8, 0},      {10, 9, 0},
    {11, 10, 0x040}, {12, 11, 0x010}, {13, 12, 0x080}, {14, 13, 0x020}};

KeyTable default_key_table() {
    static constexpr const char* kDefaultChords[kHotkeyCount] = {
        "Alt+Return", "Shift+P", "Tab", "", "", "", "", "F", "", "", "", "Delete"};
    KeyTable t{};
    // Ordered by game key bit: a, b, select, start, right, left, up, down, r, l, the same order as
    // the names in read_keybinds_ini.
    const int gba[kGbaKeyCount] = {88, 90, 344, 257, 262, 263, 265, 264, 86, 67};
    std::copy(std::begin(gba), std::end(gba), t.gba_keys);
    for (int i = 0; i < kSlotCount; ++i)
        t.slot_keys[i] = 290 + i;
    // Slots 1 to 9 get the consecutive codes 290 to 298.
    t.quit_key = 256;
    for (int i = 0; i < kHotkeyCount; ++i)
        t.hotkeys[i] = parse_hotkey(kDefaultChords[i]);
    t.rewind_key = 49;
    t.fast_key = 50;
    // 109 and 111 are the positive directions of axes 4 and 5, the two triggers, and act from
    // 16000 upwards.
    t.rewind_pad = 109;
    t.fast_pad = 111;
    t.axis_threshold = 16000;
    return t;
}

int leading_int_saturated(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Accumulated as a magnitude and capped just past the int range.
    constexpr std::int64_t kCap = std::int64_t{INT_MAX} + 1;
    std::int64_t magnitude = 0;
    // The cap is one past INT_MAX so that INT_MIN can still be reached. "99999999999" stops at
    // 2147483648 and ends as 2147483647, or as -2147483648 with a minus sign. Capping at each
    // digit also keeps the 64-bit product from overflowing.
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min(kCap, magnitude * 10 + (*p - '0'));
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

void read_keybinds_ini(const std::string& path, const char* section, KeyTable& keys) {
    static constexpr const char* kNames[kGbaKeyCount] = {"a",    "b",  "select", "start", "right",
                                                         "left", "up", "down",   "r",     "l"};
    read_ini_section(path, section, [&](const char* key, const char* value) {
        for (int i = 0; i < kGbaKeyCount; ++i)
            if (equals_ignore_case(key, kNames[i]))
                keys.gba_keys[i] = key_code_from_name(value);
    });
}

void read_keymap_ini(const std::string& path, const char* section, KeyTable& keys) {
    read_ini_section(path, section, [&](const char* key, const char* value) {
        for (int i = 0; i < kHotkeyCount; ++i)
            if (equals_ignore_case(key, kHotkeyNames[i]))
                keys.hotkeys[i] = parse_hotkey(value);
    });
}

void read_launcher_ini(const std::string& path, const char* section,
                       const LauncherInputSettings& out) {
    read_ini_section(path, section, [&](const char* key, const char* value) {
        // Parsed before the key is known; a value without digits counts as 0, which turns
        // assist_tools off.
        const int n = leading_int_saturated(value);
        if (equals_ignore_case(key, "assist_tools"))
            *out.assist_tools = n != 0;
        else if (equals_ignore_case(key, "assist_fast_forward_multiplier"))
            *out.ff_multiplier = std::clamp(n, 2, 10);
        else if (equals_ignore_case(key, "assist_rewind_key"))
            out.keys->rewind_key = hid_usage_to_key(n);
        else if (equals_ignore_case(key, "assist_fast_key"))
            out.keys->fast_key = hid_usage_to_key(n);
        else if (equals_ignore_case(key, "assist_rewind_pad"))
            out.keys->rewind_pad = n;
        else if (equals_ignore_case(key, "assist_fast_pad"))
            out.keys->fast_pad = n;
    });
}

} // namespace halvane
