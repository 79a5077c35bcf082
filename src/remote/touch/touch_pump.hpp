// The frame rhythm of the touch model: the per-frame pump that plays queued
// scripts on a script clock of one GBA frame per emulated frame and hands the
// frame's events and gestures over, and the VBlank hook that passes them to the
// game's touch handler and feeds the keys it synthesizes into the keypad.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "remote/touch/touch_records.hpp"
#include "remote/touch/touch_state.hpp"

namespace gba {
class GbaIo;
class GbaPpu;
} // namespace gba

namespace halvane {

// One GBA frame in milliseconds: the script clock's step per emulated frame.
inline constexpr double kTouchScriptFrameMs = 16.7427;
// The script clock's step per pump once the last step has run.
inline constexpr std::uint32_t kTouchDrainMs = 17;

struct TouchFrame {
    std::vector<TouchEvent> events;
    std::vector<TouchGesture> gestures;
    std::vector<TouchPointerView> pointers;
    std::uint32_t t_ms = 0;
};

// What the game's touch handler receives once per frame; the arrays live only
// for the call. A C record: its layout is pinned below.
struct TouchFrameInput {
    std::uint64_t frame;
    std::uint32_t t_ms;
    std::uint16_t host_keys; // KEYINPUT layout, active-low
    std::int32_t view_w, view_h;
    std::uint32_t margins[4]; // left, right, top, bottom
    std::int32_t drawable_w, drawable_h;
    std::int32_t layout_x, layout_y, layout_w, layout_h;
    std::int32_t scale;
    float px_per_mm;
    float view_px_per_mm;
    std::int32_t insets[4];
    bool pad_visible;
    const TouchEvent* events;
    std::uint64_t event_count;
    const TouchGesture* gestures;
    std::uint64_t gesture_count;
    const TouchPointerView* pointers;
    std::uint64_t pointer_count;
};

static_assert(offsetof(TouchFrameInput, host_keys) == 12 &&
              offsetof(TouchFrameInput, margins) == 24 &&
              offsetof(TouchFrameInput, px_per_mm) == 68 &&
              offsetof(TouchFrameInput, pad_visible) == 92 &&
              offsetof(TouchFrameInput, events) == 96 &&
              offsetof(TouchFrameInput, pointer_count) == 136 && sizeof(TouchFrameInput) == 144);

// The game's handler: the keys it synthesizes, KEYINPUT layout, active-low;
// only the low ten bits count.
using TouchHandlerFn = std::uint16_t (*)(const TouchFrameInput* frame);

// A pointer event at (x, y) in drawable or view coordinates, the other space
// derived through the layout (zeros when the layout has no size). Only the
// positions and in_view are set.
TouchEvent touch_event_at(const TouchLayout& layout, float x, float y, bool drawable);

// One frame: runs the script steps now due, times long presses on the script
// clock while it runs, stamps the frame's events and gestures with `frame`
// and moves them out.
TouchFrame touch_frame_pump(TouchState& touch, std::uint64_t frame, std::uint32_t now_ms);

// What the VBlank hook is bound to at installation. The window lives above
// this library, so its pad visibility comes in as a callback (unset: no
// window).
struct TouchOverlayHook {
    const gba::GbaPpu* ppu = nullptr;
    gba::GbaIo* io = nullptr;
    bool input_replay = false;
    TouchHandlerFn handler = nullptr;
    std::function<bool()> pad_visible;
};

// The runtime's VBlank hook: pump, handler, automation keys, key sample.
void touch_overlay_frame(const TouchOverlayHook& hook);

// The touch layout of a run without a window: the view at four times its size.
void touch_set_view_geometry(const gba::GbaPpu& ppu);

} // namespace halvane
