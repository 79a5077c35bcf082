/*
 * Keeps the touch pad's visibility, the touch policy and the saved settings together in the shared
 * backend state. Whether the pad shows comes from the policy until a user choice is loaded or
 * made; that sets `pad_user_set` and from then on outranks the policy. A choice made here is saved
 * at once. The policy also decides which gestures TouchState treats as the game's and how long a
 * long press takes.
 */
#include "host/ini/touch_ini.hpp"
#include "host/touch/touch_controls.hpp"
#include "remote/touch/touch_clock.hpp"
#include "remote/touch/touch_state.hpp"

#include <algorithm>
#include <cstdio>

namespace halvane {
namespace {

constexpr std::uint32_t kTapMs = 350;
constexpr std::uint32_t kLongPressClaimedMs = 450;
constexpr std::uint32_t kLongPressMs = 650;

} // namespace

// Writes just what the user has chosen; a default stays unset, so a later policy can still decide
// it.
void save_touch_ini(RaylibBackend::State& s) {
    TouchIniValues values;
    if (s.pad_user_set)
        values.pad_visible = s.pad_visible;
    if (s.toggle_saved) {
        values.toggle_x = s.toggle_x;
        values.toggle_y = s.toggle_y;
    }
    save_touch_ini(s.config_dir, values);
}

void set_touch_pad_visible(RaylibBackend::State& s, bool shown) {
    shown = shown && s.touch_controls;
    // A first call that matches the default still goes on, so that it is recorded as the user's
    // choice.
    if (shown == s.pad_visible && s.pad_user_set)
        return;
    s.pad_visible = shown;
    s.pad_user_set = true;
    s.last_touch_ms = touch_clock_ms();
    s.pad_idle_hidden = false;
    // Lets go of buttons under fingers already on the pad, so that none stays pressed across the
    // switch.
    for (auto& [id, p] : s.pad_pointers)
        if (p.active && p.on_pad)
            p.pad_bits = 0;
    save_touch_ini(s);
    std::fprintf(stderr, "raylib_backend: touch pad %s\n", shown ? "shown" : "hidden");
}

using OverlayImpl = RaylibBackend::OverlayImpl;

void OverlayImpl::set_draw_callback(void (*callback)(HostOverlay& overlay)) {
    s_->draw_callback = callback;
}

void OverlayImpl::set_touch_policy(const TouchPolicy& policy) {
    State& s = *s_;
    s.touch_game_claims = policy.game_claims != 0;
    s.touch_claims = policy.claims;
    s.touch_emulation = policy.emulation != 0;
    s.idle_hide_seconds = std::max(0, policy.idle_hide_seconds);
    s.touch_scale = policy.pad_scale;
    s.last_touch_ms = touch_clock_ms();
    s.pad_idle_hidden = false;
    // Must come before the pad's visibility, which depends on it.
    if (s.touch_emulation)
        s.touch_controls = true;
    if (!s.pad_user_set)
        s.pad_visible = policy.pad_mode > 0 && s.touch_controls;

    TouchState& model = TouchState::instance();
    model.set_claims(s.touch_game_claims ? s.touch_claims : 0);
    const bool game_long_press =
        s.touch_game_claims && (s.touch_claims & TouchState::kClaimLongPress);
    // A long press the game claims takes 450 ms, any other 650.
    model.set_gesture_timing(kTapMs, game_long_press ? kLongPressClaimedMs : kLongPressMs);

    std::fprintf(stderr,
                 "raylib_backend: touch policy=%s claims=0x%x pad=%s(%s) emulation=%s "
                 "px_per_mm=%.2f insets=%d,%d,%d,%d\n",
                 s.touch_game_claims ? "game" : "none", static_cast<unsigned>(s.touch_claims),
                 s.pad_visible ? "visible" : "hidden", s.pad_user_set ? "saved" : "default",
                 s.touch_emulation ? "on" : "off", double(s.px_per_mm), s.safe_insets[0],
                 s.safe_insets[1], s.safe_insets[2], s.safe_insets[3]);
}

void OverlayImpl::load_touch_settings(const char* config_dir) {
    State& s = *s_;
    // Null keeps the directory set before.
    if (config_dir)
        s.config_dir = config_dir;
    if (s.config_dir.empty())
        return;
    TouchIniValues values;
    read_touch_ini(s.config_dir + "/config.ini", "Touch", values);
    if (values.pad_visible) {
        s.pad_visible = s.touch_controls && *values.pad_visible;
        s.pad_user_set = true;
    }
    // One saved coordinate is enough to mark the toggle as placed; the other keeps its present
    // value.
    if (values.toggle_x) {
        s.toggle_x = *values.toggle_x;
        s.toggle_saved = true;
    }
    if (values.toggle_y) {
        s.toggle_y = *values.toggle_y;
        s.toggle_saved = true;
    }
}

void OverlayImpl::set_pad_visible(bool shown) {
    set_touch_pad_visible(*s_, shown);
}

bool OverlayImpl::pad_visible() {
    return s_->pad_visible;
}

} // namespace halvane
