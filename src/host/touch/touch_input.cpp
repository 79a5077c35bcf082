/*
 * Each poll turns raylib's touch points, plus the left mouse button under touch emulation, into
 * tracked pointers. A pointer gets its role at first contact (toggle, FF button, pad or game), and
 * the entry in pad_pointers carries that role from poll to poll until the pointer lifts. Game
 * pointers go to TouchState as down, move and up events. Pad pointers merge into the frame's key
 * bits, and the toggle flips or moves the pad. The model's layout and clock tick come before the
 * pointer events, and the key bits are gathered last, once lifted pointers are gone.
 */
#include "host/hostlib/hostlib.hpp"
#include "host/input/key_table.hpp"
#include "host/touch/touch_controls.hpp"
#include "remote/touch/touch_clock.hpp"
#include "remote/touch/touch_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace halvane {
namespace {

using State = RaylibBackend::State;

constexpr int kMaxTouchPoints = 16;
// Key of the emulated mouse pointer in pad_pointers. send() clears the sign bit, so the model sees
// it as 0x7FFFFFFF.
constexpr int kMouseId = -1;
constexpr int kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2;
constexpr int kKeyBack = 4;
constexpr int kKeyBackspace = 259;
constexpr float kDragStartMm = 2.5f;

struct HostPointer {
    int id;
    float x, y;
    std::uint8_t is_mouse;
};

// What one poll works out once and hands to its helpers. The rectangles in pad stay as they were
// at the start of the poll, even while a drag moves the toggle.
struct Frame {
    float screen_w, screen_h;
    TouchPadLayout pad;
    TouchLayout model;
    std::uint32_t now;
    float grow;      // hit margin around the rectangles
    float drag_from; // pixels a toggle touch moves before it drags
    // Still false on the poll whose touch wakes an idle-hidden pad.
    bool pad_active;
    bool toggle_usable;
};

// The margins change order on the way: a state holding 1, 2, 3, 4 (left, top, right, bottom)
// becomes 1, 3, 2, 4 in the model.
TouchLayout model_layout(const State& s, int screen_w, int screen_h) {
    TouchLayout l;
    l.drawable_w = screen_w;
    l.drawable_h = screen_h;
    l.layout_x = s.view_rect[0];
    l.layout_y = s.view_rect[1];
    l.layout_w = s.view_rect[2];
    l.layout_h = s.view_rect[3];
    l.scale = s.integer_scale;
    l.view_w = s.game_width;
    l.view_h = s.game_height;
    const int* vm = s.view_margins; // left, top, right, bottom
    l.margins = {std::uint32_t(vm[0]), std::uint32_t(vm[2]), std::uint32_t(vm[1]),
                 std::uint32_t(vm[3])}; // left, right, top, bottom
    l.px_per_mm = s.px_per_mm * s.touch_scale;
    l.insets = {s.safe_insets[0], s.safe_insets[1], s.safe_insets[2], s.safe_insets[3]};
    return l;
}

// Carries the window position as well as the view position, with the result of the mapping in
// in_view.
void send(const Frame& fr, const TrackedPointer& p, TouchPhase phase) {
    TouchPointerInput e;
    e.t_ms = fr.now;
    e.pointer = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.id) & 0x7FFFFFFFu);
    e.phase = phase;
    e.source = p.is_mouse ? TouchSource::mouse : TouchSource::finger;
    e.dx = p.x;
    e.dy = p.y;
    e.in_view = layout_window_to_view(fr.model, p.x, p.y, &e.vx, &e.vy);
    TouchState::instance().push_pointer_event(e);
}

bool toggle_hit(const Frame& fr, float x, float y) {
    return fr.toggle_usable && pad_rect_hit(fr.pad.toggle, x, y, fr.grow);
}

// Decides the pointer's role for the rest of its life. The toggle is asked first, then FF, then
// the pad keys, and only a touch that hits none of them reaches the game. With the pad inactive
// the bits are 0, so touches there go to the game while the toggle can still be hit.
void track_new(State& s, const Frame& fr, const HostPointer& hp) {
    TrackedPointer p;
    p.id = hp.id;
    p.active = 1;
    p.x = p.start_x = hp.x;
    p.y = p.start_y = hp.y;
    p.is_mouse = hp.is_mouse;
    const std::uint16_t bits = fr.pad_active ? pad_bits_at(fr.pad, hp.x, hp.y, fr.grow) : 0;
    if (toggle_hit(fr, hp.x, hp.y)) {
        p.on_toggle = 1;
        const PadRect& t = fr.pad.toggle;
        // Distance from the finger to the toggle's centre, so a drag does not make it jump:
        // touched at 90 with its centre at 100 the offset is 10, and a finger moved to 150 puts
        // the centre at 160.
        p.toggle_dx = t.x + t.w / 2 - hp.x;
        p.toggle_dy = t.y + t.h / 2 - hp.y;
    } else if (fr.pad_active && pad_rect_hit(fr.pad.ff, hp.x, hp.y, fr.grow)) {
        p.on_ff = 1;
    } else if (bits == 0) {
        p.to_game = 1;
        send(fr, p, TouchPhase::down);
    } else {
        p.on_pad = 1;
        p.pad_bits = bits;
    }
    s.pad_pointers[hp.id] = p;
}

void follow(State& s, const Frame& fr, TrackedPointer& p, const HostPointer& hp) {
    p.x = hp.x;
    p.y = hp.y;
    if (p.on_pad) {
        // The pointer stays a pad pointer even at 0 bits, so a thumb may cross the dead zone from
        // Left to Right without turning into a game touch.
        p.pad_bits = pad_bits_at(fr.pad, p.x, p.y, fr.grow);
    } else if (p.on_ff) {
        // Once the finger leaves the button no role is left, so sliding back does not resume fast
        // forward; it takes a new touch.
        p.on_ff = fr.pad_active && pad_rect_hit(fr.pad.ff, p.x, p.y, fr.grow);
    } else if (p.to_game) {
        send(fr, p, TouchPhase::move);
    } else if (p.on_toggle) {
        // Latched: a finger that returns to its start is still dragging, and its release saves
        // instead of flipping the pad.
        if (!p.dragging && std::hypot(p.x - p.start_x, p.y - p.start_y) > fr.drag_from)
            p.dragging = 1;
        if (p.dragging) {
            // The centre is stored as a fraction of the area inside the insets, so it survives a
            // resize. With 1000 usable pixels and no left inset, a centre at 250 becomes 0.25. The
            // lower limit of 1 keeps the divisor positive.
            const float il = float(s.safe_insets[0]), it = float(s.safe_insets[1]);
            const float uw = std::max(1.0f, fr.screen_w - il - float(s.safe_insets[2]));
            const float uh = std::max(1.0f, fr.screen_h - it - float(s.safe_insets[3]));
            s.toggle_x = std::clamp((p.x + p.toggle_dx - il) / uw, 0.0f, 1.0f);
            s.toggle_y = std::clamp((p.y + p.toggle_dy - it) / uh, 0.0f, 1.0f);
            s.toggle_saved = true;
        }
    }
}

// Works from the last position follow() stored, as a lifted pointer has no current one. A drag
// writes the new place to the config; a tap flips the pad only if it ended on the toggle.
void release(State& s, const Frame& fr, const TrackedPointer& p) {
    if (p.to_game) {
        send(fr, p, TouchPhase::up);
    } else if (p.on_toggle) {
        if (p.dragging)
            save_touch_ini(s);
        else if (pad_rect_hit(fr.pad.toggle, p.x, p.y, fr.grow))
            set_touch_pad_visible(s, !s.pad_visible);
    }
}

// Builds a finished tap without going through the tracked pointers, so the start and end points
// are the same.
void push_mouse_gesture(const Frame& fr, TouchGestureKind kind, std::uint8_t fingers, float x,
                        float y) {
    TouchGesture g;
    g.kind = kind;
    g.t_ms = fr.now;
    g.dx = g.start_dx = x;
    g.dy = g.start_dy = y;
    g.start_in_view = layout_window_to_view(fr.model, x, y, &g.x, &g.y);
    g.start_x = g.x;
    g.start_y = g.y;
    g.fingers = fingers;
    g.source = TouchSource::mouse;
    TouchState::instance().push_gesture(g);
}

} // namespace

TouchPadLayout touch_pad_layout_for(const State& s, int screen_w, int screen_h) {
    TouchPadParams p;
    p.screen_w = float(screen_w);
    p.screen_h = float(screen_h);
    p.px_per_mm = s.px_per_mm;
    p.inset_left = s.safe_insets[0];
    p.inset_top = s.safe_insets[1];
    p.inset_right = s.safe_insets[2];
    p.inset_bottom = s.safe_insets[3];
    p.view_x = s.view_rect[0];
    p.view_y = s.view_rect[1];
    p.view_w = s.view_rect[2];
    p.view_h = s.view_rect[3];
    p.view_scale = s.integer_scale;
    p.toggle_x = s.toggle_x;
    p.toggle_y = s.toggle_y;
    p.toggle_saved = s.toggle_saved ? 1 : 0;
    return compute_touch_pad_layout(p);
}

void poll_touch(State& s, InputFrame& f) {
    RaylibApi& api = *s.api;
    TouchState& model = TouchState::instance();
    Frame fr;
    const int screen_w = api.GetScreenWidth();
    const int screen_h = api.GetScreenHeight();
    fr.screen_w = float(screen_w);
    fr.screen_h = float(screen_h);
    fr.now = touch_clock_ms();
    fr.model = model_layout(s, screen_w, screen_h);
    model.set_layout(fr.model);
    model.tick(fr.now);

    // Read from the pointers of the previous poll, as this poll's list is not gathered yet.
    bool pad_held = false;
    for (const auto& [id, p] : s.pad_pointers)
        pad_held = pad_held || (p.active && (p.on_pad || p.on_toggle));
    if (s.idle_hide_seconds > 0 && s.touch_controls && s.pad_visible && !s.pad_idle_hidden &&
        !pad_held) {
        // In u32 with the difference read as signed, so the clock may wrap.
        const std::uint32_t due =
            static_cast<std::uint32_t>(s.idle_hide_seconds) * 1000u + s.last_touch_ms;
        // With 5 s and a last touch at 0xFFFFF000, due wraps to 904. At 0xFFFFFF00 the signed
        // difference is -1160, so the pad stays; at 904 it is 0 and the pad hides.
        if (static_cast<std::int32_t>(fr.now - due) >= 0) {
            s.pad_idle_hidden = true;
            std::fprintf(stderr, "raylib_backend: pad idle-hidden (%d s quiet)\n",
                         s.idle_hide_seconds);
        }
    }

    fr.pad = touch_pad_layout_for(s, screen_w, screen_h);
    const float density = std::max(1.0f, s.px_per_mm * s.touch_scale);
    fr.grow = 2.0f * density;
    fr.drag_from = kDragStartMm * density;

    HostPointer list[kMaxTouchPoints + 1];
    int count = 0;
    // Bounds the count to the array, whose one extra slot is for the mouse.
    const int points = std::clamp(api.GetTouchPointCount(), 0, kMaxTouchPoints);
    for (int i = 0; i < points; ++i) {
        const Vector2 at = api.GetTouchPosition(i);
        list[count++] = {api.GetTouchPointId(i), at.x, at.y, 0};
    }
    if (s.touch_emulation && api.IsMouseButtonDown(kMouseLeft))
        list[count++] = {kMouseId, float(api.GetMouseX()), float(api.GetMouseY()), 1};

    // Taken before the flag is cleared: the touch that wakes the pad must not also press a key the
    // player could not see.
    const bool was_hidden = s.pad_idle_hidden;
    if (count > 0) {
        s.pad_idle_hidden = false;
        s.last_touch_ms = fr.now;
    }
    fr.pad_active = s.touch_controls && s.pad_visible && !was_hidden;
    fr.toggle_usable = s.touch_game_claims && (s.touch_emulation || s.touch_controls);

    for (int i = 0; i < count; ++i) {
        const HostPointer& hp = list[i];
        auto it = s.pad_pointers.find(hp.id);
        if (it == s.pad_pointers.end())
            track_new(s, fr, hp);
        else
            follow(s, fr, it->second, hp);
    }
    // A pointer whose id is no longer in the list has lifted.
    for (auto it = s.pad_pointers.begin(); it != s.pad_pointers.end();) {
        const bool present = std::any_of(list, list + count,
                                         [&](const HostPointer& hp) { return hp.id == it->first; });
        if (present || !it->second.active) {
            ++it;
            continue;
        }
        // Copied because erase destroys the entry that release() still needs.
        const TrackedPointer gone = it->second;
        it = s.pad_pointers.erase(it);
        release(s, fr, gone);
    }

    // Unlike the left button, these work without touch emulation. If both go down in one poll,
    // only the right one counts.
    const bool right = api.IsMouseButtonPressed(kMouseRight);
    if (right || api.IsMouseButtonPressed(kMouseMiddle)) {
        const float x = float(api.GetMouseX()), y = float(api.GetMouseY());
        if (right)
            push_mouse_gesture(fr, TouchGestureKind::two_finger_tap, 2, x, y);
        else
            push_mouse_gesture(fr, TouchGestureKind::three_finger_tap, 3, x, y);
    }

    if (api.IsKeyPressed(kKeyBack) || (s.touch_emulation && api.IsKeyPressed(kKeyBackspace))) {
        hostlib::TraceLog(hostlib::LOG_INFO, "pad-back: KEY_BACK edge -> Back gesture");
        TouchGesture g;
        g.kind = TouchGestureKind::back;
        g.fingers = 1;
        g.t_ms = fr.now;
        model.push_gesture(g);
    }

    // Fingers add up: one on Right (0x010) and one on A (0x001) give 0x011.
    std::uint16_t keys = 0;
    bool ff = false;
    for (const auto& [id, p] : s.pad_pointers) {
        if (!p.active)
            continue;
        if (p.on_pad)
            keys |= p.pad_bits;
        ff = ff || p.on_ff;
    }
    f.touch_keys = keys;
    s.touch_ff_held = ff;
    f.touch_active = 1;
}

} // namespace halvane
