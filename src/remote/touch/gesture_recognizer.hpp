// Turns pointer events into gestures: tap, long press, drag, swipe, two- and
// three-finger taps and cancel, over ten pointer slots and one multi-touch
// contact group. It runs under the touch model's mutex and records nothing
// itself: every operation appends what it recognizes to the caller's batch.
// Distances are drawable pixels; times are u32 milliseconds compared by
// unsigned difference, so the clock may wrap.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "remote/touch/touch_records.hpp"

namespace halvane {

inline constexpr std::size_t kTouchPointerSlots = 10;
inline constexpr int kTouchHistory = 6;

struct TouchPointerSlot {
    bool active = false;
    std::int32_t pointer = 0;
    TouchSource source = TouchSource::finger;
    float start_dx = 0, start_dy = 0, start_vx = 0, start_vy = 0;
    float dx = 0, dy = 0, vx = 0, vy = 0;
    bool start_in_view = false;
    std::uint32_t down_ms = 0;
    std::uint32_t last_ms = 0;
    bool moved = false;
    bool dragging = false;
    bool long_pressed = false;
    std::array<float, kTouchHistory> hist_x{};
    std::array<float, kTouchHistory> hist_y{};
    std::array<std::uint32_t, kTouchHistory> hist_t{};
    std::int32_t hist_count = 0;
    std::int32_t hist_head = 0; // newest sample
};

// The gestures of one recognizer call, held inline: no call yields more than
// one gesture per slot (a down cancels at most the nine others, an up gives at
// most drag_begin, drag_end and swipe, the timer and cancels one per slot).
class GestureBatch {
public:
    static constexpr std::size_t kCapacity = kTouchPointerSlots;

    void push_back(const TouchGesture& g) {
        assert(count_ < kCapacity);
        if (count_ < kCapacity)
            items_[count_++] = g;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const TouchGesture& operator[](std::size_t i) const { return items_[i]; }
    std::span<const TouchGesture> view() const { return {items_.data(), count_}; }

private:
    std::array<TouchGesture, kCapacity> items_{};
    std::size_t count_ = 0;
};

struct GestureRecognizer {
    float px_per_mm = 6.0f;
    float view_scale = 0.25f;
    float slop_mm = 2.5f;
    std::uint32_t tap_ms = 350; // reported only
    std::uint32_t long_press_ms = 450;
    float swipe_min_mm = 8.0f;
    float swipe_min_speed = 120.0f; // mm per second
    std::uint32_t multi_down_ms = 200;
    std::uint32_t multi_up_ms = 450;
    std::array<TouchPointerSlot, kTouchPointerSlots> slots{};
    bool group_active = false;
    std::uint32_t group_start_ms = 0;
    std::int32_t max_fingers = 0;
    bool group_moved = false; // no multi-finger tap for this group
    bool multi = false;

    // The active slot of `pointer`, first in slot order. With `claim`, a
    // pointer that is not down takes the first free slot, zeroed; null only
    // when all ten slots hold other pointers.
    const TouchPointerSlot* find_pointer(std::int32_t pointer) const;
    TouchPointerSlot* find_pointer(std::int32_t pointer, bool claim = false);
    int active_count() const;
    void collect_active(std::vector<TouchPointerView>& out) const;
    TouchGesture make_gesture(const TouchPointerSlot& slot, TouchGestureKind kind,
                              std::uint32_t t_ms) const;

    void emit_long_presses(std::uint32_t t_ms, GestureBatch& out);
    // The host timer's form: nothing inside a multi-finger group.
    void tick_long_press(std::uint32_t t_ms, GestureBatch& out);
    // Frees every slot; only drags and long presses outside a multi-finger
    // group get a cancel.
    void emit_cancels(std::uint32_t t_ms, GestureBatch& out);
    void on_pointer_event(const TouchEvent& event, GestureBatch& out);

private:
    void on_down(const TouchEvent& event, GestureBatch& out);
    void on_move_or_up(const TouchEvent& event, GestureBatch& out);
    void on_cancel(const TouchEvent& event, GestureBatch& out);
    void end_drag(const TouchPointerSlot& slot, std::uint32_t t, GestureBatch& out) const;
    void release(TouchPointerSlot& slot, std::uint32_t t, GestureBatch& out);
};

} // namespace halvane
