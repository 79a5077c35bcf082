// The backend's input on a scripted keyboard, mouse, gamepad and clock: frame
// cases through poll_frame_input, the gamepad mapping, configure over real
// settings files, the edge memory across close, and a poll that allocates
// nothing once warm.
#include "host/backend/raylib_backend_state.hpp"
#include "host/hostlib/joystick.hpp"
#include "host/input/key_table.hpp"
#include "support/alloc_counter.hpp"
#include "support/fake_raylib.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace halvane {
namespace {

using test::FakeRaylibApi;

// These are raylib key codes. The tests press them on the default bindings, so a change of default
// key has to be followed here.
constexpr int kShift = 340, kCtrl = 341, kEsc = 256, kTab = 258, kDelete = 261;
constexpr int kF3 = 292, kX = 88, kP = 80, kDigit1 = 49, kDigit2 = 50;

// The keyboard and mouse answer from plain arrays and nothing here logs, so a
// poll through this table allocates only what the backend allocates.
class KeyboardApi : public FakeRaylibApi {
public:
    // Indexed by key code. `IsKeyDown` checks the range itself, but tests that set an entry
    // directly must stay below 512.
    bool down[512] = {};
    bool should_close = false;
    bool mouse_left = false;
    float mouse_dx = 0.0f;
    int queue[16] = {};
    int queued = 0;

    // Replaces the whole set of held keys, so a key left out counts as released on the next poll.
    // Queued codes are not touched.
    void hold(std::initializer_list<int> codes) {
        std::memset(down, 0, sizeof down);
        for (int c : codes)
            down[c] = true;
    }
    // There is no bounds check: at most 16 codes may wait between polls.
    void enqueue(int code) { queue[queued++] = code; }

    // Readiness follows the window calls, so the backend sees a ready window only between its own
    // open and close.
    void InitWindow(int w, int h, const char* title) override {
        FakeRaylibApi::InitWindow(w, h, title);
        ready_ = true;
    }
    void CloseWindow() override {
        FakeRaylibApi::CloseWindow();
        ready_ = false;
    }
    bool IsWindowReady() override { return ready_; }
    bool WindowShouldClose() override { return should_close; }
    bool IsKeyDown(int key) override { return key >= 0 && key < 512 && down[key]; }
    // Reports no presses, which forces the backend to find edges by comparing held keys between
    // frames, or from the queue.
    bool IsKeyPressed(int) override { return false; }
    int GetKeyPressed() override {
        if (queued == 0)
            return 0;
        const int code = queue[0];
        // The count drops before the size is computed, so exactly the remaining codes move up.
        // With three queued, two are moved.
        std::memmove(queue, queue + 1, sizeof(int) * --queued);
        return code;
    }
    bool IsMouseButtonDown(int button) override { return button == 0 && mouse_left; }
    Vector2 GetMouseDelta() override { return {mouse_dx, 0.0f}; }

private:
    bool ready_ = false;
};

// One scripted gamepad on a chosen joystick id.
class ScriptedPad final : public hostlib::JoystickSource {
public:
    int jid = 0;
    // When false, the pad is still listed as present and as a gamepad, but reading its state
    // fails, as for a pad lost between the two calls.
    bool readable = true;
    const char* id_text = "03000000000000000000000000000000";
    hostlib::GamepadState state{};

    bool present(int j) override { return j == jid; }
    bool is_gamepad(int j) override { return j == jid; }
    const char* guid(int j) override { return j == jid ? id_text : nullptr; }
    // `out` is left alone on failure, so the caller must not use what it holds then.
    bool gamepad_state(int j, hostlib::GamepadState* out) override {
        if (j != jid || !readable)
            return false;
        *out = state;
        return true;
    }
};

// An axis value whose reading times 32767 truncates to `units`.
float axis_at(double units) {
    // The extra quarter unit points away from zero and absorbs float rounding. For -8193 the
    // product is about -8193.25, which truncates to -8193; without it the product could land just
    // short and give -8192.
    return static_cast<float>((units + (units < 0 ? -0.25 : 0.25)) / 32767.0);
}

// The fields of a frame that differ from a quiet one, as "name=value" words.
std::string describe(const HostFrameInput& in) {
    std::string out;
    // A field at its quiet value is left out, so an eventless frame gives an empty string. A value
    // of 1 prints as the bare name, which keeps the expected texts short: "quit", but
    // "load_slot=3".
    auto add = [&](const char* name, long value, long quiet = 0) {
        if (value == quiet)
            return;
        if (!out.empty())
            out += ' ';
        out += name;
        if (value != 1) {
            out += '=';
            out += std::to_string(value);
        }
    };
    add("quit", in.quit);
    // Key bits are active low: ten set bits mean nothing is pressed. Bit 0 pressed gives 1023 - 1
    // = 1022.
    add("keys", in.keys, 0x3FF);
    add("raw_keys", in.raw_keys, 0x3FF);
    add("save_slot", in.save_slot);
    add("load_slot", in.load_slot);
    add("solar_brighter", in.solar_brighter);
    add("solar_dimmer", in.solar_dimmer);
    add("solar_live", in.solar_live);
    add("fast_forward", in.fast_forward);
    add("rewind", in.rewind);
    add("fullscreen", in.fullscreen);
    add("pause", in.pause);
    add("window_bigger", in.window_bigger);
    add("window_smaller", in.window_smaller);
    add("volume_up", in.volume_up);
    add("volume_down", in.volume_down);
    add("display_perf", in.display_perf);
    add("menu", in.menu);
    add("mouse_dx", in.mouse_dx);
    add("mouse_drag", in.mouse_drag);
    return out;
}

// Each test gets an opened backend on scripted devices, with no gamepad and no key held. Tests set
// the devices, then call `frame`, which polls once, and compare the result.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        // These variables are cleared before the backend opens, so that the surrounding
        // environment cannot change what a test sees.
        for (const char* name : {"HALVANE_SAFE_INSETS", "HALVANE_LCD_SHADER", "HALVANE_SCREEN",
                                 "HALVANE_TOUCH_CONTROLS"})
            unsetenv(name);
        // The source is global and points into this fixture, so it is set before opening and taken
        // away in `TearDown`, after the backend has closed and before `pad` is destroyed.
        hostlib::set_joystick_source(&pad);
        pad.jid = -1; // no gamepad unless a test plugs one in
        ASSERT_EQ(backend.open({}).code, 0);
    }
    void TearDown() override {
        backend.close();
        hostlib::set_joystick_source(nullptr);
    }

    RaylibBackend::State& state() { return backend.state_for_test(); }
    Input& input() { return *backend.input(); }
    // One call is one frame. Edges depend on the frame before it, so the order and number of calls
    // matter in each test.
    HostFrameInput frame(std::initializer_list<int> codes) {
        api.hold(codes);
        return backend.poll_frame_input();
    }

    // The backend keeps pointers to the table and the clock. Being declared last, it is built
    // after them and destroyed before them.
    KeyboardApi api;
    test::FakeClock clock{10.0};
    ScriptedPad pad;
    RaylibBackend backend{&api, &clock};
};

// `expect` is the text `describe` gives for that step, and an empty one means that nothing differs
// from a quiet frame.
struct FrameCase {
    const char* name;
    struct Step {
        std::vector<int> held;
        const char* expect;
    };
    std::vector<Step> steps;
};

TEST_F(Keys, FrameCasesGiveEdgesHeldStatesAndExactModifiers) {
    // Modifiers must match exactly, and the edge belongs to the whole chord. With Ctrl, Shift and
    // P held nothing fires; letting go of Ctrl completes Shift+P and gives "pause", although P
    // went down a frame earlier. The fast key is the exception and works with Shift held, while
    // turbo on Tab does not.
    const FrameCase cases[] = {
        {"slot key loads once per press",
         {{{kF3}, "load_slot=3"}, {{kF3}, ""}, {{}, ""}, {{kF3}, "load_slot=3"}}},
        {"shift and slot key saves", {{{kShift, kF3}, "save_slot=3"}, {{kShift, kF3}, ""}}},
        {"ctrl stops the shift chord", {{{kCtrl, kShift, kP}, ""}, {{kShift, kP}, "pause"}}},
        {"chord edge needs release", {{{kShift, kP}, "pause"}, {{kShift, kP}, ""}}},
        {"turbo needs no modifier", {{{kShift, kTab}, ""}, {{kTab}, "fast_forward"}}},
        {"fast key ignores modifiers", {{{kShift, kDigit2}, "fast_forward"}}},
        {"escape quits once", {{{kEsc}, "quit"}, {{kEsc}, ""}, {{}, ""}, {{kEsc}, "quit"}}},
        {"delete opens the menu", {{{kDelete}, "menu"}, {{kDelete}, ""}}},
        {"gba key clears its bit", {{{kX}, "keys=1022 raw_keys=1022"}}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this empty frame, a key held at the end of one case would still count as down in
        // the next and give no edge.
        frame({}); // release everything between cases
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            api.hold({});
            // Keys are set one by one because `hold` takes an initializer list, which cannot be
            // made from a vector.
            for (int code : c.steps[i].held)
                api.down[code] = true;
            EXPECT_EQ(describe(backend.poll_frame_input()), c.steps[i].expect) << "frame " << i;
        }
    }
}

TEST_F(Keys, CloseRequestGivesOneQuitEdge) {
    // The request stays set for all three polls, as a window keeps answering until it is closed.
    // Escape shares the same edge memory, so pressing it during the request adds no second quit.
    api.should_close = true;
    EXPECT_EQ(describe(frame({})), "quit");
    EXPECT_EQ(describe(frame({})), "");
    EXPECT_EQ(describe(frame({kEsc})), "") << "still the same request";
}

TEST_F(Keys, RewindStepsOnPressThenEvery500Ms) {
    // Starts are half a millisecond into a millisecond so float steps never
    // truncate to the one before. The last two are 200 ms before the
    // millisecond count passes 2^31 (negative as a signed value) and 2^32.
    for (double start : {10.0005, 2147483.4485, 4294967.0965}) {
        SCOPED_TRACE(start);
        frame({});
        std::vector<int> steps;
        // Thirteen frames 100 ms apart cover 0 to 1200 ms with the key held throughout. Steps are
        // due at 0, 500 and 1000, and the next would come at 1500.
        for (int k = 0; k <= 12; ++k) {
            clock.set(start + k * 0.1);
            if (frame({kDigit1}).rewind)
                steps.push_back(k * 100);
        }
        EXPECT_EQ(steps, (std::vector<int>{0, 500, 1000}));
        // The new press comes 250 ms after the last step, inside the repeat interval. It can only
        // step if the release reset the timer.
        clock.set(start + 1.25);
        EXPECT_EQ(frame({}).rewind, 0);
        EXPECT_EQ(frame({kDigit1}).rewind, 1) << "a new press steps at once";
    }
}

TEST_F(Keys, MenuOpenKeepsRawKeysAndOneCodeCanPressTwoBits) {
    state().keys.gba_keys[3] = kX; // Start on the same key as A
    // One key clears two bits: 0x3FF less bit 0 for A and bit 3 for Start is 0x3F6.
    EXPECT_EQ(frame({kX}).keys, 0x3F6);
    state().menu_open = true;
    const HostFrameInput in = frame({kX});
    // An open menu hides the keys from the game but not from the menu itself, which can still read
    // `raw_keys`.
    EXPECT_EQ(in.keys, 0x3FF);
    EXPECT_EQ(in.raw_keys, 0x3F6);
}

TEST_F(Keys, HeldKeysStopAt32) {
    // Every binding on its own key: 10 + 9 + 1 + 12 chords, then rewind and fast.
    KeyTable& t = state().keys;
    std::vector<int> all;
    for (int i = 0; i < kHotkeyCount; ++i)
        t.hotkeys[i] = {65 + i, 0};
    // Were turbo bound without a modifier, it would give fast-forward by itself and hide whether
    // the fast key had been dropped.
    t.hotkeys[2].mods = kKeyModCtrl; // held but never matching: no turbo
    t.rewind_key = 80;
    t.fast_key = 81;
    for (int c : t.gba_keys)
        all.push_back(c);
    for (int c : t.slot_keys)
        all.push_back(c);
    all.push_back(t.quit_key);
    for (auto& c : t.hotkeys)
        all.push_back(c.key);
    all.push_back(t.rewind_key);
    all.push_back(t.fast_key);
    api.hold({});
    for (int c : all)
        api.down[c] = true;
    InputFrame f;
    // Polled directly first, because the held list is visible only in an `InputFrame`.
    input().poll(&f);
    ASSERT_EQ(f.held_count, 32);
    // The list fills in binding order, so the last hotkey takes entry 31, and the rewind and fast
    // keys behind it find no room.
    EXPECT_EQ(f.held_keys[31], t.hotkeys[11].key);
    const HostFrameInput in = backend.poll_frame_input();
    EXPECT_EQ(in.rewind, 0) << "the 33rd binding is not seen";
    EXPECT_EQ(in.fast_forward, 0);
}

TEST_F(Keys, QueuedKeyCountsAndCensusLogsFirstThreeSightings) {
    // The key is only in the queue and not held. A tap shorter than a frame must still act, even
    // though no poll saw it down.
    api.enqueue(kF3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe(frame({})), "load_slot=3") << "pressed and released between polls";
    constexpr int kUnbound = 77; // seen by no other test in this program
    // Four sightings against a limit of three: #0 to #2 are logged and the fourth stays silent.
    for (int i = 0; i < 4; ++i) {
        api.enqueue(kUnbound);
        frame({});
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("key-census: key=292 (queue, level-down=no) #0"), std::string::npos);
    for (int n = 0; n < 3; ++n)
        EXPECT_NE(log.find("key-census: key=77 (queue, level-down=no) #" + std::to_string(n)),
                  std::string::npos)
            << log;
    EXPECT_EQ(log.find("key=77 (queue, level-down=no) #3"), std::string::npos) << log;
}

TEST_F(Keys, MouseDragOnlyWhileTheButtonIsDown) {
    // The movement is truncated, not rounded, so 7.9 becomes 7. Without the button the same
    // movement is dropped.
    api.mouse_dx = 7.9f;
    EXPECT_EQ(describe(frame({})), "");
    api.mouse_left = true;
    EXPECT_EQ(describe(frame({})), "mouse_dx=7 mouse_drag");
}

// --- gamepad -------------------------------------------------------------------

TEST_F(Keys, GamepadSticksButtonsAndTriggers) {
    struct Case {
        const char* name;
        int button;  // -1 none
        double axis; // units on `axis_index`
        int axis_index;
        const char* guid;
        unsigned pad_keys;
        const char* expect;
    };
    const char* plain = "03000000000000000000000000000000";
    // Sticks act beyond 8192 units, triggers from 16000 on, so each limit is tried on both sides.
    // `pad_keys` is active high and the frame's keys active low: left is 0x020, and 1023 - 32 =
    // 991.
    const Case cases[] = {
        {"stick at -8192 is not left", -1, -8192, 0, plain, 0, ""},
        {"stick at -8193 is left", -1, -8193, 0, plain, 0x020, "keys=991 raw_keys=991"},
        {"stick right", -1, 8193, 0, plain, 0x010, "keys=1007 raw_keys=1007"},
        {"stick up", -1, -8193, 1, plain, 0x040, "keys=959 raw_keys=959"},
        {"stick down", -1, 8193, 1, plain, 0x080, "keys=895 raw_keys=895"},
        {"triggers at rest", -1, -32767, 4, plain, 0, ""},
        {"left trigger rewinds", -1, 16000, 4, plain, 0, "rewind"},
        {"right trigger fast-forwards", -1, 16000, 5, plain, 0, "fast_forward"},
        {"right trigger short of the threshold", -1, 15999, 5, plain, 0, ""},
        {"south button is A", 0, 0, 0, plain, 0x001, "keys=1022 raw_keys=1022"},
        {"swapped pad: south button is B", 0, 0, 0, kSwappedFaceGuid, 0x002,
         "keys=1021 raw_keys=1021"},
        {"left bumper is L", 4, 0, 0, plain, 0x200, "keys=511 raw_keys=511"},
        {"Y opens the menu", 3, 0, 0, plain, 0, "menu"},
        {"guide opens the menu", 8, 0, 0, plain, 0, "menu"},
    };
    pad.jid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pad.state = {};
        pad.state.axes[4] = pad.state.axes[5] = -1.0f; // triggers at rest
        // A neutral frame between cases releases what the last one pressed. Two neighbouring cases
        // both open the menu, and the second would otherwise give no edge.
        frame({});
        pad.id_text = c.guid;
        if (c.button >= 0)
            pad.state.buttons[c.button] = 1;
        pad.state.axes[c.axis_index] = axis_at(c.axis);
        InputFrame f;
        // This raw poll does not use up edges: the frame poll after it still reports the menu
        // press. Only `poll_frame_input` advances the edge memory.
        input().poll(&f);
        EXPECT_EQ(f.pad_present, 1);
        EXPECT_EQ(f.pad_axes[c.axis_index], static_cast<int>(c.axis));
        EXPECT_EQ(f.pad_keys, c.pad_keys);
        EXPECT_EQ(describe(backend.poll_frame_input()), c.expect);
    }
}

TEST_F(Keys, GamepadMenuButtonNeedsABoundMenuKey) {
    pad.jid = 0;
    // The pad's menu button stands in for the key bound to hotkey 11. With that hotkey unbound
    // there is no code to report, so nothing is held.
    state().keys.hotkeys[11] = {-1, 0};
    pad.state.buttons[3] = 1;
    InputFrame f;
    input().poll(&f);
    EXPECT_EQ(f.held_count, 0);
}

TEST_F(Keys, GamepadOnHighIdPlaysButCannotVibrate) {
    // Id 5 can still be read through the joystick source, so its buttons count, but no vibration
    // call may be made for it.
    pad.jid = 5;
    pad.state.buttons[0] = 1;
    EXPECT_EQ(frame({}).raw_keys, 0x3FE);
    EXPECT_TRUE(input().gamepad_present());
    input().vibrate(0.5f, 2.0f, 100);
    EXPECT_EQ(api.count("SetGamepadVibration"), 0u);

    pad.jid = 1;
    // The poll is what picks up the new pad. Calling `vibrate` straight after the change would
    // still use the old id.
    frame({});
    // Milliseconds become seconds, so 250 is passed on as 0.25, and a strength above 1 is cut to
    // 1.
    input().vibrate(0.5f, 2.0f, 250);
    ASSERT_EQ(api.count("SetGamepadVibration"), 1u);
    const test::FakeCall call = api.last("SetGamepadVibration");
    EXPECT_EQ(call.number(0), 1);
    EXPECT_EQ(call.number(1), 0.5);
    EXPECT_EQ(call.number(2), 1.0) << "clamped";
    EXPECT_DOUBLE_EQ(call.number(3), 0.25);
}

TEST_F(Keys, FailedGamepadReadLeavesPadFieldsZero) {
    pad.jid = 2;
    // The pad is found but cannot be read. The pressed button and moved axis below are there to
    // show that none of it reaches the frame, and that no pad id is kept.
    pad.readable = false;
    pad.state.buttons[0] = 1;
    pad.state.axes[0] = -1.0f;
    InputFrame f;
    input().poll(&f);
    EXPECT_EQ(f.pad_present, 0);
    EXPECT_EQ(f.pad_keys, 0);
    for (int i = 0; i < kPadAxes; ++i)
        EXPECT_EQ(f.pad_axes[i], 0);
    for (int i = 0; i < kPadButtonSlots; ++i)
        EXPECT_EQ(f.pad_buttons[i], 0);
    EXPECT_EQ(state().gamepad_id, -1);
    EXPECT_EQ(state().gamepad_index, -1);
}

TEST_F(Keys, RumbleGoesToPadZeroWhenAvailable) {
    // Rumble asks raylib about pad 0 and does not need the scripted source, which has no pad here.
    input().rumble(100, 0.5f);
    EXPECT_EQ(api.count("SetGamepadVibration"), 0u) << "pad 0 not available";
    api.set_answer("IsGamepadAvailable", true);
    input().rumble(0, 0.5f);
    EXPECT_EQ(api.count("SetGamepadVibration"), 0u) << "no duration";
    // Both motors get the same strength, clamped from 3 to 1, and 500 ms become 0.5 s.
    input().rumble(500, 3.0f);
    ASSERT_EQ(api.count("SetGamepadVibration"), 1u);
    EXPECT_EQ(api.last("SetGamepadVibration").text(), "SetGamepadVibration(0, 1, 1, 0.5)");
}

// --- lifecycle -----------------------------------------------------------------

TEST_F(Keys, ClosedBackendGivesAZeroFrame) {
    backend.close();
    api.hold({kX, kF3});
    // Set after closing, to show that the poll itself drops a held touch button even when no
    // window is open.
    state().touch_ff_held = true;
    InputFrame f;
    // The frame starts full of non-zero bytes, so a field that the poll fails to clear would
    // differ from the zero frame.
    std::memset(&f, 0xAB, sizeof f);
    input().poll(&f);
    const InputFrame zero{};
    EXPECT_EQ(std::memcmp(&f, &zero, sizeof f), 0);
    EXPECT_FALSE(state().touch_ff_held);
    EXPECT_FALSE(input().gamepad_present());
}

TEST_F(Keys, CloseClearsEdgesSoAHeldKeyFiresAgain) {
    EXPECT_EQ(describe(frame({kF3})), "load_slot=3");
    EXPECT_EQ(describe(frame({kF3})), "");
    state().menu_open = true;
    backend.close();
    EXPECT_FALSE(state().menu_open);
    ASSERT_EQ(backend.open({}).code, 0);
    // The key was down in the last frame before closing. It fires again only because closing
    // forgets which keys were held.
    EXPECT_EQ(describe(frame({kF3})), "load_slot=3");
}

TEST_F(Keys, WarmPollAllocatesNothing) {
    pad.jid = 0;
    pad.state.buttons[0] = 1;
    pad.state.buttons[3] = 1;
    pad.state.axes[4] = 1.0f;
    api.mouse_left = true;
    // Many paths are taken at once: a game key, a slot key, a chord, rewind, fast-forward, quit
    // and pad buttons, so an allocation in one of them is noticed.
    api.hold({kX, kF3, kShift, kP, kDigit1, kDigit2, kEsc});
    api.enqueue(kX);
    // Allocations made once, at the first sighting of a code, fall before the count is taken and
    // are allowed.
    backend.poll_frame_input(); // first sighting of the queued code
    const long before = test::allocation_count();
    for (int i = 0; i < 10; ++i) {
        // Two steps of 0.3 s exceed the 500 ms rewind interval, so the loop also crosses moments
        // when a repeat is due.
        clock.advance(0.3);
        api.enqueue(kX);
        backend.poll_frame_input();
    }
    EXPECT_EQ(test::allocation_count(), before);
}

// --- configure -----------------------------------------------------------------

bool same_table(const KeyTable& a, const KeyTable& b) {
    // A byte comparison covers fields added later without a change here, but it needs tables whose
    // every byte is set alike.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void write_text(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // `configure` opens it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(Keys, ConstructorInstallsTheDefaults) {
    // A second backend that is not opened, which shows that the defaults are in place from
    // construction and not from opening.
    RaylibBackend fresh{&api, &clock};
    const KeyTable& t = *fresh.input()->key_table();
    EXPECT_TRUE(same_table(t, default_key_table()));
    EXPECT_EQ(t.gba_keys[0], kX);
    EXPECT_EQ(t.slot_keys[8], 298);
    EXPECT_EQ(t.hotkeys[0], (KeyChord{257, kKeyModAlt}));
    EXPECT_EQ(t.hotkeys[1], (KeyChord{kP, kKeyModShift}));
    EXPECT_EQ(t.hotkeys[3], (KeyChord{-1, 0}));
    EXPECT_EQ(t.hotkeys[11], (KeyChord{kDelete, 0}));
    EXPECT_EQ(t.rewind_pad, 109);
    EXPECT_EQ(t.fast_pad, 111);
}

TEST_F(Keys, ConfigureReadsTheThreeSectionsAndRestoresDefaultsEveryCall) {
    test::TempDir dir;
    // START is given a name that no key has. It must end up unbound at index 3 and not fall back
    // to its default.
    write_text(dir.file("keybinds.ini"), "[player1]\nA = q\nSTART = nonsense\nturbo = x\n");
    write_text(dir.file("config.ini"),
               "[KeyMap]\npause = Ctrl+Q\nSolarLive = Shift+F5\nMenu = Bogus\n"
               "[Launcher]\nassist_tools = 0\nassist_fast_forward_multiplier = 1\n"
               "assist_rewind_key = 30\nassist_fast_key = 99999999999\n"
               "assist_rewind_pad = 3\nassist_fast_pad = 99999999999\n");
    testing::internal::CaptureStderr();
    // The arguments are only fallbacks: the file's `assist_tools = 0` beats true, and its
    // multiplier of 1 beats 6 and is then raised to the minimum of 2.
    input().configure(dir.path().c_str(), true, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "raylib_backend: Menu hotkey key=-1 mods=0\n");
    const KeyTable& t = *input().key_table();
    EXPECT_EQ(t.gba_keys[0], 81);
    EXPECT_EQ(t.gba_keys[3], -1) << "unknown names unbind";
    EXPECT_EQ(t.hotkeys[1], (KeyChord{81, kKeyModCtrl}));
    EXPECT_EQ(t.hotkeys[10], (KeyChord{294, kKeyModShift}));
    EXPECT_EQ(t.hotkeys[11], (KeyChord{-1, 0}));
    EXPECT_EQ(t.rewind_key, kDigit1) << "usage 30 is digit 1";
    // The number saturates at the largest int, which is no HID usage, so the lookup gives -1. A
    // pad binding has no such lookup and keeps the saturated value.
    EXPECT_EQ(t.fast_key, -1) << "a huge usage is unbound";
    EXPECT_EQ(t.rewind_pad, 3);
    EXPECT_EQ(t.fast_pad, INT_MAX);
    EXPECT_FALSE(input().assist_tools());
    EXPECT_EQ(input().fast_forward_multiplier(), 2);

    // The fast pad binding saturated out of range binds nothing.
    pad.jid = 0;
    // With every button and axis active, a binding read at a wrapped or clipped index would show
    // up as fast-forward.
    for (auto& b : pad.state.buttons)
        b = 1;
    for (auto& a : pad.state.axes)
        a = 1.0f;
    api.hold({});
    EXPECT_EQ(backend.poll_frame_input().fast_forward, 0);
    pad.jid = -1;

    // The new file has no [KeyMap], so hotkeys left over from the first call would be seen. The
    // huge multiplier is cut to 10.
    write_text(dir.file("config.ini"),
               "[Launcher]\nassist_fast_forward_multiplier = 99999999999\n");
    testing::internal::CaptureStderr();
    input().configure(dir.path().c_str(), true, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "raylib_backend: Menu hotkey key=261 mods=0\n");
    EXPECT_EQ(input().fast_forward_multiplier(), 10);
    EXPECT_EQ(input().key_table()->gba_keys[0], 81) << "keybinds.ini still read";
    EXPECT_EQ(input().key_table()->hotkeys[1], (KeyChord{kP, kKeyModShift})) << "default again";
    EXPECT_TRUE(input().assist_tools());

    test::TempDir empty;
    testing::internal::CaptureStderr();
    // With neither file present the arguments stand: assist tools off and a multiplier of 3.
    input().configure(empty.path().c_str(), false, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "raylib_backend: Menu hotkey key=261 mods=0\n");
    EXPECT_TRUE(same_table(*input().key_table(), default_key_table()));
    EXPECT_EQ(input().fast_forward_multiplier(), 3);
}

TEST_F(Keys, ConfigureWithoutADirectoryReadsNothing) {
    for (const char* dir : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(dir ? "empty" : "null");
        // A changed binding makes the reset visible; without it the table would equal the defaults
        // anyway.
        state().keys.gba_keys[0] = 5;
        testing::internal::CaptureStderr();
        // Even without files the multiplier is limited, so 99 becomes 10. The hotkey line that a
        // real directory produces is not logged.
        input().configure(dir, false, 99);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(same_table(*input().key_table(), default_key_table()));
        EXPECT_FALSE(input().assist_tools());
        EXPECT_EQ(input().fast_forward_multiplier(), 10);
    }
    // The setter applies the same lower limit as `configure`.
    input().set_fast_forward_multiplier(1);
    EXPECT_EQ(input().fast_forward_multiplier(), 2);
}

TEST(KeyTableText, LeadingIntegerSaturates) {
    // Leading blanks and a sign are accepted, and text after the digits is ignored. The last two
    // entries are exactly the int limits and must come through unchanged, while the longer numbers
    // are cut to them.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"30", 30},
                 {"  7x", 7},
                 {"-3", -3},
                 {"+4", 4},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"abc", 0},
                 {"", 0},
                 {"2147483647", INT_MAX},
                 {"-2147483648", INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(leading_int_saturated(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
} // namespace halvane
