// Keys sent through the X server, and a pad scripted through the joystick seam.
#include "window_fixture.hpp"

#include "host/hostlib/joystick.hpp"
#include "platform/process.hpp"

#include <cstdlib>
#include <cstring>

namespace hostlib::test {
namespace {

// Runs the external tool, which hands the key to the X server, so the library sees it as real
// input. A failed ASSERT ends only this helper, not the test that called it; that test goes on to
// its own wait and checks.
void xdotool(const char* key) {
    const char* path = std::getenv("PATH");
    // An unset PATH is searched as an empty one, so it ends in the message below and not in a null
    // string.
    const std::string exe = halvane::platform::find_program("xdotool", path ? path : "");
    ASSERT_FALSE(exe.empty()) << "xdotool is not installed (tools/install-deps.sh)";
    halvane::platform::ProcessResult result;
    std::string error;
    ASSERT_TRUE(halvane::platform::run_process({exe, "key", key}, {}, &result, &error)) << error;
    ASSERT_TRUE(result.succeeded()) << result.output;
}

class KeysTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // At 100 frames a second the waits of 200 frames in the tests last about two seconds.
        SetTargetFPS(100);
        // The server maps a new window in its own time, and a window that is not yet visible
        // cannot take the focus. A few frames go by first, because the keys are sent to whichever
        // window has the focus.
        for (int i = 0; i < 5; ++i) {
            EndDrawing();
        }
        SetWindowFocused();
        EndDrawing();
    }
};

TEST_F(KeysTest, PressShowsForOneFrameAndQueuesOnce) {
    const int f3 = KEY_F1 + 2;
    ASSERT_EQ(f3, 292);
    EXPECT_FALSE(IsKeyPressed(f3));
    EXPECT_EQ(GetKeyPressed(), 0);
    xdotool("F3");
    int frames = 0;
    // The key arrives through the server some frames later, so the loop runs frames until the
    // press appears. It looks before it counts and leaves on the very frame of the press, the only
    // one in which the press is reported.
    while (!IsKeyPressed(f3) && frames++ < 200) {
        EndDrawing();
    }
    ASSERT_TRUE(IsKeyPressed(f3)) << "no press seen in 200 frames";
    // The loop above did not touch the queue, so the key is still in it: the first read takes it
    // out and the second finds it empty.
    EXPECT_EQ(GetKeyPressed(), 292);
    EXPECT_EQ(GetKeyPressed(), 0);
    EXPECT_FALSE(IsKeyPressed(KEY_F1));
    EXPECT_FALSE(WindowShouldClose());
    EndDrawing();
    EXPECT_FALSE(IsKeyPressed(f3));
    // The tool sends the press and the release together, so by the next frame the key is no longer
    // held either.
    EXPECT_FALSE(IsKeyDown(f3));
    EXPECT_EQ(GetKeyPressed(), 0);
}

TEST_F(KeysTest, EscapeAsksTheWindowToClose) {
    EXPECT_FALSE(WindowShouldClose());
    xdotool("Escape");
    int frames = 0;
    while (!WindowShouldClose() && frames++ < 200) {
        EndDrawing();
    }
    EXPECT_TRUE(WindowShouldClose());
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose()) << "the request stays";
}

// Plays a single pad with id 0. A test changes the fields between frames, and the library takes
// them over when EndDrawing polls; any other id, or a detached pad, answers as absent.
class ScriptedPad final : public JoystickSource {
public:
    bool attached = true;
    GamepadState state{};
    bool present(int jid) override { return jid == 0 && attached; }
    bool is_gamepad(int jid) override { return present(jid); }
    const char* guid(int jid) override { return present(jid) ? "0300000000000000" : nullptr; }
    bool gamepad_state(int jid, GamepadState* out) override {
        // An absent pad leaves the caller's state untouched.
        if (!present(jid)) {
            return false;
        }
        *out = state;
        return true;
    }
};

class GamepadTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        set_joystick_source(&pad_);
    }
    void TearDown() override {
        // The source is taken out first, because the base TearDown still runs EndDrawing, and pad_
        // is destroyed along with the fixture.
        set_joystick_source(nullptr);
        WindowTest::TearDown();
    }
    ScriptedPad pad_;
};

TEST_F(GamepadTest, ButtonsMapOntoGlfwsAndPressIsAnEdge) {
    struct Row {
        int glfw;
        int button;
    };
    // Pairs an index into GLFW's button array with the library's button code. The second triggers
    // are not here, since GLFW reports them as axes.
    const Row rows[] = {
        {0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN},  {1, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
        {2, GAMEPAD_BUTTON_RIGHT_FACE_LEFT},  {3, GAMEPAD_BUTTON_RIGHT_FACE_UP},
        {4, GAMEPAD_BUTTON_LEFT_TRIGGER_1},   {5, GAMEPAD_BUTTON_RIGHT_TRIGGER_1},
        {6, GAMEPAD_BUTTON_MIDDLE_LEFT},      {7, GAMEPAD_BUTTON_MIDDLE_RIGHT},
        {8, GAMEPAD_BUTTON_MIDDLE},           {9, GAMEPAD_BUTTON_LEFT_THUMB},
        {10, GAMEPAD_BUTTON_RIGHT_THUMB},     {11, GAMEPAD_BUTTON_LEFT_FACE_UP},
        {12, GAMEPAD_BUTTON_LEFT_FACE_RIGHT}, {13, GAMEPAD_BUTTON_LEFT_FACE_DOWN},
        {14, GAMEPAD_BUTTON_LEFT_FACE_LEFT},
    };
    EndDrawing();
    ASSERT_TRUE(IsGamepadAvailable(0));
    EXPECT_FALSE(IsGamepadAvailable(1));
    for (const Row& row : rows) {
        // Releasing everything and polling once makes the next button a fresh press; otherwise the
        // one from the row before would still be down.
        std::memset(pad_.state.buttons, 0, sizeof pad_.state.buttons);
        EndDrawing();
        pad_.state.buttons[row.glfw] = 1;
        EXPECT_FALSE(IsGamepadButtonDown(0, row.button)) << "before the poll, GLFW " << row.glfw;
        EndDrawing();
        // The row's button must be the only one down over the whole range of codes. That range
        // includes the second triggers, so their axes, at 0 here, must not count as pressed.
        for (int b = GAMEPAD_BUTTON_LEFT_FACE_UP; b <= GAMEPAD_BUTTON_RIGHT_THUMB; ++b) {
            EXPECT_EQ(IsGamepadButtonDown(0, b), b == row.button)
                << "GLFW " << row.glfw << " button " << b;
            EXPECT_EQ(IsGamepadButtonPressed(0, b), b == row.button)
                << "GLFW " << row.glfw << " button " << b;
        }
        // Polling again with the same state ends the press but not the hold.
        EndDrawing();
        EXPECT_TRUE(IsGamepadButtonDown(0, row.button));
        EXPECT_FALSE(IsGamepadButtonPressed(0, row.button)) << "held, GLFW " << row.glfw;
    }
}

TEST_F(GamepadTest, AxesTriggersAndUnplugging) {
    pad_.state.axes[GAMEPAD_AXIS_LEFT_X] = -0.5f;
    // Trigger axes go from -1 at rest to 1 fully pulled, so 0.75 reads as a button held down and
    // -1 as one released.
    pad_.state.axes[GAMEPAD_AXIS_LEFT_TRIGGER] = 0.75f;
    pad_.state.axes[GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
    EndDrawing();
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), -0.5f);
    // GLFW has six axes, 0 to 5, so 6 is the first index out of range and must read 0.
    EXPECT_EQ(GetGamepadAxisMovement(0, 6), 0.0f);
    EXPECT_TRUE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_LEFT_TRIGGER_2));
    EXPECT_FALSE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_TRIGGER_2));
    EXPECT_STREQ(GetJoystickGUID(0), "0300000000000000");
    // The scripted axes keep their values, so the zeros after the next poll come from the pad
    // being gone.
    pad_.attached = false;
    EndDrawing();
    EXPECT_FALSE(IsGamepadAvailable(0));
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 0.0f);
    EXPECT_FALSE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_LEFT_TRIGGER_2));
    EXPECT_EQ(GetJoystickGUID(0), nullptr);
    GamepadState state{};
    EXPECT_FALSE(GetGamepadState(0, &state));
}

} // namespace
} // namespace hostlib::test
