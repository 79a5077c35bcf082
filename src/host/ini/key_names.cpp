/*
 * Turns key names, hotkey texts and USB HID usage numbers into one set of key codes, with -1 for
 * no key. parse_hotkey strips the modifier prefixes and leaves the rest to key_code_from_name,
 * which tries single characters, then the name list, then F1 to F12. hid_usage_to_key is separate
 * and uses arithmetic for letters and digits and a table built at compile time for the rest.
 */
#include "host/ini/key_names.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/ini/ini_text.hpp"

namespace halvane {
namespace {

struct NamedKey {
    std::string_view name;
    int code;
};

// Several spellings may share a code, and names may contain spaces. "none" gives -1, the same
// answer as an unknown name. One-character names would never be reached here, since
// key_code_from_name settles those first.
constexpr NamedKey kNamedKeys[] = {
    {"tab", 258},           {"esc", 256},         {"escape", 256},    {"del", 261},
    {"delete", 261},        {"enter", 257},       {"return", 257},    {"kp_enter", 257},
    {"space", 32},          {"backspace", 259},   {"backslash", 92},  {"right", 262},
    {"rightarrow", 262},    {"left", 263},        {"leftarrow", 263}, {"down", 264},
    {"downarrow", 264},     {"up", 265},          {"uparrow", 265},   {"lshift", 340},
    {"shift", 340},         {"left shift", 340},  {"rshift", 344},    {"right shift", 344},
    {"lctrl", 341},         {"ctrl", 341},        {"lcontrol", 341},  {"left ctrl", 341},
    {"left control", 341},  {"rctrl", 345},       {"rcontrol", 345},  {"right ctrl", 345},
    {"right control", 345}, {"lalt", 342},        {"alt", 342},       {"left alt", 342},
    {"ralt", 346},          {"right alt", 346},   {"left gui", 343},  {"left super", 343},
    {"right gui", 347},     {"right super", 347}, {"none", -1},
};

constexpr int kFirstTableUsage = 40;
constexpr int kLastTableUsage = 230;

// Usages 40..230; only the keys raylib has a code for.
constexpr std::array<std::int16_t, kLastTableUsage - kFirstTableUsage + 1> make_hid_table() {
    std::array<std::int16_t, kLastTableUsage - kFirstTableUsage + 1> table{};
    // Usages not set below must read as "no key"; the zeros of a fresh array would pass for a
    // code.
    for (auto& entry : table)
        entry = -1;
    auto set = [&table](int usage, int code) {
        table[usage - kFirstTableUsage] = static_cast<std::int16_t>(code);
    };
    set(40, 257); // Enter
    set(41, 256); // Escape
    set(42, 259); // Backspace
    set(43, 258); // Tab
    set(44, 32);  // Space
    set(49, 92);  // Backslash
    for (int f = 0; f < 12; ++f)
        set(58 + f, 290 + f); // F1..F12
    set(76, 261);             // Delete
    set(79, 262);             // Right
    set(80, 263);             // Left
    set(81, 264);             // Down
    set(82, 265);             // Up
    set(224, 341);            // Left Control
    set(225, 340);            // Left Shift
    set(226, 342);            // Left Alt
    set(228, 345);            // Right Control
    set(229, 344);            // Right Shift
    set(230, 346);            // Right Alt
    return table;
}

// Being constexpr, the table is filled by the compiler, so a usage outside its bounds in
// make_hid_table would fail the build.
constexpr auto kHidTable = make_hid_table();

} // namespace

int key_code_from_name(const char* name) {
    if (name == nullptr || *name == '\0')
        return -1;
    const std::size_t length = std::strlen(name);
    if (length == 1) {
        const char c = name[0];
        if (c == ' ')
            return 32;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            return c;
        // Lower-case letters give the code of the capital: "a" and "A" are both 65.
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 'A';
        return -1;
    }
    for (const NamedKey& key : kNamedKeys)
        if (equals_ignore_case(name, key.name))
            return key.code;
    // The length limit leaves room for two digits at most. "f12" gives 289 + 12 = 301, while "f0"
    // and "f13" fall through to -1.
    if (length <= 3 && ascii_lower(name[0]) == 'f') {
        const int n = std::atoi(name + 1);
        if (n >= 1 && n <= 12)
            return 289 + n;
    }
    return -1;
}

// Prefixes must be spelled exactly as listed, while the key name after them may be in any case.
// "Ctrl+Shift+f5" gives key 294 with both modifiers.
KeyChord parse_hotkey(const char* text) {
    if (text == nullptr || *text == '\0')
        return {};
    static constexpr struct {
        std::string_view prefix;
        int mod;
    } kPrefixes[] = {{"Ctrl+", kKeyModCtrl}, {"Alt+", kKeyModAlt}, {"Shift+", kKeyModShift}};
    std::string_view rest(text);
    int mods = 0;
    // Passes repeat until one strips nothing, so the prefixes may come in any order. For
    // "Shift+Ctrl+A" the first pass removes "Shift+" and the second "Ctrl+".
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto& p : kPrefixes)
            if (rest.starts_with(p.prefix)) {
                rest.remove_prefix(p.prefix.size());
                mods |= p.mod;
                stripped = true;
            }
    }
    const int key = key_code_from_name(std::string(rest).c_str());
    // An unknown key drops the modifiers as well, so no chord of modifiers alone comes back.
    if (key == -1)
        return {};
    return {key, mods};
}

int hid_usage_to_key(int usage) {
    // Letters run in the same order in both sets: 4 + 61 = 65 for A, up to 29 + 61 = 90 for Z.
    if (usage >= 4 && usage <= 29)
        return usage + 61;
    // HID puts the digit 0 after 9, so 1 to 8 are shifted by 19 (30 gives 49), and 9 and 0 have
    // their own cases below.
    if (usage >= 30 && usage <= 37)
        return usage + 19;
    if (usage == 38)
        return 57;
    if (usage == 39)
        return 48;
    // The bounds check keeps the index inside the table; gaps in it, such as usage 227, still
    // answer -1.
    if (usage >= kFirstTableUsage && usage <= kLastTableUsage)
        return kHidTable[usage - kFirstTableUsage];
    return -1;
}

} // namespace halvane
