/*
 * Checks the three ways a key reaches the program as a number: by name, by a hotkey text with
 * modifiers, and by HID usage. Each test walks a table and expects -1 for whatever has no key.
 */
#include "host/ini/key_names.hpp"

#include <gtest/gtest.h>

namespace halvane {
namespace {

TEST(KeyNames, NamesGiveRaylibCodes) {
    struct Case {
        const char* name;
        int code;
    };
    // Letters give their upper-case ASCII code in either case, and F1 to F12 run from 290, so F12
    // is 290 + 11 = 301. "f012" fails although its number is 12.
    const Case cases[] = {
        {"q", 81},
        {"Q", 81},
        {"7", 55},
        {" ", 32},
        {"-", -1},
        {"", -1},
        {"F12", 301},
        {"f1", 290},
        {"f13", -1},
        {"f0", -1},
        {"fa", -1},
        {"f012", -1},
        {"left ctrl", 341},
        {"Left Control", 341},
        {"ESC", 256},
        {"kp_enter", 257},
        {"Right Super", 347},
        {"none", -1},
        {"space", 32},
        {"backslash", 92},
        {"leftctrl", -1},
        {"rshift", 344},
        {"DownArrow", 264},
        {"ralt", 346},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_code_from_name(c.name), c.code) << '"' << c.name << '"';
    EXPECT_EQ(key_code_from_name(nullptr), -1);
}

TEST(KeyNames, HotkeyChords) {
    struct Case {
        const char* text;
        KeyChord chord;
    };
    // The modifier bits add up: Shift 1, Ctrl 2, Alt 4, so Shift+Ctrl gives 3 and a repeated Ctrl
    // stays 2. A bad key name drops the modifiers already read.
    const Case cases[] = {
        {"Shift+Ctrl+F5", {294, 3}}, {"alt+return", {-1, 0}},
        {"Alt+", {-1, 0}},           {"Ctrl+Alt+Shift+Tab", {258, 7}},
        {"Ctrl+Ctrl+q", {81, 2}},    {"F1", {290, 0}},
        {"Ctrl+nothing", {-1, 0}},   {"", {-1, 0}},
    };
    for (const Case& c : cases) {
        const KeyChord got = parse_hotkey(c.text);
        EXPECT_EQ(got.key, c.chord.key) << '"' << c.text << '"';
        EXPECT_EQ(got.mods, c.chord.mods) << '"' << c.text << '"';
    }
    EXPECT_EQ(parse_hotkey(nullptr), (KeyChord{-1, 0}));
}

TEST(KeyNames, HidUsages) {
    struct Case {
        int usage;
        int code;
    };
    // Usages 4 to 29 run from A to Z. For the digits 1 comes first and 0 last: 30 gives 49, 38
    // gives 57 and 39 gives 48.
    const Case cases[] = {
        {4, 65},    {29, 90},  {30, 49},  {37, 56}, {38, 57},  {39, 48},     {40, 257},  {44, 32},
        {45, -1},   {58, 290}, {69, 301}, {70, -1}, {82, 265}, {224, 341},   {226, 342}, {227, -1},
        {230, 346}, {231, -1}, {3, -1},   {0, -1},  {-5, -1},  {100000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hid_usage_to_key(c.usage), c.code) << "usage " << c.usage;
}

} // namespace
} // namespace halvane
