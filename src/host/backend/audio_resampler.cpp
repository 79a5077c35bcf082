/*
 * Resets a configuration to the defaults declared in its struct; null is ignored.
 */
#include "host/backend/audio_resampler.hpp"

namespace halvane {

void resampler_default_config(ResamplerConfig* config) {
    if (config)
        *config = ResamplerConfig{};
}

} // namespace halvane
