// Until the audio output is built: the resampler initialises without buffering
// anything (a test switch makes it fail) and the device callback writes
// silence.
#include "host/backend/audio_resampler.hpp"

#include <atomic>
#include <cstring>

namespace halvane {
namespace {

std::atomic<bool> g_fail_init{false};

} // namespace

int resampler_init(AudioResampler* resampler, const ResamplerConfig* config) {
    if (!resampler || !config)
        return 1;
    if (g_fail_init.load())
        return 6;
    resampler->config = *config;
    return 0;
}

void resampler_free(AudioResampler*) {}

void audio_pull_callback(void* buffer, unsigned frames) {
    if (buffer && frames)
        std::memset(buffer, 0, std::size_t{frames} * sizeof(float));
}

void resampler_fail_init_for_test(bool fail) {
    g_fail_init.store(fail);
}

} // namespace halvane
