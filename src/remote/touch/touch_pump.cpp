/*
 * Places pointer events in both coordinate spaces and plays queued scripts. queue_script_steps
 * stores the steps by frame, and touch_frame_pump then runs those due, ticks long presses, stamps
 * the frame number and moves the results out. Script time takes over at a script's first pump and
 * lasts until the queue is empty and no pointer is active.
 */
#include "remote/touch/touch_pump.hpp"

#include <algorithm>
#include <cmath>

namespace halvane {

TouchEvent touch_event_at(const TouchLayout& layout, float x, float y, bool drawable) {
    TouchEvent e;
    if (drawable) {
        e.dx = x;
        e.dy = y;
        e.in_view = layout_window_to_view(layout, x, y, &e.vx, &e.vy);
    } else {
        e.vx = x;
        e.vy = y;
        layout_view_to_window(layout, x, y, &e.dx, &e.dy);
        // The far edges are outside: in a view 240 wide, x = 239.5 is in and 240 is not.
        e.in_view = x >= 0 && x < static_cast<float>(layout.view_w) && y >= 0 &&
                    y < static_cast<float>(layout.view_h);
    }
    return e;
}

bool TouchState::script_pending() const {
    std::lock_guard<std::mutex> lock(mutex);
    return !script.empty() || script_clock;
}

void TouchState::queue_script_steps(std::vector<TouchScriptStep> steps) {
    // run_due_steps looks only at the front, so the steps must be in frame order. The stable sort
    // keeps steps of one frame in the order given, such as a down before its up.
    std::stable_sort(
        steps.begin(), steps.end(),
        [](const TouchScriptStep& a, const TouchScriptStep& b) { return a.frame < b.frame; });
    std::lock_guard<std::mutex> lock(mutex);
    script.assign(steps.begin(), steps.end());
    script_started = false;
}

namespace {

// The script's due steps, each seen by the recognizer after the previous one.
void run_due_steps(TouchState& s, std::uint64_t elapsed) {
    while (!s.script.empty() && s.script.front().frame <= elapsed) {
        const TouchScriptStep step = s.script.front();
        s.script.pop_front();
        TouchEvent e = touch_event_at(s.layout_, step.x, step.y, step.drawable);
        e.t_ms = s.script_ms;
        e.pointer = step.pointer;
        e.phase = step.phase;
        e.source = TouchSource::tcp;
        s.record_event(e);
    }
}

void stamp_frames(TouchState& s, std::uint64_t frame) {
    for (TouchEvent& e : s.frame_events) {
        e.frame = frame;
        // A newer entry may have taken the slot, so the copy is stamped only if its sequence
        // number still matches.
        if (TouchEvent& kept = s.event_ring[e.seq - 1]; kept.seq == e.seq)
            kept.frame = frame;
    }
    for (TouchGesture& g : s.frame_gestures) {
        g.frame = frame;
        if (TouchGesture& kept = s.gesture_ring[g.seq - 1]; kept.seq == g.seq)
            kept.frame = frame;
    }
}

} // namespace

TouchFrame touch_frame_pump(TouchState& s, std::uint64_t frame, std::uint32_t now_ms) {
    TouchFrame out;
    std::lock_guard<std::mutex> lock(s.mutex);
    std::uint32_t t = now_ms;
    if (s.script.empty()) {
        if (s.script_clock) {
            // Script time goes on after the last step, so a pointer left down can still age into a
            // long press.
            s.script_ms += kTouchDrainMs;
            t = s.script_ms;
        }
        if (s.recognizer.active_count() == 0)
            s.script_clock = false;
    } else {
        std::uint64_t elapsed = 0;
        if (!s.script_started) {
            s.script_started = true;
            s.script_base_frame = frame;
            // A script queued while the clock still runs continues from its time, so time does not
            // jump for pointers still down.
            s.script_base_ms = s.script_clock ? s.script_ms : now_ms;
            s.script_clock = true;
        } else {
            elapsed = frame - s.script_base_frame;
        }
        // Computing from the base keeps rounding from adding up: 100 frames give 1674 ms, where
        // steps of 17 would give 1700.
        s.script_ms = s.script_base_ms + static_cast<std::uint32_t>(std::llround(
                                             static_cast<double>(elapsed) * kTouchScriptFrameMs));
        t = s.script_ms;
        run_due_steps(s, elapsed);
    }
    GestureBatch presses;
    s.recognizer.tick_long_press(t, presses);
    s.record_gestures(presses.view());
    stamp_frames(s, frame);
    out.events = s.frame_events.take();
    out.gestures = s.frame_gestures.take();
    s.recognizer.collect_active(out.pointers);
    out.t_ms = t;
    return out;
}

} // namespace halvane
