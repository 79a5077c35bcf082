/*
 * Turns keyboard, gamepad, mouse and touch state into the per-frame requests the host acts on.
 * poll_input first gathers raw levels into an InputFrame, then poll_backend_frame_input maps them
 * through the key table and compares them with latches kept in State to find new presses. Those
 * latches, the touch fast-forward flag and the rewind deadline last between polls, while the frame
 * is rebuilt each time. InputImpl loads the bindings and drives vibration on the same State.
 */
#include "host/backend/raylib_backend_state.hpp"
#include "host/hostlib/hostlib.hpp"
#include "host/hostlib/joystick.hpp"
#include "host/input/key_census.hpp"
#include "host/input/key_table.hpp"
#include "host/touch/touch_controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace halvane {
namespace {

constexpr int kKeyLeftShift = 340, kKeyLeftControl = 341, kKeyLeftAlt = 342;
constexpr int kKeyRightShift = 344, kKeyRightControl = 345, kKeyRightAlt = 346;
constexpr int kKeyQueueDrain = 16;
constexpr int kJoysticks = 16;
constexpr int kGlfwButtonY = 3;
constexpr int kGlfwButtonGuide = 8;
constexpr float kAxisScale = 32767.0f;
// Compared with axes already scaled to 32767, so the stick must move about a quarter of its travel
// before it acts as a direction.
constexpr int kStickDeadZone = 8192;

// Whole milliseconds of the clock, reduced modulo 2^32 so the value wraps
// instead of overflowing after 24.8 days.
std::int32_t clock_ms(double seconds) {
    // Casting a NaN or an infinity to an integer would be undefined.
    if (!std::isfinite(seconds))
        return 0;
    double ms = std::fmod(std::trunc(seconds * 1000.0), 4294967296.0);
    // fmod keeps the sign of its input, so a negative time is shifted into range before the
    // unsigned cast: -1 second becomes 4294966296 and comes out as -1000.
    if (ms < 0)
        ms += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

bool window_usable(RaylibBackend::State& s) {
    return s.open && s.api->IsWindowReady();
}

int first_gamepad() {
    for (int jid = 0; jid < kJoysticks; ++jid)
        if (hostlib::JoystickPresent(jid) && hostlib::JoystickIsGamepad(jid))
            return jid;
    return -1;
}

void append_held(InputFrame& f, int code) {
    // Once the list is full, further codes are dropped.
    if (f.held_count < kMaxHeldKeys)
        f.held_keys[f.held_count++] = code;
}

bool is_held(const InputFrame& f, int code) {
    // -1 marks an unbound key and must not match, whatever the list holds.
    if (code == -1)
        return false;
    for (int i = 0; i < f.held_count; ++i)
        if (f.held_keys[i] == code)
            return true;
    return false;
}

bool chord_matches(const InputFrame& f, const KeyChord& c) {
    // Modifiers must be equal, not just included: Shift+P does not fire while Ctrl is also down,
    // and a plain Tab chord does not fire with Shift.
    return is_held(f, c.key) && c.mods == f.modifiers;
}

bool pad_binding_active(const InputFrame& f, int binding, int threshold) {
    if (binding >= 1 && binding <= kPadButtonSlots)
        return f.pad_buttons[binding - 1] != 0;
    if (binding >= 100 && binding <= 111) {
        // Binding 109 gives (109 - 100) / 2 = axis 4, and being odd it needs the axis at or above
        // the threshold. Binding 100 is axis 0 at or below the negative threshold.
        const int axis = f.pad_axes[(binding - 100) / 2];
        return (binding % 2 == 0) ? axis <= -threshold : axis >= threshold;
    }
    return false;
}

void read_gamepad(RaylibBackend::State& s, InputFrame& f) {
    s.gamepad_id = first_gamepad();
    // The id may be any of the 16 joysticks, but the index used for vibration covers just 0 to 3;
    // a pad at id 5 gives input without vibration.
    s.gamepad_index = s.gamepad_id >= 0 && s.gamepad_id < 4 ? s.gamepad_id : -1;
    if (s.gamepad_id < 0)
        return;
    hostlib::GamepadState pad{};
    if (!hostlib::GetGamepadState(s.gamepad_id, &pad)) {
        s.gamepad_id = -1;
        s.gamepad_index = -1;
        return;
    }
    const char* guid = hostlib::GetJoystickGUID(s.gamepad_id);
    const bool swapped = guid && std::strcmp(guid, kSwappedFaceGuid) == 0;
    // For the swapped controller, 0 trades with 1 and 2 with 3. The lookup changes which button is
    // read, while slot and game bits still come from the row.
    static constexpr int kSwap[4] = {1, 0, 3, 2};
    std::uint16_t mask = 0;
    for (const GamepadButtonRow& row : gamepad_button_map) {
        const int button =
            swapped && row.glfw_button <= 3 ? kSwap[row.glfw_button] : row.glfw_button;
        if (pad.buttons[button]) {
            f.pad_buttons[row.slot] = 1;
            mask |= row.gba_bits;
        }
    }
    // Y or Guide adds the Menu chord's key to the held list, so the pad shares the press detection
    // of the keyboard hotkey.
    const int menu_key = s.keys.hotkeys[static_cast<int>(HotkeyId::Menu)].key;
    if ((pad.buttons[kGlfwButtonY] || pad.buttons[kGlfwButtonGuide]) && menu_key != -1)
        append_held(f, menu_key);
    for (int i = 0; i < kPadAxes; ++i)
        f.pad_axes[i] = static_cast<int>(pad.axes[i] * kAxisScale);
    // The left stick adds to the direction bits already set by buttons. Negative x is left and
    // negative y is up.
    const int x = f.pad_axes[0], y = f.pad_axes[1];
    if (x < -kStickDeadZone)
        mask |= 0x020;
    else if (x > kStickDeadZone)
        mask |= 0x010;
    if (y < -kStickDeadZone)
        mask |= 0x040;
    else if (y > kStickDeadZone)
        mask |= 0x080;
    f.pad_keys = mask & 0x3FF;
    f.pad_present = 1;
}

void poll_input(RaylibBackend::State& s, InputFrame& f) {
    // Clearing everything first means each early return leaves a frame with nothing pressed.
    f = InputFrame{};
    if (!window_usable(s)) {
        // This flag lives in State and outlasts the frame; left set, it would keep fast-forward on
        // after the window is gone.
        s.touch_ff_held = false;
        return;
    }
    RaylibApi& api = *s.api;
    const double now = s.clock->now();
    f.close_requested = api.WindowShouldClose() ? 1 : 0;

    if (api.IsKeyDown(kKeyLeftShift) || api.IsKeyDown(kKeyRightShift))
        f.modifiers |= kKeyModShift;
    if (api.IsKeyDown(kKeyLeftControl) || api.IsKeyDown(kKeyRightControl))
        f.modifiers |= kKeyModCtrl;
    if (api.IsKeyDown(kKeyLeftAlt) || api.IsKeyDown(kKeyRightAlt))
        f.modifiers |= kKeyModAlt;

    // The queue catches keys pressed and released between two polls, which a level test alone
    // would miss. At most 16 are taken per poll, and each code is logged for its first three
    // sightings.
    int queued[kKeyQueueDrain];
    int queued_count = 0;
    while (queued_count < kKeyQueueDrain) {
        const int code = api.GetKeyPressed();
        if (code == 0)
            break;
        queued[queued_count++] = code;
        const int previous = count_key_sighting(code);
        if (previous < 3)
            hostlib::TraceLog(hostlib::LOG_INFO, "key-census: key=%d (queue, level-down=%s) #%d",
                              code, api.IsKeyDown(code) ? "yes" : "no", previous);
    }

    const KeyTable& t = s.keys;
    auto consider = [&](int code) {
        // Earlier bindings get the room first: the calls below can offer 34 codes for 32 places. A
        // key bound twice takes two entries, which is_held reads the same as one.
        if (code == -1 || f.held_count >= kMaxHeldKeys)
            return;
        bool held = api.IsKeyDown(code) || api.IsKeyPressed(code);
        for (int i = 0; !held && i < queued_count; ++i)
            held = queued[i] == code;
        if (held)
            f.held_keys[f.held_count++] = code;
    };
    for (int code : t.gba_keys)
        consider(code);
    for (int code : t.slot_keys)
        consider(code);
    consider(t.quit_key);
    for (const KeyChord& c : t.hotkeys)
        consider(c.key);
    consider(t.rewind_key);
    consider(t.fast_key);

    // Runs after the keyboard scan, since it may append the Menu key to the same list.
    read_gamepad(s, f);

    f.mouse_down = api.IsMouseButtonDown(0) ? 1 : 0;
    f.mouse_dx = static_cast<int>(api.GetMouseDelta().x);

    // When touch is not polled, nothing else here would release its fast-forward flag.
    if (s.touch_emulation || s.touch_game_claims || s.touch_controls)
        poll_touch(s, f);
    else
        s.touch_ff_held = false;

    f.menu_open = s.menu_open ? 1 : 0;
    f.now_ms = clock_ms(now);
}

} // namespace

void install_default_keys(RaylibBackend::State& s) {
    s.keys = default_key_table();
}

// Forgets what was held. A key still down at the next poll therefore counts as a new press, and a
// held rewind fires at once.
void clear_input_edges(RaylibBackend::State& s) {
    s.quit_held = false;
    std::fill(std::begin(s.hotkey_held), std::end(s.hotkey_held), false);
    std::fill(std::begin(s.slot_held), std::end(s.slot_held), false);
    s.rewind_held = false;
    s.rewind_next_ms = 0;
}

HostFrameInput poll_backend_frame_input(RaylibBackend::State& s) {
    InputFrame f;
    poll_input(s, f);
    const KeyTable& t = s.keys;
    HostFrameInput in;

    // The game mask is active low: it starts with all ten bits set and a held key clears its bit.
    // Key 0 alone gives 0x3FE; pad bit 0x008 as well gives 0x3F6.
    std::uint16_t mask = 0x3FF;
    for (int i = 0; i < kGbaKeyCount; ++i)
        if (is_held(f, t.gba_keys[i]))
            mask &= static_cast<std::uint16_t>(~(1u << i));
    in.raw_keys = mask & static_cast<std::uint16_t>(~(f.pad_keys | f.touch_keys));
    // An open menu hides the keys from the game, while raw_keys still carries them.
    in.keys = f.menu_open ? 0x3FF : in.raw_keys;

    const bool quit = f.close_requested || is_held(f, t.quit_key);
    // A close request or key that stays on over many polls gives one quit.
    if (quit && !s.quit_held)
        in.quit = 1;
    s.quit_held = quit;

    for (int i = 0; i < kSlotCount; ++i) {
        if (!is_held(f, t.slot_keys[i])) {
            s.slot_held[i] = false;
            continue;
        }
        if (s.slot_held[i])
            continue;
        // Latched before Shift is looked at, so pressing Shift later with the slot key still down
        // does not turn a load into a save. If two slot keys go down in one poll, the higher slot
        // wins within each kind.
        s.slot_held[i] = true;
        if (f.modifiers & kKeyModShift)
            in.save_slot = i + 1;
        else
            in.load_slot = i + 1;
    }

    // The entries must follow HotkeyId order. The null one is skipped in the loop below and must
    // not be written through.
    std::uint8_t* const edges[kHotkeyCount] = {
        &in.fullscreen,     &in.pause,          nullptr, // Turbo is held, not an edge
        &in.window_bigger,  &in.window_smaller, &in.volume_up,  &in.volume_down, &in.display_perf,
        &in.solar_brighter, &in.solar_dimmer,   &in.solar_live, &in.menu};
    constexpr int kTurbo = static_cast<int>(HotkeyId::Turbo);
    for (int i = 0; i < kHotkeyCount; ++i) {
        if (i == kTurbo)
            continue;
        if (!chord_matches(f, t.hotkeys[i])) {
            // The latch follows the whole chord, so letting go of the modifier and pressing it
            // again fires the action a second time.
            s.hotkey_held[i] = false;
        } else if (!s.hotkey_held[i]) {
            s.hotkey_held[i] = true;
            *edges[i] = 1;
        }
    }

    in.fast_forward = chord_matches(f, t.hotkeys[kTurbo]) || is_held(f, t.fast_key) ||
                      pad_binding_active(f, t.fast_pad, t.axis_threshold);

    const bool rewind =
        is_held(f, t.rewind_key) || pad_binding_active(f, t.rewind_pad, t.axis_threshold);
    if (rewind) {
        // Wrapping difference read as signed, so the repeat survives the clock's wrap.
        const auto due = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.now_ms) -
                                                   static_cast<std::uint32_t>(s.rewind_next_ms));
        // Fires on the first poll of a hold, then about every 500 ms. Pressed at 1000, the
        // deadline is 1500: a poll at 1499 does nothing, one at 1516 fires and sets 2016. Late
        // polls push later repeats back.
        if (!s.rewind_held || due >= 0) {
            in.rewind = 1;
            s.rewind_next_ms =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(f.now_ms) + 500u);
        }
        s.rewind_held = true;
    } else {
        s.rewind_next_ms = 0;
        s.rewind_held = false;
    }

    if (!f.touch_active && f.mouse_down) {
        in.mouse_drag = 1;
        in.mouse_dx = f.mouse_dx;
    }
    in.went_background = f.went_background;
    in.terminating = f.terminating;
    // Set after the key and pad result, so touch can turn fast-forward on but not off.
    if (s.touch_ff_held)
        in.fast_forward = 1;
    return in;
}

using InputImpl = RaylibBackend::InputImpl;

void InputImpl::poll(InputFrame* out) {
    if (out)
        poll_input(*s_, *out);
}

void InputImpl::configure(const char* config_dir, bool assist_default, int ff_default) {
    State& s = *s_;
    // Defaults come first so that bindings the files do not mention have a value, and a repeated
    // call does not keep old ones. The press latches are not reset here.
    s.keys = default_key_table();
    s.assist_tools = assist_default;
    s.ff_multiplier = std::clamp(ff_default, 2, 10);
    // An empty directory would otherwise read files at the root.
    if (!config_dir || !*config_dir)
        return;
    const std::string dir = std::string(config_dir) + "/";
    read_keybinds_ini(dir + "keybinds.ini", "player1", s.keys);
    read_keymap_ini(dir + "config.ini", "KeyMap", s.keys);
    // The pointers lead into State, so the reader changes the live settings directly.
    read_launcher_ini(dir + "config.ini", "Launcher",
                      LauncherInputSettings{&s.keys, &s.assist_tools, &s.ff_multiplier});
    const KeyChord menu = s.keys.hotkeys[static_cast<int>(HotkeyId::Menu)];
    std::fprintf(stderr, "raylib_backend: Menu hotkey key=%d mods=%u\n", menu.key,
                 static_cast<unsigned>(menu.mods));
}

const KeyTable* InputImpl::key_table() {
    // The caller sees the live table: a later configure changes what it points to.
    return &s_->keys;
}

bool InputImpl::assist_tools() {
    return s_->assist_tools;
}

int InputImpl::fast_forward_multiplier() {
    return s_->ff_multiplier;
}

void InputImpl::set_fast_forward_multiplier(int multiplier) {
    s_->ff_multiplier = std::clamp(multiplier, 2, 10);
}

bool InputImpl::gamepad_present() {
    return window_usable(*s_) && first_gamepad() >= 0;
}

bool InputImpl::has_dual_motor() {
    return false;
}

void InputImpl::vibrate(float left, float right, unsigned ms) {
    State& s = *s_;
    // gamepad_index is set by the last poll, so a pad plugged in since then does not vibrate until
    // another poll has run.
    if (!window_usable(s) || first_gamepad() < 0 || s.gamepad_index == -1)
        return;
    // The library takes seconds: 250 ms is passed as 0.25.
    s.api->SetGamepadVibration(s.gamepad_index, std::clamp(left, 0.0f, 1.0f),
                               std::clamp(right, 0.0f, 1.0f), static_cast<float>(ms) / 1000.0f);
}

void InputImpl::rumble(int ms, float strength) {
    State& s = *s_;
    if (ms < 1)
        return;
    // A negative or NaN strength fails the comparison and becomes 0; values above 1 are cut to 1.
    // Both motors get the same level.
    const float level = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
    if (window_usable(s) && s.api->IsGamepadAvailable(0))
        s.api->SetGamepadVibration(0, level, level, static_cast<float>(ms) / 1000.0f);
}

} // namespace halvane
