/*
 * Answers joystick queries in two steps: the public functions check the slot number, then ask the
 * installed source, or GLFW's own when none is installed. The GLFW source reports every pad as
 * absent until the window is ready. Installing another source redirects later queries, but the
 * slot check still comes first.
 */
#include "host/hostlib/joystick.hpp"

#include "host/hostlib/context.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstring>

namespace hostlib {
namespace {

bool glfw_up() {
    return detail::g_window.ready;
}

class GlfwJoysticks final : public JoystickSource {
public:
    bool present(int jid) override { return glfw_up() && glfwJoystickPresent(jid) == GLFW_TRUE; }
    bool is_gamepad(int jid) override {
        return glfw_up() && glfwJoystickIsGamepad(jid) == GLFW_TRUE;
    }
    const char* guid(int jid) override { return glfw_up() ? glfwGetJoystickGUID(jid) : nullptr; }
    bool gamepad_state(int jid, GamepadState* state) override {
        GLFWgamepadstate raw;
        // GLFW fills a local copy, so a failed read leaves the caller's state as it was.
        if (!glfw_up() || !state || glfwGetGamepadState(jid, &raw) != GLFW_TRUE) {
            return false;
        }
        // The raw copies below are right only while both structs have equally large arrays.
        static_assert(sizeof raw.buttons == sizeof state->buttons);
        static_assert(sizeof raw.axes == sizeof state->axes);
        std::memcpy(state->buttons, raw.buttons, sizeof raw.buttons);
        std::memcpy(state->axes, raw.axes, sizeof raw.axes);
        return true;
    }
};

// Borrowed, so an installed source must outlive its use here.
JoystickSource* g_source = nullptr;

bool valid_jid(int jid) {
    return jid >= GLFW_JOYSTICK_1 && jid <= GLFW_JOYSTICK_LAST;
}

JoystickSource& source() {
    return g_source ? *g_source : glfw_joysticks();
}

} // namespace

JoystickSource& glfw_joysticks() {
    static GlfwJoysticks joysticks;
    return joysticks;
}

void set_joystick_source(JoystickSource* source) {
    g_source = source;
}

bool JoystickPresent(int jid) {
    detail::note_call();
    return valid_jid(jid) && source().present(jid);
}

bool JoystickIsGamepad(int jid) {
    detail::note_call();
    return valid_jid(jid) && source().is_gamepad(jid);
}

const char* GetJoystickGUID(int jid) {
    detail::note_call();
    return valid_jid(jid) ? source().guid(jid) : nullptr;
}

bool GetGamepadState(int jid, GamepadState* state) {
    detail::note_call();
    return valid_jid(jid) && state && source().gamepad_state(jid, state);
}

} // namespace hostlib
