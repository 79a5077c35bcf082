// The resampler between the game's sound (pushed at the machine's rate) and the
// audio device (pulled at the device's rate): its configuration and record.
#pragma once

#include <cstdint>

namespace halvane {

struct ResamplerConfig {
    int channels = 2;
    double input_rate = 48000.0;
    double output_rate = 48000.0;
    int taps = 32;
    int phases = 512;
    double target_latency_ms = 50.0;
    double max_latency_ms = 150.0;
    double rate_gain = 0.02;
    double max_rate_correction = 0.005;
    double smoothing_ms = 75.0;
    double rate_slew = 0.75;
    double deadband_ms = 1.0;
    double start_latency_ms = 0.0;
    int conceal = 1;
    double conceal_min_period_ms = 5.0;
    double conceal_max_period_ms = 25.0;
    double conceal_crossfade_ms = 4.0;
    double conceal_max_ms = 80.0;
};

struct AudioResampler {
    ResamplerConfig config;
};

void resampler_default_config(ResamplerConfig* config);
// 0 on success.
int resampler_init(AudioResampler* resampler, const ResamplerConfig* config);
// Null is accepted.
void resampler_free(AudioResampler* resampler);

// The audio stream's callback (float, mono), on the device's thread.
void audio_pull_callback(void* buffer, unsigned frames);

// Test switch: while set, resampler_init fails.
void resampler_fail_init_for_test(bool fail);

} // namespace halvane
