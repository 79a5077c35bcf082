// The backend on the recording table with scripted touch points, mouse and
// keys, the touch clock in the test's hands and the process-wide touch model
// cleared around each case, for the touch-pad suites.
#pragma once

#include "host/backend/video_fixture.hpp"
#include "host/touch/touch_controls.hpp"
#include "remote/touch/touch_clock.hpp"
#include "remote/touch/touch_state.hpp"

#include <any>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace halvane::test {

// A plain global, since the clock hook takes a bare function that cannot capture the fixture. It
// outlives a case, so SetUp puts it back to 5000.
inline std::uint32_t g_touch_now = 0;
inline std::uint32_t scripted_touch_now() {
    return g_touch_now;
}

struct HostTouch {
    int id;
    float x, y;
};

class TouchFixture : public VideoFixture {
protected:
    static constexpr int kWinW = 1280, kWinH = 720;
    // The id that touches made from the mouse carry: the largest 32-bit signed value, far from the
    // small ids the cases give fingers.
    static constexpr std::int32_t kMousePointer = 0x7FFFFFFF;

    void SetUp() override {
        VideoFixture::SetUp();
        g_touch_now = 5000;
        set_touch_clock_for_test(scripted_touch_now);
        TouchState::instance().reset();
        TouchState::instance().set_gesture_timing(350, 650);
        // The responders read the fixture's fields when they are called, so a case scripts a frame
        // by assigning the fields before it polls.
        api.set_responder("GetTouchPointCount",
                          [this](const FakeCall&) { return std::any(int(touches.size())); });
        // at() throws on an index past the scripted touches, so reading more points than the
        // reported count cannot go unnoticed.
        api.set_responder("GetTouchPointId", [this](const FakeCall& c) {
            return std::any(touches.at(std::size_t(c.number(0))).id);
        });
        api.set_responder("GetTouchPosition", [this](const FakeCall& c) {
            const HostTouch& t = touches.at(std::size_t(c.number(0)));
            return std::any(Vector2{t.x, t.y});
        });
        // The fields hold a button number, not a flag: 0 is the left button and -1 matches none,
        // so one button at most is down.
        api.set_responder("IsMouseButtonDown", [this](const FakeCall& c) {
            return std::any(mouse_down == int(c.number(0)));
        });
        api.set_responder("IsMouseButtonPressed", [this](const FakeCall& c) {
            return std::any(mouse_pressed == int(c.number(0)));
        });
        api.set_responder("GetMouseX", [this](const FakeCall&) { return std::any(mouse_x); });
        api.set_responder("GetMouseY", [this](const FakeCall&) { return std::any(mouse_y); });
        api.set_responder("IsKeyPressed", [this](const FakeCall& c) {
            return std::any(keys_pressed.count(int(c.number(0))) > 0);
        });
        open_at(kWinW, kWinH);
    }
    // The base is torn down first, while the scripted clock is still installed. The model is
    // process-wide, so it is cleared for the next case.
    void TearDown() override {
        VideoFixture::TearDown();
        set_touch_clock_for_test(nullptr);
        TouchState::instance().reset();
    }

    Overlay& overlay() { return *backend.overlay(); }

    // The arguments are not in the order of the struct's fields, and the two flags are easy to
    // swap: game comes first, then emulation.
    void policy(bool game, bool emulation, int idle_seconds = 0, std::uint32_t claims = 0,
                int pad_mode = 1) {
        TouchPolicy p;
        p.game_claims = game;
        p.claims = claims;
        p.pad_mode = pad_mode;
        p.emulation = emulation;
        p.idle_hide_seconds = idle_seconds;
        overlay().set_touch_policy(p);
    }

    HostFrameInput poll() { return backend.poll_frame_input(); }

    // Computed from the state at the time of the call, so take it again after the toggle has
    // moved.
    TouchPadLayout layout() { return touch_pad_layout_for(state(), kWinW, kWinH); }

    // The left button held at (x, y), or released.
    void mouse_at(int x, int y, bool down) {
        mouse_x = x;
        mouse_y = y;
        mouse_down = down ? 0 : -1;
    }

    // Copies the events out under the model's lock, oldest first. Slots are read straight from 0,
    // which holds while a case stays within one turn of the ring.
    std::vector<TouchEvent> events() {
        TouchState& m = TouchState::instance();
        std::lock_guard<std::mutex> lock(m.mutex);
        std::vector<TouchEvent> out;
        for (std::uint64_t i = 0; i < m.events_total; ++i)
            out.push_back(m.event_ring[i]);
        return out;
    }

    std::vector<TouchGesture> gestures(TouchGestureKind kind) {
        TouchState& m = TouchState::instance();
        std::lock_guard<std::mutex> lock(m.mutex);
        std::vector<TouchGesture> out;
        for (std::uint64_t i = 0; i < m.gestures_total; ++i)
            if (m.gesture_ring[i].kind == kind)
                out.push_back(m.gesture_ring[i]);
        return out;
    }

    std::vector<HostTouch> touches;
    int mouse_down = -1;    // the button held
    int mouse_pressed = -1; // the button pressed this frame
    int mouse_x = 0, mouse_y = 0;
    std::set<int> keys_pressed;
};

// A rectangle's x and y are its top left corner, so the centre lies half its size further on.
inline float centre_x(const PadRect& r) {
    return r.x + r.w / 2;
}
inline float centre_y(const PadRect& r) {
    return r.y + r.h / 2;
}

} // namespace halvane::test
