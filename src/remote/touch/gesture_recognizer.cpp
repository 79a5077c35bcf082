/*
 * Sorts a stream of pointer events into gestures, with one slot per finger and one group lasting
 * from the first finger down to the last one gone. A down fills a slot and may turn the group
 * multi-finger. Moves and ups update the slot and choose between drag, swipe and tap, and the
 * release of the last finger may add a multi-finger tap. Long presses come from the timer calls
 * alone, so these must keep running while a finger rests. Once `multi` is set, the event handlers
 * emit no single-finger gestures until the group ends.
 */
#include "remote/touch/gesture_recognizer.hpp"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

// A drag's release velocity is taken against the oldest sample no more than
// this far back.
constexpr std::uint32_t kVelocityWindowMs = 100;
// Held times at or above this are a down that lies in the future.
constexpr std::uint32_t kNegativeHeld = 0x80000000u;

// In C++ the remainder keeps the sign of the dividend, so -1 % 6 is -1; adding 6 and reducing
// again gives slot 5.
int hist_index(int i) {
    return ((i % kTouchHistory) + kTouchHistory) % kTouchHistory;
}

} // namespace

const TouchPointerSlot* GestureRecognizer::find_pointer(std::int32_t pointer) const {
    for (const TouchPointerSlot& s : slots)
        if (s.active && s.pointer == pointer)
            return &s;
    return nullptr;
}

// The search for an existing slot comes before the claim, so a repeated down cannot give one
// pointer two slots.
TouchPointerSlot* GestureRecognizer::find_pointer(std::int32_t pointer, bool claim) {
    for (TouchPointerSlot& s : slots)
        if (s.active && s.pointer == pointer)
            return &s;
    if (!claim)
        return nullptr;
    for (TouchPointerSlot& s : slots) {
        if (!s.active) {
            // Freeing a slot clears only `active`, so the flags of the finger before are wiped
            // here.
            s = TouchPointerSlot{};
            s.active = true;
            s.pointer = pointer;
            return &s;
        }
    }
    return nullptr;
}

int GestureRecognizer::active_count() const {
    return static_cast<int>(std::count_if(slots.begin(), slots.end(),
                                          [](const TouchPointerSlot& s) { return s.active; }));
}

void GestureRecognizer::collect_active(std::vector<TouchPointerView>& out) const {
    out.clear();
    for (const TouchPointerSlot& s : slots) {
        if (!s.active)
            continue;
        TouchPointerView v;
        v.pointer = s.pointer;
        v.x = s.vx;
        v.y = s.vy;
        // dx and dy are positions in drawable pixels, not differences; x and y are the view
        // position.
        v.dx = s.dx;
        v.dy = s.dy;
        v.start_x = s.start_vx;
        v.start_y = s.start_vy;
        v.down_ms = s.down_ms;
        v.moved = s.moved;
        v.long_pressed = s.long_pressed;
        out.push_back(v);
    }
}

TouchGesture GestureRecognizer::make_gesture(const TouchPointerSlot& slot, TouchGestureKind kind,
                                             std::uint32_t t_ms) const {
    TouchGesture g;
    g.kind = kind;
    g.pointer = slot.pointer;
    g.t_ms = t_ms;
    g.x = slot.vx;
    g.y = slot.vy;
    g.start_x = slot.start_vx;
    g.start_y = slot.start_vy;
    g.dx = slot.dx;
    g.dy = slot.dy;
    g.start_dx = slot.start_dx;
    g.start_dy = slot.start_dy;
    // Stays right when the clock wraps: a down at 0xFFFFFFF0 and a time of 0x10 give 32 ms.
    g.duration_ms = t_ms - slot.down_ms;
    g.fingers = 1;
    g.start_in_view = slot.start_in_view;
    g.source = slot.source;
    return g;
}

// Does not look at `multi` itself; tick_long_press adds that check. The `long_pressed` flag limits
// each hold to one gesture.
void GestureRecognizer::emit_long_presses(std::uint32_t t_ms, GestureBatch& out) {
    for (TouchPointerSlot& s : slots) {
        if (!s.active || s.moved || s.long_pressed)
            continue;
        const std::uint32_t held = t_ms - s.down_ms;
        // With a tick at 100 and a down stamped 105, `held` is 0xFFFFFFFB; the upper bound keeps
        // that from passing as a very long hold.
        if (held >= long_press_ms && held < kNegativeHeld) {
            s.long_pressed = true;
            out.push_back(make_gesture(s, TouchGestureKind::long_press, t_ms));
        }
    }
}

void GestureRecognizer::tick_long_press(std::uint32_t t_ms, GestureBatch& out) {
    if (!multi)
        emit_long_presses(t_ms, out);
}

void GestureRecognizer::emit_cancels(std::uint32_t t_ms, GestureBatch& out) {
    for (TouchPointerSlot& s : slots) {
        if (!s.active)
            continue;
        // Inside a multi-finger group the earlier drags and long presses got their cancel when the
        // second finger landed, so another would be a duplicate.
        if (!multi && (s.dragging || s.long_pressed))
            out.push_back(make_gesture(s, TouchGestureKind::cancel, t_ms));
        s.active = false;
    }
    group_active = false;
    multi = false;
}

void GestureRecognizer::on_pointer_event(const TouchEvent& event, GestureBatch& out) {
    switch (event.phase) {
    case TouchPhase::down:
        on_down(event, out);
        break;
    case TouchPhase::move:
    case TouchPhase::up:
        on_move_or_up(event, out);
        break;
    case TouchPhase::cancel:
        on_cancel(event, out);
        break;
    }
    // Any other phase value is ignored.
}

void GestureRecognizer::on_down(const TouchEvent& e, GestureBatch& out) {
    TouchPointerSlot* s = find_pointer(e.pointer, true);
    // With all slots taken the finger is dropped, and its later moves and ups find no slot either.
    if (s == nullptr)
        return;
    const std::uint32_t t = e.t_ms;
    // A repeated down of a pointer keeps its flags; only the start restarts.
    s->source = e.source;
    s->start_dx = s->dx = e.dx;
    s->start_dy = s->dy = e.dy;
    s->start_vx = s->vx = e.vx;
    s->start_vy = s->vy = e.vy;
    s->start_in_view = e.in_view;
    s->down_ms = s->last_ms = t;
    // The history restarts with the down as its only sample, so a repeated down does not bring
    // older positions into the release velocity.
    s->hist_x[0] = e.dx;
    s->hist_y[0] = e.dy;
    s->hist_t[0] = t;
    s->hist_count = 1;
    s->hist_head = 0;

    const int n = active_count();
    if (!group_active) {
        group_active = true;
        group_start_ms = t;
        group_moved = false;
        multi = false;
        max_fingers = std::max(1, n);
        return;
    }
    // A repeated down of the only finger gets here with n = 1 and must not make the group
    // multi-finger.
    if (n > 1) {
        if (!multi) {
            // The group turns multi-finger: drags and long presses in progress end.
            for (TouchPointerSlot& o : slots) {
                if (o.active && o.pointer != e.pointer && (o.dragging || o.long_pressed))
                    out.push_back(make_gesture(o, TouchGestureKind::cancel, t));
            }
            for (TouchPointerSlot& o : slots)
                if (o.active && o.pointer != e.pointer)
                    o.dragging = false;
        }
        multi = true;
        // A finger landing late rules out the multi-finger tap by the same flag as movement: with
        // the default 200 ms, one at 250 ms sets it.
        if (t - group_start_ms > multi_down_ms)
            group_moved = true;
    }
    // The peak is kept because just one finger is left when the tap is decided.
    max_fingers = std::max(max_fingers, n);
}

void GestureRecognizer::on_move_or_up(const TouchEvent& e, GestureBatch& out) {
    TouchPointerSlot* s = find_pointer(e.pointer);
    if (s == nullptr)
        return;
    const std::uint32_t t = e.t_ms;
    const bool up = e.phase == TouchPhase::up;
    s->last_ms = t;
    s->dx = e.dx;
    s->dy = e.dy;
    s->vx = e.vx;
    s->vy = e.vy;
    // The head moves before the write, so a full ring overwrites its oldest sample, going from
    // index 5 back to 0.
    s->hist_head = hist_index(s->hist_head + 1);
    s->hist_x[s->hist_head] = e.dx;
    s->hist_y[s->hist_head] = e.dy;
    s->hist_t[s->hist_head] = t;
    s->hist_count = std::min(s->hist_count + 1, kTouchHistory);

    const float ddx = s->dx - s->start_dx;
    const float ddy = s->dy - s->start_dy;
    const float slop = slop_mm * px_per_mm;
    // Squares are compared to spare a root. By default the slop is 2.5 * 6 = 15 pixels, and a
    // shift of (9, 12) is exactly 15 and does not count yet. `moved` stays set even if the finger
    // comes back.
    if (!s->moved && ddx * ddx + ddy * ddy > slop * slop) {
        s->moved = true;
        group_moved = true;
    }

    // A finger that moves after its long press starts no drag; its up just frees the slot.
    if (multi || (s->moved && s->long_pressed)) {
        if (up)
            release(*s, t, out);
        return;
    }
    if (s->moved) {
        // An up that is the first event past the slop gives drag_begin and then drag_end. In a
        // running drag the up sends no drag_move, as drag_end carries the final position.
        if (!s->dragging) {
            s->dragging = true;
            out.push_back(make_gesture(*s, TouchGestureKind::drag_begin, t));
        } else if (!up) {
            out.push_back(make_gesture(*s, TouchGestureKind::drag_move, t));
        }
        if (up) {
            end_drag(*s, t, out);
            release(*s, t, out);
        }
        return;
    }
    if (!up)
        return;
    // A hold without a long press, however long, ends as a tap.
    if (!s->long_pressed)
        out.push_back(make_gesture(*s, TouchGestureKind::tap, t));
    release(*s, t, out);
}

void GestureRecognizer::end_drag(const TouchPointerSlot& s, std::uint32_t t,
                                 GestureBatch& out) const {
    int ref = s.hist_head;
    if (s.hist_count > 1) {
        ref = hist_index(s.hist_head - (s.hist_count - 1)); // the oldest held
        // Walks back from the newest sample until one is too old, then takes the one after it.
        // With samples at 0, 50, 120 and 160 and an up at 200, the one at 50 is 150 ms old, so 120
        // is the reference and dt is 80.
        for (int step = 1; step < s.hist_count; ++step) {
            const int k = hist_index(s.hist_head - step);
            if (t - s.hist_t[k] > kVelocityWindowMs) {
                ref = hist_index(k + 1);
                break;
            }
        }
    }
    const std::uint32_t dt = t - s.hist_t[ref];
    float vel_x = 0, vel_y = 0; // drawable pixels per second
    // A finger that rested for over 100 ms before the up has only the up itself in the window, so
    // dt is 0, the velocity stays 0 and no swipe follows at the default speed limit.
    if (dt != 0) {
        vel_x = (s.dx - s.hist_x[ref]) * 1000.0f / static_cast<float>(dt);
        vel_y = (s.dy - s.hist_y[ref]) * 1000.0f / static_cast<float>(dt);
    }
    TouchGesture g = make_gesture(s, TouchGestureKind::drag_end, t);
    // The reported velocity is scaled to view units, while the swipe test below uses the unscaled
    // drawable one.
    g.velocity_x = vel_x * view_scale;
    g.velocity_y = vel_y * view_scale;
    out.push_back(g);

    const float ddx = s.dx - s.start_dx;
    const float ddy = s.dy - s.start_dy;
    const float dist = std::sqrt(ddx * ddx + ddy * ddy);
    const float speed = std::sqrt(vel_x * vel_x + vel_y * vel_y);
    const float ax = std::fabs(ddx), ay = std::fabs(ddy);
    // By default a swipe needs 8 * 6 = 48 pixels and 120 * 6 = 720 pixels per second, with one
    // axis at least twice the other: (60, 30) passes, (60, 40) does not. It follows drag_end as a
    // second gesture and does not replace it.
    if (dist >= swipe_min_mm * px_per_mm && speed >= px_per_mm * swipe_min_speed &&
        (ax >= 2 * ay || ay >= 2 * ax)) {
        g.kind = TouchGestureKind::swipe;
        if (ax > ay)
            g.swipe = ddx >= 0 ? TouchSwipeDirection::right : TouchSwipeDirection::left;
        else
            g.swipe = ddy >= 0 ? TouchSwipeDirection::down : TouchSwipeDirection::up;
        out.push_back(g);
    }
}

// Frees the slot first so that active_count sees only the fingers still down; the group is settled
// when none is left.
void GestureRecognizer::release(TouchPointerSlot& s, std::uint32_t t, GestureBatch& out) {
    s.active = false;
    if (active_count() > 0)
        return;
    if (multi && !group_moved && t - group_start_ms <= multi_up_ms) {
        TouchGesture g = make_gesture(s,
                                      max_fingers > 2 ? TouchGestureKind::three_finger_tap
                                                      : TouchGestureKind::two_finger_tap,
                                      t);
        // Replaces this finger's own time with that of the whole group, counted from its first
        // down. The position stays that of the last finger lifted.
        g.duration_ms = t - group_start_ms;
        g.fingers = static_cast<std::uint8_t>(max_fingers);
        out.push_back(g);
    }
    group_active = false;
    multi = false;
}

void GestureRecognizer::on_cancel(const TouchEvent& e, GestureBatch& out) {
    TouchPointerSlot* s = find_pointer(e.pointer);
    if (s == nullptr)
        return;
    // The slot's last known position: the cancel's own is not used.
    if (!multi && (s->dragging || s->long_pressed))
        out.push_back(make_gesture(*s, TouchGestureKind::cancel, e.t_ms));
    s->active = false;
    // The group is closed here and not through release, so cancelling the last finger never yields
    // a multi-finger tap.
    if (active_count() == 0) {
        group_active = false;
        multi = false;
    }
}

} // namespace halvane
