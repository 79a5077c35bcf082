/*
 * Feeds pointer input through the gesture recognizer into numbered histories, per-frame lists and
 * the queue of host actions. An event is numbered and stored first, then recognized, and whatever
 * gestures come out are numbered and stored in turn. Gestures pushed directly, raised by the timer
 * or produced by a cancellation join at that second stage, so one place decides what the host must
 * act on. Coordinate mapping sits in two free functions that depend only on the layout passed in;
 * the members call them with the stored layout under the lock.
 */
#include "remote/touch/touch_state.hpp"

namespace halvane {

namespace {

bool layout_sized(const TouchLayout& l) {
    return l.layout_w > 0 && l.layout_h > 0 && l.view_w > 0 && l.view_h > 0;
}

void store(float* out, float value) {
    if (out != nullptr)
        *out = value;
}

} // namespace

// Subtracts the layout origin, then scales by view size over layout size. With the default layout,
// window (480, 320) becomes view (120, 80). A position outside is still written unclamped: wx = -4
// gives x = -1 and a false result. The upper bounds are exclusive, so x = 240 is already outside.
bool layout_window_to_view(const TouchLayout& l, float wx, float wy, float* vx, float* vy) {
    if (!layout_sized(l)) {
        store(vx, 0);
        store(vy, 0);
        return false;
    }
    const float x = (wx - static_cast<float>(l.layout_x)) * static_cast<float>(l.view_w) /
                    static_cast<float>(l.layout_w);
    const float y = (wy - static_cast<float>(l.layout_y)) * static_cast<float>(l.view_h) /
                    static_cast<float>(l.layout_h);
    store(vx, x);
    store(vy, y);
    // Written so that a NaN position lies outside.
    return x >= 0 && x < static_cast<float>(l.view_w) && y >= 0 && y < static_cast<float>(l.view_h);
}

// The inverse mapping, scaling first and adding the origin last: with the default layout, view
// (120, 80) returns to (480, 320). There is no range check, so positions beyond the view map to
// window positions beyond the layout.
void layout_view_to_window(const TouchLayout& l, float vx, float vy, float* wx, float* wy) {
    if (!layout_sized(l)) {
        store(wx, 0);
        store(wy, 0);
        return;
    }
    store(wx, static_cast<float>(l.layout_w) * vx / static_cast<float>(l.view_w) +
                  static_cast<float>(l.layout_x));
    store(wy, static_cast<float>(l.layout_h) * vy / static_cast<float>(l.view_h) +
                  static_cast<float>(l.layout_y));
}

// The static local is built on the first call, and the language makes that construction
// thread-safe.
TouchState& TouchState::instance() {
    static TouchState state;
    return state;
}

TouchState::TouchState()
    : event_ring(TouchEvent{}), gesture_ring(TouchGesture{}), key_ring(KeySynthSample{}) {}

void TouchState::set_layout(const TouchLayout& layout) {
    std::lock_guard<std::mutex> lock(mutex);
    layout_ = layout;
    refresh_metrics();
}

TouchLayout TouchState::layout() const {
    std::lock_guard<std::mutex> lock(mutex);
    return layout_;
}

void TouchState::refresh_metrics() {
    // Also catches a NaN.
    recognizer.px_per_mm = layout_.px_per_mm >= 0.5f ? layout_.px_per_mm : 0.5f;
    // View pixels per window pixel, taken from the widths alone: 240 / 960 = 0.25, which is also
    // the fallback that avoids dividing by zero.
    recognizer.view_scale = layout_.layout_w > 0 ? static_cast<float>(layout_.view_w) /
                                                       static_cast<float>(layout_.layout_w)
                                                 : 0.25f;
}

// Affects gestures recorded from now on; those already in host_actions stay queued.
void TouchState::set_claims(std::uint32_t claims) {
    std::lock_guard<std::mutex> lock(mutex);
    claims_ = claims;
}

std::uint32_t TouchState::claims() const {
    std::lock_guard<std::mutex> lock(mutex);
    return claims_;
}

void TouchState::set_gesture_timing(std::uint32_t tap_ms, std::uint32_t long_press_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    recognizer.tap_ms = tap_ms;
    recognizer.long_press_ms = long_press_ms;
    refresh_metrics();
}

TouchMetrics TouchState::metrics() const {
    std::lock_guard<std::mutex> lock(mutex);
    const GestureRecognizer& r = recognizer;
    // The values are matched by position, so this order must follow the field order of
    // TouchMetrics.
    return TouchMetrics{r.px_per_mm,       r.view_scale,    r.slop_mm,
                        r.tap_ms,          r.long_press_ms, r.swipe_min_mm,
                        r.swipe_min_speed, r.multi_down_ms, r.multi_up_ms};
}

std::vector<TouchPointerView> TouchState::active_pointers() const {
    std::vector<TouchPointerView> out;
    std::lock_guard<std::mutex> lock(mutex);
    recognizer.collect_active(out);
    return out;
}

bool TouchState::window_to_view(float wx, float wy, float* vx, float* vy) const {
    std::lock_guard<std::mutex> lock(mutex);
    return layout_window_to_view(layout_, wx, wy, vx, vy);
}

void TouchState::view_to_window(float vx, float vy, float* wx, float* wy) const {
    std::lock_guard<std::mutex> lock(mutex);
    layout_view_to_window(layout_, vx, vy, wx, wy);
}

void TouchState::push_pointer_event(const TouchPointerInput& input) {
    std::lock_guard<std::mutex> lock(mutex);
    record_event(input);
}

void TouchState::push_gesture(const TouchGesture& gesture) {
    std::lock_guard<std::mutex> lock(mutex);
    record_gestures({&gesture, 1});
}

void TouchState::tick(std::uint32_t t_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    // Under the script clock, touch time is not the host's time, so a host timestamp here would
    // measure the press against the wrong clock.
    if (script_clock)
        return;
    GestureBatch out;
    recognizer.tick_long_press(t_ms, out);
    record_gestures(out.view());
}

// Unlike in reset(), the resulting gestures are recorded and so reach the ring and the frame list.
void TouchState::cancel_active(std::uint32_t t_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    GestureBatch out;
    recognizer.emit_cancels(t_ms, out);
    record_gestures(out.view());
}

std::vector<TouchGesture> TouchState::take_host_actions() {
    std::lock_guard<std::mutex> lock(mutex);
    return host_actions.take();
}

void TouchState::push_key_sample(const KeySynthSample& sample) {
    std::lock_guard<std::mutex> lock(mutex);
    // Indexed by the count before it grows, so the first sample takes slot 0 and the 16385th
    // overwrites it.
    key_ring[key_samples_total] = sample;
    ++key_samples_total;
}

void TouchState::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    // The recognizer is run only to release its pointers; its output is dropped because the
    // histories are being emptied anyway.
    GestureBatch discarded;
    recognizer.emit_cancels(0, discarded);
    key_samples_total = 0;
    events_total = 0;
    gestures_total = 0;
    // Numbering restarts at 1, not 0, because the ring index is the sequence number minus 1.
    next_event_seq = 1;
    next_gesture_seq = 1;
    event_ring.fill(TouchEvent{});
    gesture_ring.fill(TouchGesture{});
    key_ring.fill(KeySynthSample{});
    frame_events.clear();
    frame_gestures.clear();
    host_actions.clear();
    script.clear();
    script_started = false;
    script_clock = false;
    claims_ = 0;
}

// Any seq in the incoming event is replaced. Event 1 goes to slot 0 and event 8193 reuses it. The
// recognizer gets the numbered copy.
void TouchState::record_event(const TouchEvent& event) {
    TouchEvent e = event;
    e.seq = next_event_seq++;
    event_ring[e.seq - 1] = e;
    ++events_total;
    frame_events.push_back(e);
    GestureBatch out;
    recognizer.on_pointer_event(e, out);
    record_gestures(out.view());
}

void TouchState::record_gestures(std::span<const TouchGesture> gestures) {
    for (const TouchGesture& in : gestures) {
        TouchGesture g = in;
        g.seq = next_gesture_seq++;
        gesture_ring[g.seq - 1] = g;
        ++gestures_total;
        frame_gestures.push_back(g);
        // A three-finger tap is queued whatever the claims are. With claims 0x2 a long press is
        // left to the game while back is still queued; with 0x22 neither is.
        const bool queued =
            g.kind == TouchGestureKind::three_finger_tap ||
            (g.kind == TouchGestureKind::long_press && (claims_ & kClaimLongPress) == 0) ||
            (g.kind == TouchGestureKind::back && (claims_ & kClaimBack) == 0);
        if (queued)
            host_actions.push_back(g);
    }
}

} // namespace halvane
