// The VBlank hook: the game's handler sees the frame, its keys reach KEYINPUT
// ANDed with the host keys, and every frame leaves one key sample.
#include <gtest/gtest.h>

#include "gba/io/io.hpp"
#include "gba/io/registers.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/touch/touch_auto_fixture.hpp"
#include "remote/touch/touch_commands.hpp"

namespace halvane::test {
namespace {

// What the handler last saw, and how often it was called.
struct HandlerLog {
    int calls = 0;
    // Keys are active low: all ten bits set means no key is held until a test sets another answer.
    std::uint16_t answer = 0x3FF;
    TouchFrameInput last{};
    std::vector<std::string> frames;
};
// Global because the handlers are free functions that get nothing but the frame input. SetUp
// clears it, so no test counts calls made by the one before.
HandlerLog g_log;

std::uint16_t fixed_handler(const TouchFrameInput* in) {
    ++g_log.calls;
    // This copies the struct but not the event and gesture arrays it points at, so the tests read
    // just its plain fields after the call. tap_is_a copies the arrays while it runs.
    g_log.last = *in;
    return g_log.answer;
}

// The tests' game: A is held while any pointer is down.
std::uint16_t tap_is_a(const TouchFrameInput* in) {
    ++g_log.calls;
    TouchFrame f;
    f.events.assign(in->events, in->events + in->event_count);
    f.gestures.assign(in->gestures, in->gestures + in->gesture_count);
    append_frame(g_log.frames, f);
    // Bit 0 is A, and a cleared bit means pressed.
    return in->pointer_count > 0 ? 0x3FE : 0x3FF;
}

class TouchKeys : public TouchModelTest {
protected:
    void SetUp() override {
        TouchModelTest::SetUp();
        g_log = HandlerLog{};
    }

    void frame(const TouchOverlayHook& hook) {
        // The count goes up before the hook runs, so a test that sets 41 sees its first frame as
        // 42.
        ++ppu.frame_count;
        touch_overlay_frame(hook);
    }
    TouchOverlayHook hook(TouchHandlerFn handler, bool replay = false) {
        // The hook borrows the fixture's ppu and io by pointer. The empty last member is the pad
        // callback; without one the handler is told that the pad is not visible.
        return TouchOverlayHook{&ppu, &io, replay, handler, {}};
    }
    std::uint16_t keyinput() { return io.read16(gba::kRegKeyinput); }
    KeySynthSample last_sample() {
        std::lock_guard<std::mutex> lock(touch.mutex);
        // The newest sample sits at total - 1, so at least one frame must have run before this is
        // called.
        return touch.key_ring[touch.key_samples_total - 1];
    }

    gba::GbaIo io;
    gba::GbaPpu ppu;
};

struct KeyCase {
    std::uint16_t host;
    std::uint16_t answer;
    bool replay;
    // Calls expected per frame, 0 or 1; the test multiplies it by its three frames.
    int calls;
    std::uint16_t synth;
    std::uint16_t keyinput;
};

// The composed value is host AND synth, so a key pressed on either side is pressed: 0x3F7 & 0x3FE
// = 0x3F6, Start and A together. While replaying, synth is 0x3FF, which leaves the host keys as
// they are.
TEST_F(TouchKeys, HandlerKeysAndTheHostKeysCompose) {
    const KeyCase cases[] = {
        {0x3FF, 0xFFFF, false, 1, 0x3FF, 0x3FF}, // only ten bits count
        {0x3FF, 0x3FE, false, 1, 0x3FE, 0x3FE},  // A pressed, the host presses nothing
        {0x3F7, 0x3FE, false, 1, 0x3FE, 0x3F6},  // host Start and synthesized A
        {0x3F7, 0x000, true, 0, 0x3FF, 0x3F7},   // replaying: the handler is not asked
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "host 0x" << std::hex << c.host << " answer 0x"
                                          << c.answer << " replay " << c.replay);
        g_log = HandlerLog{};
        g_log.answer = c.answer;
        io.set_host_keys(c.host);
        // Repeating the frame shows that the composed keys are not fed back as host keys: the host
        // stays 0x3F7 in each sample although KEYINPUT reads 0x3F6.
        for (int i = 0; i < 3; ++i) {
            frame(hook(fixed_handler, c.replay));
            const KeySynthSample k = last_sample();
            EXPECT_EQ(k.frame, ppu.frame_count);
            EXPECT_EQ(k.host, c.host);
            EXPECT_EQ(k.synth, c.synth);
            EXPECT_EQ(k.composed, c.keyinput);
        }
        EXPECT_EQ(g_log.calls, 3 * c.calls);
        EXPECT_EQ(keyinput(), c.keyinput);
    }
}

TEST_F(TouchKeys, HandlerSeesTheFrameLayoutAndPad) {
    TouchLayout l;
    l.layout_x = 10;
    l.layout_w = 480;
    l.view_w = 240;
    l.px_per_mm = 8.0f;
    l.insets = {1, 2, 3, 4};
    touch.set_layout(l);
    ppu.margin_left = 5;
    ppu.margin_bottom = 7;
    ppu.frame_count = 41;
    io.set_host_keys(0x3FB);
    TouchOverlayHook h = hook(fixed_handler);
    h.pad_visible = [] { return true; };
    frame(h);
    const TouchFrameInput& in = g_log.last;
    EXPECT_EQ(in.frame, 42u);
    EXPECT_EQ(in.host_keys, 0x3FB);
    EXPECT_EQ(in.view_w, 240);
    EXPECT_EQ(in.layout_x, 10);
    EXPECT_EQ(in.margins[0], 5u);
    EXPECT_EQ(in.margins[3], 7u);
    // 8 px per mm in the window, times the view scale 240 / 480, gives 4 view pixels per mm.
    EXPECT_FLOAT_EQ(in.view_px_per_mm, 4.0f);
    EXPECT_EQ(in.insets[3], 4);
    EXPECT_TRUE(in.pad_visible);
    EXPECT_EQ(in.event_count, 0u);

    l.layout_w = 0;
    touch.set_layout(l);
    frame(hook(fixed_handler));
    // With no layout width the scale falls back to 0.25, hence 8 * 0.25 = 2.
    EXPECT_FLOAT_EQ(g_log.last.view_px_per_mm, 2.0f);
    EXPECT_FALSE(g_log.last.pad_visible);
}

// A tap over TCP holds A for the frames between its down and its up.
TEST_F(TouchKeys, TapCommandPressesAForTheTapsFrames) {
    std::string reply;
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"touch_tap","x":120,"y":80})", reply));
    std::vector<std::uint16_t> keys;
    for (int i = 0; i < 6; ++i) {
        frame(hook(tap_is_a));
        keys.push_back(keyinput());
    }
    // The down is played in frame 1 and the up four frames later, in frame 5. That frame already
    // has no pointer down, so A is held for frames 1 to 4.
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{0x3FE, 0x3FE, 0x3FE, 0x3FE, 0x3FF, 0x3FF}));
    // Frames without events or gestures add no line. The comparisons stop at prefixes, ahead of
    // the time that ends each line.
    ASSERT_EQ(g_log.frames.size(), 3u);
    EXPECT_EQ(g_log.frames[0].substr(0, 8), "1 ev dow");
    EXPECT_EQ(g_log.frames[1].substr(0, 7), "5 ev up");
    EXPECT_EQ(g_log.frames[2].substr(0, 8), "5 gs tap");
}

TEST_F(TouchModelTest, ViewGeometryWithoutAWindowIsFourTimesTheView) {
    gba::GbaPpu ppu;
    // Side margins widen the view: 240 + 20 + 21 = 281.
    ppu.set_margins(20, 21, 0, 0);
    touch_set_view_geometry(ppu);
    const TouchLayout l = touch.layout();
    EXPECT_EQ(l.view_w, 281);
    EXPECT_EQ(l.view_h, 160);
    EXPECT_EQ(l.layout_w, 4 * 281);
    EXPECT_EQ(l.drawable_h, 640);
    EXPECT_EQ(l.margins[1], 21u);
    EXPECT_FLOAT_EQ(l.px_per_mm, 16.0f);
    EXPECT_FLOAT_EQ(touch.metrics().view_scale, 0.25f);
}

} // namespace
} // namespace halvane::test
