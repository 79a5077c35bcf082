// The window backend's key bindings, one poll's raw input, and the readers of
// the three settings sections that rebind keys.
#pragma once

#include "host/ini/key_names.hpp"

#include <cstdint>
#include <string>

namespace halvane {

enum class HotkeyId : int {
    Fullscreen = 0,
    Pause,
    Turbo,
    WindowBigger,
    WindowSmaller,
    VolumeUp,
    VolumeDown,
    DisplayPerf,
    SolarBrighter,
    SolarDimmer,
    SolarLive,
    Menu,
};
inline constexpr int kHotkeyCount = 12;
// Also the [KeyMap] keys, in HotkeyId order.
extern const char* const kHotkeyNames[kHotkeyCount];

inline constexpr int kGbaKeyCount = 10; // KEYINPUT bit order
inline constexpr int kSlotCount = 9;    // slots 1..9
inline constexpr int kMaxHeldKeys = 32;

// Key codes are the library's (-1 unbound). A pad binding is a button slot + 1
// (1..17) or an axis direction 100..111 (axis (b - 100) / 2; even: at or below
// -axis_threshold, odd: at or above +axis_threshold); anything else is unbound.
struct KeyTable {
    int gba_keys[kGbaKeyCount];
    int slot_keys[kSlotCount];
    int quit_key;
    KeyChord hotkeys[kHotkeyCount];
    int rewind_key;
    int fast_key;
    int rewind_pad;
    int fast_pad;
    int axis_threshold;
};

KeyTable default_key_table();

struct GamepadButtonRow {
    int glfw_button;
    int slot;
    std::uint16_t gba_bits;
};
inline constexpr int kGamepadButtonRows = 14;
extern const GamepadButtonRow gamepad_button_map[kGamepadButtonRows];
// A controller that reports A/B and X/Y the other way round.
inline constexpr const char* kSwappedFaceGuid = "05000000c82d00001251000000010000";

inline constexpr int kPadButtonSlots = 17;
inline constexpr int kPadAxes = 6;

struct InputFrame {
    int held_count;
    int held_keys[kMaxHeldKeys];
    int modifiers; // kKeyMod* bits
    std::uint8_t close_requested;
    std::uint8_t went_background;
    std::uint8_t terminating;
    std::uint8_t pad_present;
    std::uint8_t pad_buttons[kPadButtonSlots];
    int pad_axes[kPadAxes]; // left X, left Y, right X, right Y, left trigger, right trigger
    std::uint16_t pad_keys; // active high
    std::uint8_t mouse_down;
    int mouse_dx;
    std::uint8_t touch_active;
    std::uint16_t touch_keys; // active high
    std::uint8_t menu_open;
    int now_ms; // milliseconds modulo 2^32
};

// The leading integer of `text` as atoi reads it, saturated to the int range.
int leading_int_saturated(const char* text);

// [player1]: "a" .. "l" rebind gba_keys to key names.
void read_keybinds_ini(const std::string& path, const char* section, KeyTable& keys);
// [KeyMap]: the hotkey names rebind chords.
void read_keymap_ini(const std::string& path, const char* section, KeyTable& keys);

struct LauncherInputSettings {
    KeyTable* keys;
    bool* assist_tools;
    int* ff_multiplier;
};
// [Launcher]: the assist switch, the fast-forward multiplier, and the rewind
// and fast keys (USB HID usages) and pad bindings.
void read_launcher_ini(const std::string& path, const char* section,
                       const LauncherInputSettings& out);

} // namespace halvane
