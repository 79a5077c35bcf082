#include "gba/host_mixer.hpp"

namespace gba {

void host_mixer_reset_voices() {}

} // namespace gba
