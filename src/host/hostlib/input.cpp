// Keyboard, mouse and gamepad state. GLFW's callbacks only run inside
// glfwPollEvents, so everything read here changes only in EndDrawing.
#include "host/hostlib/context.hpp"
#include "host/hostlib/hostlib.hpp"
#include "host/hostlib/joystick.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstring>

namespace hostlib {
namespace detail {
namespace {

InputState& in() {
    return g_window.input;
}

void on_key(GLFWwindow* window, int key, int, int action, int) {
    // GLFW reports keys it does not know as -1, which must not reach the arrays.
    if (key < 0 || key >= kKeyCount) {
        return;
    }
    InputState& s = in();
    if (action == GLFW_PRESS) {
        // Held and pressed are kept apart so that a quick tap is not lost: press and release
        // within one poll leave key_down at 0 but key_pressed at 1. Auto-repeat matches neither
        // branch and changes nothing.
        s.key_down[key] = 1;
        s.key_pressed[key] = 1;
        // When the queue is full, later keys are left out of it, though key_pressed still records
        // them.
        if (s.key_queue_count < kKeyQueue) {
            s.key_queue[s.key_queue_count++] = key;
        }
        if (key == GLFW_KEY_ESCAPE) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
    } else if (action == GLFW_RELEASE) {
        s.key_down[key] = 0;
    }
}

void on_mouse_button(GLFWwindow*, int button, int action, int) {
    if (button < 0 || button >= kMouseButtons) {
        return;
    }
    if (action == GLFW_PRESS) {
        in().mouse_down[button] = 1;
        in().mouse_pressed[button] = 1;
    } else if (action == GLFW_RELEASE) {
        in().mouse_down[button] = 0;
    }
}

void on_cursor(GLFWwindow*, double x, double y) {
    // Several moves in one poll overwrite each other, so the last position counts.
    in().mouse_x = x;
    in().mouse_y = y;
}

bool valid_pad(int gamepad) {
    return gamepad >= 0 && gamepad < kGamepads;
}

// Our button numbering onto GLFW's; -1 for the triggers, which are axes.
constexpr int kGlfwButton[] = {
    -1,
    GLFW_GAMEPAD_BUTTON_DPAD_UP,
    GLFW_GAMEPAD_BUTTON_DPAD_RIGHT,
    GLFW_GAMEPAD_BUTTON_DPAD_DOWN,
    GLFW_GAMEPAD_BUTTON_DPAD_LEFT,
    GLFW_GAMEPAD_BUTTON_Y,
    GLFW_GAMEPAD_BUTTON_B,
    GLFW_GAMEPAD_BUTTON_A,
    GLFW_GAMEPAD_BUTTON_X,
    GLFW_GAMEPAD_BUTTON_LEFT_BUMPER,
    -1,
    GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER,
    -1,
    GLFW_GAMEPAD_BUTTON_BACK,
    GLFW_GAMEPAD_BUTTON_GUIDE,
    GLFW_GAMEPAD_BUTTON_START,
    GLFW_GAMEPAD_BUTTON_LEFT_THUMB,
    GLFW_GAMEPAD_BUTTON_RIGHT_THUMB,
};

bool button_in(const GamepadState& state, int button) {
    // Rejects 0 and anything past the end of the mapping table.
    if (button <= 0 || button > GAMEPAD_BUTTON_RIGHT_THUMB) {
        return false;
    }
    // Triggers are answered from their axes before the lookup, since their table entries are -1
    // and no valid button index.
    if (button == GAMEPAD_BUTTON_LEFT_TRIGGER_2) {
        return state.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] > 0.1f;
    }
    if (button == GAMEPAD_BUTTON_RIGHT_TRIGGER_2) {
        return state.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] > 0.1f;
    }
    return state.buttons[kGlfwButton[button]] == GLFW_PRESS;
}

} // namespace

void input_reset() {
    in() = InputState{};
}

void input_install_callbacks(GLFWwindow* window) {
    glfwSetKeyCallback(window, on_key);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorPosCallback(window, on_cursor);
}

void input_begin_poll() {
    InputState& s = in();
    // Runs before glfwPollEvents: the callbacks then refill what is cleared here. The held arrays
    // stay, because a key kept down sends no new press event.
    std::memset(s.key_pressed, 0, sizeof s.key_pressed);
    std::memset(s.mouse_pressed, 0, sizeof s.mouse_pressed);
    s.key_queue_count = 0;
    s.key_queue_read = 0;
    // Saved before the cursor callback moves the position, so the delta spans one poll: from 100
    // to 130 gives 30.
    s.mouse_prev_x = s.mouse_x;
    s.mouse_prev_y = s.mouse_y;
}

void input_end_poll() {
    InputState& s = in();
    for (int pad = 0; pad < kGamepads; ++pad) {
        // The old state must be kept before it is replaced, as press detection compares the two.
        s.pad_prev[pad] = s.pad[pad];
        GamepadState state{};
        s.pad_ready[pad] =
            JoystickPresent(pad) && JoystickIsGamepad(pad) && GetGamepadState(pad, &state);
        // A pad that is absent or cannot be read gets a zeroed state, so no button stays held
        // after it is unplugged.
        s.pad[pad] = s.pad_ready[pad] ? state : GamepadState{};
    }
}

} // namespace detail

using namespace detail;

bool IsKeyDown(int key) {
    note_call();
    return g_window.ready && key >= 0 && key < kKeyCount && in().key_down[key];
}

bool IsKeyPressed(int key) {
    note_call();
    return g_window.ready && key >= 0 && key < kKeyCount && in().key_pressed[key];
}

int GetKeyPressed() {
    note_call();
    InputState& s = in();
    // Each call consumes one key. Those not read before the next poll are discarded when it resets
    // the queue.
    if (!g_window.ready || s.key_queue_read >= s.key_queue_count) {
        return 0;
    }
    return s.key_queue[s.key_queue_read++];
}

bool IsMouseButtonPressed(int button) {
    note_call();
    return g_window.ready && button >= 0 && button < kMouseButtons && in().mouse_pressed[button];
}

bool IsMouseButtonDown(int button) {
    note_call();
    return g_window.ready && button >= 0 && button < kMouseButtons && in().mouse_down[button];
}

int GetMouseX() {
    note_call();
    // The cast drops the fraction, so 12.9 reads as 12.
    return g_window.ready ? static_cast<int>(in().mouse_x) : 0;
}

int GetMouseY() {
    note_call();
    return g_window.ready ? static_cast<int>(in().mouse_y) : 0;
}

Vector2 GetMouseDelta() {
    note_call();
    if (!g_window.ready) {
        return {0, 0};
    }
    // Subtracted as doubles before narrowing, which keeps movements of less than a pixel.
    return {static_cast<float>(in().mouse_x - in().mouse_prev_x),
            static_cast<float>(in().mouse_y - in().mouse_prev_y)};
}

Vector2 GetTouchPosition(int) {
    note_call();
    return {0, 0};
}

int GetTouchPointCount() {
    note_call();
    return 0;
}

int GetTouchPointId(int) {
    note_call();
    return -1;
}

bool IsGamepadAvailable(int gamepad) {
    note_call();
    return g_window.ready && valid_pad(gamepad) && in().pad_ready[gamepad];
}

float GetGamepadAxisMovement(int gamepad, int axis) {
    note_call();
    // The availability check also validates the pad number, so it has to come before the array
    // access. It counts as a call of its own in g_calls.
    if (!IsGamepadAvailable(gamepad) || axis < 0 || axis > GAMEPAD_AXIS_RIGHT_TRIGGER) {
        return 0.0f;
    }
    return in().pad[gamepad].axes[axis];
}

bool IsGamepadButtonDown(int gamepad, int button) {
    note_call();
    return IsGamepadAvailable(gamepad) && button_in(in().pad[gamepad], button);
}

bool IsGamepadButtonPressed(int gamepad, int button) {
    // True only for the poll in which the button goes down. Triggers work the same way at their
    // threshold: 0.05 then 0.4 is a press, and 0.6 on the next poll is not.
    note_call();
    return IsGamepadAvailable(gamepad) && button_in(in().pad[gamepad], button) &&
           !button_in(in().pad_prev[gamepad], button);
}

void SetGamepadVibration(int, float, float, float) {
    note_call();
}

} // namespace hostlib
