// The records of the touch model: pointer events, recognized gestures, the
// window-to-view layout, the recognizer thresholds, key-synthesis samples and
// scripted steps, with the text names the JSON writers print. Events, gestures
// and pointer views are handed by pointer to the game's C touch handler, so
// their layouts are pinned below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace halvane {

// Enumerations keep their u8 width in the records; any other value is legal and
// is named "unknown" (or "none" for a swipe direction).
enum class TouchGestureKind : std::uint8_t {
    tap = 0,
    long_press = 1,
    drag_begin = 2,
    drag_move = 3,
    drag_end = 4,
    swipe = 5,
    two_finger_tap = 6,
    three_finger_tap = 7,
    back = 8,
    cancel = 9,
};

enum class TouchPhase : std::uint8_t { down = 0, move = 1, up = 2, cancel = 3 };

enum class TouchSource : std::uint8_t { finger = 0, mouse = 1, tcp = 2 };

enum class TouchSwipeDirection : std::uint8_t { none = 0, left = 1, right = 2, up = 3, down = 4 };

const char* gesture_kind_name(std::uint8_t kind);
const char* touch_phase_name(std::uint8_t phase);
const char* touch_source_name(std::uint8_t source);
const char* touch_swipe_name(std::uint8_t swipe);

// The keypad with no key pressed (KEYINPUT, active-low, ten keys).
inline constexpr std::uint16_t kTouchNoKeys = 0x3FF;

struct TouchLayout {
    std::int32_t drawable_w = 960;
    std::int32_t drawable_h = 640;
    std::int32_t layout_x = 0;
    std::int32_t layout_y = 0;
    std::int32_t layout_w = 960;
    std::int32_t layout_h = 640;
    std::int32_t scale = 4;
    std::int32_t view_w = 240;
    std::int32_t view_h = 160;
    std::array<std::uint32_t, 4> margins{}; // left, right, top, bottom
    float px_per_mm = 6.0f;
    std::array<std::int32_t, 4> insets{};
};

struct TouchMetrics {
    float px_per_mm = 6.0f;
    float view_scale = 0.25f;
    float slop_mm = 2.5f;
    std::uint32_t tap_ms = 350;
    std::uint32_t long_press_ms = 450;
    float swipe_min_mm = 8.0f;
    float swipe_min_speed = 120.0f;
    std::uint32_t multi_down_ms = 200;
    std::uint32_t multi_up_ms = 450;
};

struct TouchEvent {
    std::uint64_t seq = 0;
    std::uint32_t t_ms = 0;
    std::uint64_t frame = 0;
    std::int32_t pointer = 0;
    TouchPhase phase = TouchPhase::down;
    TouchSource source = TouchSource::finger;
    float dx = 0, dy = 0; // drawable
    float vx = 0, vy = 0; // view
    bool in_view = false;
};

// The window backend fills the same record for each host pointer.
using TouchPointerInput = TouchEvent;

struct TouchGesture {
    std::uint64_t seq = 0;
    TouchGestureKind kind = TouchGestureKind::tap;
    std::int32_t pointer = 0;
    std::uint32_t t_ms = 0;
    std::uint64_t frame = 0;
    float x = 0, y = 0;
    float start_x = 0, start_y = 0;
    float dx = 0, dy = 0;
    float start_dx = 0, start_dy = 0;
    float velocity_x = 0, velocity_y = 0; // view pixels per second
    std::uint32_t duration_ms = 0;
    TouchSwipeDirection swipe = TouchSwipeDirection::none;
    std::uint8_t fingers = 1;
    bool start_in_view = false;
    TouchSource source = TouchSource::finger;
};

struct TouchPointerView {
    std::int32_t pointer = 0;
    float x = 0, y = 0;   // view
    float dx = 0, dy = 0; // drawable
    float start_x = 0, start_y = 0;
    std::uint32_t down_ms = 0;
    bool moved = false;
    bool long_pressed = false;
};

struct KeySynthSample {
    std::uint64_t frame = 0;
    std::uint16_t host = kTouchNoKeys;
    std::uint16_t synth = kTouchNoKeys;
    std::uint16_t composed = kTouchNoKeys;
};

struct TouchScriptStep {
    std::uint32_t frame = 0; // offset from the start of the script
    TouchPhase phase = TouchPhase::down;
    std::int32_t pointer = 0;
    float x = 0, y = 0;
    bool drawable = false; // else view coordinates
};

static_assert(sizeof(TouchEvent) == 56 && offsetof(TouchEvent, phase) == 28 &&
              offsetof(TouchEvent, dx) == 32 && offsetof(TouchEvent, in_view) == 48);
static_assert(sizeof(TouchGesture) == 80 && offsetof(TouchGesture, pointer) == 12 &&
              offsetof(TouchGesture, frame) == 24 && offsetof(TouchGesture, duration_ms) == 72 &&
              offsetof(TouchGesture, source) == 79);
static_assert(sizeof(TouchPointerView) == 36 && offsetof(TouchPointerView, down_ms) == 28 &&
              offsetof(TouchPointerView, long_pressed) == 33);

} // namespace halvane
