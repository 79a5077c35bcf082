/*
 * Runs one pass of housekeeping around the emulated machine in a windowed run. One HostFrameInput
 * is polled per pass and handed down the steps: the pause menu and the assist script write their
 * requests into it, then the keypad, tilt, suspend, hotkey and state steps act on it. It is gone
 * at the end of the pass, so what must last longer, such as the script cursor and the pause flag,
 * is kept in HostFrameService.
 */
#include "runtime/run/host_frame_service.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "host/backend/window_backend.hpp"
#include "host/menu/menu_model.hpp"
#include "host/overlay/host_overlay.hpp"
#include "host/pause/pause_menu.hpp"
#include "remote/touch/touch_clock.hpp"
#include "remote/touch/touch_state.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/frame_service_states.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/input_automation.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/window/frame_pacer.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

constexpr std::uint16_t kNoKeys = 0x3FF;
constexpr float kTiltLimit = 1536.0f;

void open_pause_menu(HostFrameService& s, TouchState& touch) {
    pause_menu_open(s.menu, s.menu_backend);
    touch.cancel_active(touch_clock_ms());
}

void run_pause_menu(HostFrameService& s, HostFrameInput& in) {
    MenuModel* m = s.menu;
    TouchState& touch = TouchState::instance();
    if (in.menu != 0) {
        if (m->open != 0)
            pause_menu_close(m);
        else
            open_pause_menu(s, touch);
    }
    // With the menu closed, any host gesture opens it; with it open, only `back` closes it.
    for (const TouchGesture& action : touch.take_host_actions()) {
        if (m->open == 0)
            open_pause_menu(s, touch);
        else if (action.kind == TouchGestureKind::back)
            pause_menu_close(m);
    }
    const std::vector<TouchPointerView> pointers = touch.active_pointers();
    MenuPointer pointer{};
    if (!pointers.empty()) {
        // The menu draws in window pixels: the pointer's drawable position.
        pointer.x = pointers.front().dx;
        pointer.y = pointers.front().dy;
        pointer.down = 1;
        pointer.valid = 1;
        pointer.pressed = s.prev_pointer_down ? 0 : 1;
    } else {
        // Set only in the pass right after the last pointer lifts, with `valid` left at 0, which
        // gives the menu its release edge.
        pointer.was_down = s.prev_pointer_down ? 1 : 0;
    }
    s.prev_pointer_down = !pointers.empty();
    pause_menu_tick(m, s.menu_backend, &in, &pointer);
    // A menu request replaces a slot asked for by the polled input, and is cleared here so that it
    // is passed on once.
    if (m->save_request != 0) {
        in.save_slot = m->save_request;
        m->save_request = 0;
    }
    if (m->load_request != 0) {
        in.load_slot = m->load_request;
        m->load_request = 0;
    }
    // Done after the tick because the menu is handed the same input; the game then sees every key
    // released, KEYINPUT being active low.
    if (m->open != 0)
        in.keys = kNoKeys;
}

void fire_assist_events(HostFrameService& s, HostFrameInput& in) {
    ++s.assist_pump;
    const std::vector<AssistEvent>& events = s.input->assist;
    // Events must be sorted by pump, since the scan stops at the first one still to come. The
    // counter is 1 on the first pass, so pumps 0 and 1 both fire there. Of two saves in one pass,
    // the later one's slot wins.
    while (s.assist_cursor < events.size() && events[s.assist_cursor].pump <= s.assist_pump) {
        const AssistEvent& e = events[s.assist_cursor++];
        switch (e.kind) {
        case kAssistFastOn:
            s.assist_fast = true;
            break;
        case kAssistFastOff:
            s.assist_fast = false;
            break;
        case kAssistSave:
            in.save_slot = e.slot;
            break;
        case kAssistLoad:
            in.load_slot = e.slot;
            break;
        case kAssistRewind:
            in.rewind = 1;
            break;
        default:
            break;
        }
        std::printf("assist_script_event pump=%llu action=%s\n",
                    static_cast<unsigned long long>(e.pump), e.action.c_str());
        std::fflush(stdout);
    }
}

void feed_tilt(HostFrameService& s, const HostFrameInput& in) {
    gba::GbaGyro& gyro = s.bus->gyro;
    if (!gyro.enabled())
        return;
    // A mouse drag replaces the tilt and is not added to it. With both factors at 1, a drag of 10
    // gives 250, a tilt of 0.5 gives -64, and a drag of 100 gives 2500, held to 1536.
    const float x =
        in.mouse_drag != 0 ? static_cast<float>(in.mouse_dx) * 25.0f : -128.0f * in.tilt;
    float value = x * s.config->gyro_sensitivity * s.gyro_factor;
    // Limited before the conversion: a huge or NaN tilt has no integer.
    value = std::isnan(value) ? 0.0f : std::clamp(value, -kTiltLimit, kTiltLimit);
    gyro.set_value(static_cast<std::int32_t>(value));
}

void solar_override(HostFrameService& s, const HostFrameInput& in) {
    if (!s.bus->solar.enabled())
        return;
    std::int32_t& index = g_solar_override_index;
    if (in.solar_live != 0) {
        index = -1;
        std::printf("solar_override=off (%s)\n", g_solar_level_provider != nullptr
                                                     ? "game provider resumes"
                                                     : "no provider, sensor dark");
        std::fflush(stdout);
        return;
    }
    if ((in.solar_brighter != 0) == (in.solar_dimmer != 0))
        return;
    // From no override, brighter starts at the lowest level and dimmer at the highest; further
    // steps stop at 8 and 0.
    if (in.solar_brighter != 0)
        index = index < 0 ? 0 : std::min(index + 1, 8);
    else
        index = index < 0 ? 8 : std::max(index - 1, 0);
    std::printf("solar_level=%d/9 brightness=%u (override; SolarLive releases)\n", index + 1,
                static_cast<unsigned>(solar_level_source()));
    std::fflush(stdout);
}

void fast_forward(HostFrameService& s, const HostFrameInput& in) {
    s.fast_forward_multiplier = std::clamp(host_window_fast_forward_multiplier(*s.window), 2, 10);
    const bool game = s.options->fast_forward_active != nullptr && s.options->fast_forward_active();
    // Worked out afresh on each pass; the assist gate covers the game's own request as well as the
    // player's.
    s.fast_forward_active = (game || in.fast_forward != 0) && assist_tools_allowed(s);
}

void hotkeys(HostFrameService& s, const HostFrameInput& in) {
    HostWindow& w = *s.window;
    if (in.fullscreen != 0) {
        if (host_window_fullscreen_mode(w) != 0)
            host_window_set_fullscreen_mode(w, 0);
        else
            host_window_set_fullscreen_mode(w,
                                            s.config->fullscreen != 0 ? s.config->fullscreen : 1);
    }
    if (in.window_bigger != 0)
        host_window_step_window_scale(w, +1);
    if (in.window_smaller != 0)
        host_window_step_window_scale(w, -1);
    if (in.volume_up != 0)
        host_window_set_volume(w, host_window_volume(w) + 10);
    if (in.volume_down != 0)
        host_window_set_volume(w, host_window_volume(w) - 10);
    if (in.display_perf != 0)
        host_window_set_show_fps(w, !host_window_show_fps(w));
    if (in.pause != 0) {
        s.paused = !s.paused;
        if (!s.paused && s.pacer != nullptr)
            s.pacer->reset();
    }
}

} // namespace

RewindRing make_rewind_ring(std::uint8_t seconds, std::uint8_t interval) {
    RewindRing ring;
    ring.interval = interval == 0 ? 1 : interval;
    // 10 seconds at interval 15 give (600 + 14) / 15 = 40, plus 1 = 41 entries: that many are
    // needed to span 40 gaps, the full 600 frames. For 0 seconds the capacity stays 0, which makes
    // capture_rewind() return at once.
    if (seconds != 0)
        ring.capacity = (std::size_t{seconds} * 60 + ring.interval - 1) / ring.interval + 1;
    return ring;
}

void host_frame_service(HostFrameService& s) {
    if (s.config->window == 0)
        return;
    gba::GbaIo& io = s.bus->io;
    capture_rewind(s);
    HostFrameInput in = host_window_poll_frame_input(*s.window);
    if (s.menu_available)
        run_pause_menu(s, in);
    serve_observe_request(s);
    fire_assist_events(s, in);
    if (s.assist_fast)
        in.fast_forward = 1;
    if (!s.input->replay.active)
        io.set_host_keys(in.keys);
    feed_tilt(s, in);
    // Recorded after the keys are set, so the trace holds this pass's keys. Both words are active
    // low, so AND merges the presses: 0x3FE and 0x3FD give 0x3FC, two keys down.
    if (s.input->recorder.is_open())
        s.input->recorder.record(s.ppu->frame_count, io.host_keys & io.automation_keys & kNoKeys);
    // Only the flag is set; the rest of the pass still runs.
    if (in.quit != 0)
        *s.stop = true;
    if (in.went_background != 0 || in.terminating != 0)
        suspend_on_event(s, in);
    solar_override(s, in);
    fast_forward(s, in);
    hotkeys(s, in);
    if (assist_tools_allowed(s))
        serve_state_slots(s, in);
    // Slots go first: a successful slot load has emptied the ring, so a rewind in the same pass
    // finds no entry and leaves the loaded state alone.
    if (in.rewind != 0 && assist_tools_allowed(s))
        rewind_step(s);
}

} // namespace halvane
