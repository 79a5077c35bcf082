// No host mixer is built yet, so there are no voices to silence.
#include "gba/host_mixer.hpp"

namespace gba {

void host_mixer_reset_voices() {}

} // namespace gba
