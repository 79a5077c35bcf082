// The resampler between the game's sound (pushed at the machine's rate) and the
// audio device (pulled at the device's rate): a ring of input frames read by a
// windowed-sinc polyphase filter, a rate controller that steers the buffered
// latency to a target, a gain ramp against clicks, and a loop of the last pitch
// period when the ring runs dry. Plain record and free functions; not thread
// safe (the backend locks around push and pull).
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
    double conceal_max_ms = 80.0; // 0 or less: unlimited
};

struct ResamplerStats {
    std::uint64_t pushed_frames = 0;
    std::uint64_t pulled_frames = 0;
    std::uint64_t underrun_frames = 0;
    std::uint64_t overflow_frames = 0;
    std::uint64_t concealed_frames = 0;
    std::uint64_t conceal_searches = 0;
    double latency_ms = 0.0; // at the start of the latest pull
    double rate_adjust = 0.0;
};

// Zero-filled (value-initialised) before resampler_init.
struct AudioResampler {
    ResamplerConfig config;
    int half_taps = 0;
    float* filter = nullptr; // phases x taps, owned
    float* ring = nullptr;   // capacity x channels, owned
    std::uint64_t capacity = 0;
    std::uint64_t mask = 0;
    std::uint64_t write_pos = 0; // frames ever pushed
    double read_pos = 0.0;
    double step = 0.0; // input frames per output frame
    double error_smoothed = 0.0;
    double rate_adjust = 0.0;
    double fade_gain = 0.0;
    int started = 0;
    double start_threshold_ms = 0.0;
    float last_out[2] = {};
    int conceal_active = 0;
    double conceal_start = 0.0;
    double conceal_period = 0.0;
    double conceal_pos = 0.0;
    std::uint64_t conceal_frames = 0;
    ResamplerStats stats;
};

void resampler_default_config(ResamplerConfig* config);
// 0 on success; 1 a null argument, 2 channels, 3 taps, 4 phases, 5 a rate,
// 6 no memory for the filter, 7 no memory for the ring. Nothing is written
// on 1 to 5.
int resampler_init(AudioResampler* resampler, const ResamplerConfig* config);
// Null is accepted.
void resampler_free(AudioResampler* resampler);
void resampler_push(AudioResampler* resampler, const std::int16_t* frames, int count);
void resampler_pull(AudioResampler* resampler, std::int16_t* out, int count);
void resampler_interpolate(const AudioResampler* resampler, double position, float out[2]);
double resampler_latency_ms(const AudioResampler* resampler);
void resampler_stats(const AudioResampler* resampler, ResamplerStats* stats);

// The audio stream's callback (float, mono), on the device's thread.
void audio_pull_callback(void* buffer, unsigned frames);

// Test switch: while set, resampler_init finds no memory for the filter.
void resampler_fail_init_for_test(bool fail);

} // namespace halvane
