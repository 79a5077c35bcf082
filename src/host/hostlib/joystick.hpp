// The joystick seam: the four GLFW joystick calls the library and the window
// backend use, behind an interface so tests can script a pad.
#pragma once

#include "host/hostlib/types.hpp"

namespace hostlib {

class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    virtual bool present(int jid) = 0;
    virtual bool is_gamepad(int jid) = 0;
    // Null when the joystick is absent.
    virtual const char* guid(int jid) = 0;
    // False (state untouched) when the joystick is absent or has no mapping.
    virtual bool gamepad_state(int jid, GamepadState* state) = 0;
};

// GLFW's joysticks (absent while no window is open).
JoystickSource& glfw_joysticks();
// Installs `source`; nullptr restores GLFW's.
void set_joystick_source(JoystickSource* source);

bool JoystickPresent(int jid);
bool JoystickIsGamepad(int jid);
const char* GetJoystickGUID(int jid);
bool GetGamepadState(int jid, GamepadState* state);

} // namespace hostlib
