// The host mixer's hooks that the rest of the machine calls. Until the mixer
// itself exists there are no voices to silence.
#pragma once

namespace gba {

// After a state load: every voice freed, the game volume back to 100.
void host_mixer_reset_voices();

} // namespace gba
