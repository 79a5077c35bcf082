// The process-wide touch model. Host pointers, the gamepad's back button and
// the TCP touch commands feed it; it runs the gesture recognizer, numbers and
// keeps every event and gesture in fixed rings, collects what happened since
// the last frame for the per-frame pump, queues the gestures the host acts on,
// maps window (drawable) coordinates to the emulated view and keeps the
// per-frame key-synthesis samples.
//
// One non-recursive mutex guards every field. Each public operation is one
// critical section; record_event, record_gestures and refresh_metrics are for
// callers that already hold `mutex` (the pump, the TCP writers) and never take
// it. Tests call reset() between cases.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "remote/touch/gesture_recognizer.hpp"
#include "remote/touch/touch_lists.hpp"
#include "remote/touch/touch_records.hpp"

namespace halvane {

// The layout's mapping; false (and zeros) when any of the four sizes is not
// above 0. Outputs may be null.
bool layout_window_to_view(const TouchLayout& layout, float wx, float wy, float* vx, float* vy);
void layout_view_to_window(const TouchLayout& layout, float vx, float vy, float* wx, float* wy);

class TouchState {
public:
    static constexpr std::size_t kEventRing = 8192;
    static constexpr std::size_t kGestureRing = 4096;
    static constexpr std::size_t kKeyRing = 16384;
    static constexpr std::size_t kHostActions = 64;
    // Claims bits: the game handles long presses, the game handles back.
    static constexpr std::uint32_t kClaimLongPress = 0x2;
    static constexpr std::uint32_t kClaimBack = 0x20;

    static TouchState& instance();

    TouchState();
    TouchState(const TouchState&) = delete;
    TouchState& operator=(const TouchState&) = delete;

    void set_layout(const TouchLayout& layout);
    TouchLayout layout() const;
    void set_claims(std::uint32_t claims);
    std::uint32_t claims() const;
    void set_gesture_timing(std::uint32_t tap_ms, std::uint32_t long_press_ms);
    TouchMetrics metrics() const;
    std::vector<TouchPointerView> active_pointers() const;
    bool window_to_view(float wx, float wy, float* vx, float* vy) const;
    void view_to_window(float vx, float vy, float* wx, float* wy) const;

    void push_pointer_event(const TouchPointerInput& input);
    void push_gesture(const TouchGesture& gesture);
    // The host's long-press timer; idle while the script clock drives time.
    void tick(std::uint32_t t_ms);
    void cancel_active(std::uint32_t t_ms);
    std::vector<TouchGesture> take_host_actions();
    void push_key_sample(const KeySynthSample& sample);
    // Frees every pointer and clears histories, lists, script and claims; the
    // layout and thresholds stay.
    void reset();

    // True while steps wait or the script clock still runs.
    bool script_pending() const;
    // Replaces any pending script by `steps`, sorted stably by frame; the
    // time base is taken at the next pump. An empty list clears the script.
    void queue_script_steps(std::vector<TouchScriptStep> steps);

    // The JSON objects of the touch commands and the session diagnostics;
    // each writer is one critical section.
    std::string status_json() const;
    std::string events_json(std::uint64_t since, std::uint64_t limit) const;
    std::string gestures_json(std::uint64_t since, std::uint64_t limit) const;
    std::string key_synth_json(std::uint64_t since_frame, std::uint64_t limit) const;
    // Status and everything the rings still hold.
    std::string dump_json() const;

    // The caller holds `mutex`.
    void refresh_metrics();
    void record_event(const TouchEvent& event);
    void record_gestures(std::span<const TouchGesture> gestures);

    mutable std::mutex mutex;
    GestureRecognizer recognizer;
    TouchLayout layout_;
    std::uint32_t claims_ = 0;
    std::uint64_t next_event_seq = 1;
    std::uint64_t next_gesture_seq = 1;
    std::uint64_t events_total = 0;
    std::uint64_t gestures_total = 0;
    std::uint64_t key_samples_total = 0;
    FixedRing<TouchEvent, kEventRing> event_ring;       // seq s at (s - 1) mod size
    FixedRing<TouchGesture, kGestureRing> gesture_ring; // seq s at (s - 1) mod size
    FixedRing<KeySynthSample, kKeyRing> key_ring;       // n-th sample at n mod size
    NewestList<TouchEvent, kEventRing> frame_events;
    NewestList<TouchGesture, kGestureRing> frame_gestures;
    NewestList<TouchGesture, kHostActions> host_actions;
    std::deque<TouchScriptStep> script; // sorted by frame offset
    bool script_started = false;
    std::uint64_t script_base_frame = 0;
    std::uint32_t script_base_ms = 0;
    bool script_clock = false; // touch time follows the script, not the host
    std::uint32_t script_ms = 0;
};

} // namespace halvane
