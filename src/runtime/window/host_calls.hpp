// The host calls game code makes, on the facade opened last; each does nothing,
// or answers false, while no facade with an open backend is current.
#pragma once

extern "C" {

void host_haptic_pulse(int ms, float strength);
// Both motors at `strength` where the pad has two; else one rumble of at most a minute.
void host_rumble(float strength, int ms);
void host_vibrate(float left, float right, int ms);
bool host_query_capability();
// False the first time it is asked, true ever after.
bool host_quit_requested();
}
