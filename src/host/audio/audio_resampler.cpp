/*
 * Converts 16-bit frames pushed at one rate into frames pulled at another, through a ring buffer
 * and a table of windowed-sinc filters. resampler_push advances write_pos, and resampler_pull
 * advances the fractional read_pos by a step that control_rate adjusts once per pull to hold the
 * buffered latency near its target. When the filter would need frames not yet written, pull loops
 * a recent stretch of sound or fades out. Nothing here locks the shared positions, so a pusher and
 * a puller on different threads must hold one mutex. resampler_init comes first, and
 * resampler_free releases both arrays.
 */
#include "host/audio/audio_resampler.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>

namespace halvane {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSampleToFloat = 1.0f / 32768.0f;

// While set, resampler_init acts as if the filter allocation had failed and answers 6.
std::atomic<bool> g_fail_init{false};

// Row i holds the taps for a position i/phases past a frame. With 8 taps k runs from -3 to 4, so
// the row covers three frames before the base frame and four after it. `cutoff` is relative to
// half the input rate.
void build_filter(float* filter, int taps, int phases, double cutoff) {
    const int half = taps / 2;
    for (int i = 0; i < phases; ++i) {
        float* row = filter + static_cast<std::size_t>(i) * taps;
        double sum = 0.0;
        for (int k = 1 - half; k <= taps - half; ++k) {
            const double x = k - static_cast<double>(i) / phases;
            const double u = x / half;
            double w = 0.0;
            // Blackman window: 1 at the centre, falling to 0 at the edges, which limits the ripple
            // from cutting the sinc short.
            if (u > -1.0 && u < 1.0)
                w = 0.42 - 0.5 * std::cos(kPi * (u + 1.0)) + 0.08 * std::cos(2.0 * kPi * (u + 1.0));
            const double y = x * cutoff;
            // At y = 0 the quotient would be 0/0; its limit is 1, hence plain `cutoff`.
            const double s = std::fabs(y) < 1e-9 ? cutoff : std::sin(kPi * y) / (kPi * y) * cutoff;
            const float tap = static_cast<float>(w * s);
            row[k + half - 1] = tap;
            sum += tap;
        }
        // Scaling each row to sum to 1 gives all phases the same gain, so a constant input does
        // not ripple as the phase moves.
        if (sum > 1e-12) {
            const float scale = static_cast<float>(1.0 / sum);
            for (int j = 0; j < taps; ++j)
                row[j] *= scale;
        }
    }
}

// Signed: early in a run `first` is negative, and the caller has checked it.
void filter_at(const AudioResampler& r, std::int64_t first, int phase, float out[2]) {
    const int taps = r.config.taps;
    const int channels = r.config.channels;
    const float* row = r.filter + static_cast<std::size_t>(phase) * taps;
    float acc0 = 0.0f, acc1 = 0.0f;
    for (int j = 0; j < taps; ++j) {
        const std::int64_t at = first + j;
        // Clamped before masking, so positions before the start repeat slot 0 instead of wrapping
        // to the ring's end. With a capacity of 4096, frame 5000 is in slot 904.
        const std::uint64_t slot = (at < 0 ? 0u : static_cast<std::uint64_t>(at)) & r.mask;
        const float* frame = r.ring + slot * channels;
        acc0 += frame[0] * row[j];
        if (channels == 2)
            acc1 += frame[1] * row[j];
    }
    out[0] = acc0;
    out[1] = acc1;
}

int phase_of(const AudioResampler& r, double position, double base) {
    const int phases = r.config.phases;
    // Truncates to the phase below: a fraction of 0.3 with 256 phases gives 76. The clamp keeps
    // rounding from reaching a row past the table.
    const int p = static_cast<int>((position - base) * phases);
    return std::clamp(p, 0, phases - 1);
}

// The period that best matches the newest frames, and where its loop starts.
void start_concealment(AudioResampler& r) {
    const ResamplerConfig& c = r.config;
    const std::int64_t h = r.half_taps;
    const std::int64_t w = static_cast<std::int64_t>(r.write_pos);
    const std::int64_t min_p = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(c.conceal_min_period_ms * c.input_rate / 1000.0));
    std::int64_t max_p = std::max<std::int64_t>(
        min_p, static_cast<std::int64_t>(c.conceal_max_period_ms * c.input_rate / 1000.0));
    // Stops h + 1 frames short of the write position so that the filter's later taps still fall on
    // written frames.
    const std::int64_t end = w - h - 1 > h + 1 ? w - h - 1 : h + 2;
    // The oldest position whose earlier taps have not been overwritten in the ring.
    const std::int64_t oldest =
        std::max<std::int64_t>(h, w - static_cast<std::int64_t>(r.capacity) + h + 2);
    // The search compares min_p frames with copies up to max_p earlier, so the longest period
    // shrinks until both stretches lie in usable history. If even min_p does not fit, it is used
    // without a search.
    while (max_p > min_p && end - min_p - max_p < oldest)
        --max_p;
    std::int64_t period = min_p;
    if (end - min_p - max_p >= oldest) {
        const int channels = c.channels;
        // Only the first channel is compared; the period found serves both.
        auto sample = [&](std::int64_t at) {
            return static_cast<double>(
                r.ring[(static_cast<std::uint64_t>(at) & r.mask) * channels]);
        };
        double best = -2.0;
        for (std::int64_t p = min_p; p <= max_p; ++p) {
            double ab = 0.0, aa = 0.0, bb = 0.0;
            for (std::int64_t i = end - min_p; i < end; ++i) {
                const double a = sample(i);
                const double b = sample(i - p);
                ab += a * b;
                aa += a * a;
                bb += b * b;
            }
            // Normalised correlation, so loudness does not matter and 1 is a perfect match. In
            // silence every score is 0, and the strict comparison keeps the shortest period.
            const double score = ab / (std::sqrt(aa * bb) + 1e-9);
            if (score > best) {
                best = score;
                period = p;
            }
        }
    }
    ++r.stats.conceal_searches;
    r.conceal_start = static_cast<double>(std::max(h, end - period));
    r.conceal_period = static_cast<double>(period);
    r.conceal_pos = r.conceal_start;
    r.conceal_active = 1;
}

void conceal_frame(AudioResampler& r, double crossfade, float v[2]) {
    // The search runs once per gap; pull clears the flag when real frames return.
    if (!r.conceal_active)
        start_concealment(r);
    resampler_interpolate(&r, r.conceal_pos, v);
    // Near the loop's end the sound blends into what precedes its start. With start 1000, period
    // 200 and crossfade 20, position 1190 mixes in half of position 990, and by 1200 the blend has
    // reached position 1000, where the loop resumes.
    const double seam = r.conceal_start + r.conceal_period - crossfade;
    if (r.conceal_pos > seam && r.conceal_period > crossfade) {
        const float w = static_cast<float>(std::min(1.0, (r.conceal_pos - seam) / crossfade));
        float earlier[2];
        resampler_interpolate(&r, r.conceal_pos - r.conceal_period, earlier);
        v[0] = v[0] * (1.0f - w) + earlier[0] * w;
        v[1] = v[1] * (1.0f - w) + earlier[1] * w;
    }
    r.conceal_pos += r.step;
    // Subtracting the period, rather than jumping to the start, keeps the fractional overshoot and
    // so the pitch.
    if (r.conceal_pos >= r.conceal_start + r.conceal_period)
        r.conceal_pos -= r.conceal_period;
    ++r.stats.concealed_frames;
    ++r.conceal_frames;
}

void control_rate(AudioResampler& r) {
    const ResamplerConfig& c = r.config;
    const double latency = resampler_latency_ms(&r);
    r.stats.latency_ms = latency;
    // Playback waits for this much buffered sound once; `started` is not cleared again in a later
    // gap.
    if (!r.started && latency >= r.start_threshold_ms)
        r.started = 1;
    double error = 0.0;
    // Inside the deadband the error is 0. With a 50 ms target and a 5 ms deadband, 60 ms gives (60
    // - 50) / 50 = 0.2.
    if (!(latency > c.target_latency_ms - c.deadband_ms &&
          latency < c.target_latency_ms + c.deadband_ms))
        error = (latency - c.target_latency_ms) / c.target_latency_ms;
    // Moves a fixed share of the way per pull, a tenth when smoothing_ms is 108, so the response
    // depends on how often pull is called, not on its frame count.
    r.error_smoothed += 12.0 / (c.smoothing_ms + 12.0) * (error - r.error_smoothed);
    const double desired =
        std::clamp(c.rate_gain * r.error_smoothed, -c.max_rate_correction, c.max_rate_correction);
    // Limits the change per pull so that a correction is not heard as a jump in pitch.
    const double slew = c.rate_slew / 100.0 * 0.012;
    r.rate_adjust += std::clamp(desired - r.rate_adjust, -slew, slew);
    r.stats.rate_adjust = r.rate_adjust;
    // Too much latency makes the adjustment positive, so reading speeds up and drains the ring.
    r.step = c.input_rate / c.output_rate * (1.0 + r.rate_adjust);
}

std::int16_t to_sample(double value) {
    // Clamped before rounding, since a value outside the 16-bit range would wrap in the cast.
    return static_cast<std::int16_t>(std::lrint(std::clamp(value, -32768.0, 32767.0)));
}

} // namespace

void resampler_default_config(ResamplerConfig* config) {
    if (config)
        *config = ResamplerConfig{};
}

// Answers 0 or a code for the check that failed, and a failure leaves *resampler untouched. Free a
// resampler already in use first, because its array pointers are overwritten.
int resampler_init(AudioResampler* resampler, const ResamplerConfig* config) {
    if (!resampler || !config)
        return 1;
    const ResamplerConfig c = *config;
    if (c.channels != 1 && c.channels != 2)
        return 2;
    if (c.taps < 4 || c.taps % 2 != 0)
        return 3;
    if (c.phases < 16)
        return 4;
    // Written as negated tests so that NaN is refused too.
    if (!(c.input_rate > 0.0) || !(c.output_rate > 0.0))
        return 5;

    const std::size_t filter_size = static_cast<std::size_t>(c.phases) * c.taps;
    float* filter = g_fail_init.load() ? nullptr : new (std::nothrow) float[filter_size];
    if (!filter)
        return 6;
    // Room for the longest latency setting: 100 ms at 32768 Hz with 32 taps wants 3276 + 34 = 3310
    // frames, rounded up to 4096. The power of two is what lets a mask replace the modulo.
    const double span_ms =
        std::max({c.start_latency_ms + 40.0, c.target_latency_ms + 40.0, c.max_latency_ms});
    const std::uint64_t wanted =
        static_cast<std::uint64_t>(span_ms * c.input_rate / 1000.0) + c.taps + 2;
    std::uint64_t capacity = 1;
    while (capacity < wanted)
        capacity <<= 1;
    float* ring = new (std::nothrow) float[capacity * c.channels]();
    if (!ring) {
        delete[] filter;
        return 7;
    }
    // When the output rate is lower, the cutoff drops with it to hold back aliasing: 65536 to
    // 32768 Hz gives 0.46.
    build_filter(filter, c.taps, c.phases, 0.92 * std::min(1.0, c.output_rate / c.input_rate));

    *resampler = AudioResampler{};
    AudioResampler& r = *resampler;
    r.config = c;
    r.half_taps = c.taps / 2;
    r.filter = filter;
    r.ring = ring;
    r.capacity = capacity;
    r.mask = capacity - 1;
    // The first position whose earliest tap is frame 0.
    r.read_pos = r.half_taps - 1;
    r.step = c.input_rate / c.output_rate;
    r.start_threshold_ms = std::max(c.start_latency_ms, c.target_latency_ms);
    return 0;
}

void resampler_free(AudioResampler* resampler) {
    if (!resampler)
        return;
    delete[] resampler->filter;
    delete[] resampler->ring;
    // Cleared pointers make a second free harmless and turn later pushes and pulls into no-ops.
    resampler->filter = nullptr;
    resampler->ring = nullptr;
}

void resampler_push(AudioResampler* resampler, const std::int16_t* frames, int count) {
    if (!resampler || !resampler->ring || !frames || count <= 0)
        return;
    AudioResampler& r = *resampler;
    const int channels = r.config.channels;
    const double full = static_cast<double>(r.capacity - 1);
    for (int i = 0; i < count; ++i) {
        // A full ring gives up its oldest frame: read_pos moves by exactly one, keeping its
        // fraction, before the slot is overwritten.
        if (static_cast<double>(r.write_pos) - r.read_pos >= full) {
            r.read_pos += 1.0;
            ++r.stats.overflow_frames;
        }
        float* slot = r.ring + (r.write_pos & r.mask) * channels;
        for (int ch = 0; ch < channels; ++ch)
            slot[ch] = frames[static_cast<std::size_t>(i) * channels + ch] * kSampleToFloat;
        ++r.write_pos;
    }
    r.stats.pushed_frames += static_cast<std::uint64_t>(count);
}

void resampler_pull(AudioResampler* resampler, std::int16_t* out, int count) {
    if (!resampler || !resampler->ring)
        return;
    AudioResampler& r = *resampler;
    const ResamplerConfig& c = r.config;
    // Runs before the output check, so even a pull of zero frames updates the latency and the
    // step.
    control_rate(r);
    if (!out || count <= 0)
        return;
    // A full fade takes 3 ms, 144 frames at 48000 Hz.
    const double fade_step = 1.0 / (0.003 * c.output_rate);
    // At least one frame, as conceal_frame divides by it.
    const double crossfade = std::max(1.0, c.conceal_crossfade_ms * c.input_rate / 1000.0);
    const std::uint64_t conceal_limit =
        static_cast<std::uint64_t>(std::max(0.0, c.conceal_max_ms * c.output_rate / 1000.0));
    const std::int64_t h = r.half_taps;
    const int channels = c.channels;

    for (int i = 0; i < count; ++i) {
        // Without new input the last frame is held while the gain falls, which avoids a click.
        float v[2] = {r.last_out[0], r.last_out[1]};
        double target = 0.0;
        if (r.started) {
            const std::int64_t base = static_cast<std::int64_t>(std::floor(r.read_pos));
            const std::int64_t w = static_cast<std::int64_t>(r.write_pos);
            // The filter spans base - h + 1 to base + h; the last must be written and the first
            // must not be negative.
            if (w > base + h && base - h >= -1) {
                filter_at(r, base - h + 1, phase_of(r, r.read_pos, static_cast<double>(base)), v);
                r.conceal_active = 0;
                r.conceal_frames = 0;
                r.last_out[0] = v[0];
                r.last_out[1] = v[1];
                r.read_pos += r.step;
                target = 1.0;
            } else if (c.conceal && (c.conceal_max_ms <= 0.0 || r.conceal_frames < conceal_limit) &&
                       w > 2 * h + 4) {
                // read_pos stays put during concealment, so real sound resumes where it stopped. A
                // conceal_max_ms of 0 or less sets no time limit.
                conceal_frame(r, crossfade, v);
                r.last_out[0] = v[0];
                r.last_out[1] = v[1];
                target = 1.0;
            } else if (w <= base + h) {
                ++r.stats.underrun_frames;
            }
        }
        // The gain moves one step per output frame and stops exactly at the target.
        if (r.fade_gain < target)
            r.fade_gain = std::min(target, r.fade_gain + fade_step);
        else if (r.fade_gain > target)
            r.fade_gain = std::max(target, r.fade_gain - fade_step);
        for (int ch = 0; ch < channels; ++ch)
            out[static_cast<std::size_t>(i) * channels + ch] =
                to_sample(static_cast<double>(v[ch]) * r.fade_gain * 32768.0);
    }
    r.stats.pulled_frames += static_cast<std::uint64_t>(count);
}

// Leaves read_pos alone. The caller must keep `position` within the frames still held, because the
// mask would otherwise fetch newer ones in their place.
void resampler_interpolate(const AudioResampler* resampler, double position, float out[2]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    if (!resampler || !resampler->filter || !resampler->ring || resampler->config.taps <= 0)
        return;
    const AudioResampler& r = *resampler;
    const double base = std::floor(position);
    filter_at(r, static_cast<std::int64_t>(base) - r.half_taps + 1, phase_of(r, position, base),
              out);
    if (r.config.channels == 1)
        out[1] = 0.0f;
}

double resampler_latency_ms(const AudioResampler* resampler) {
    if (!resampler || !(resampler->config.input_rate > 0.0))
        return 0.0;
    const double buffered = static_cast<double>(resampler->write_pos) - resampler->read_pos;
    // 1600 buffered frames at 32000 Hz are 50 ms; a read position ahead of the writer counts as 0.
    return std::max(0.0, buffered) * 1000.0 / resampler->config.input_rate;
}

void resampler_stats(const AudioResampler* resampler, ResamplerStats* stats) {
    if (resampler && stats)
        *stats = resampler->stats;
}

void resampler_fail_init_for_test(bool fail) {
    g_fail_init.store(fail);
}

} // namespace halvane
