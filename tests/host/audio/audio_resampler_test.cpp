// The resampler alone: its checks, its ring, the start and the ramp, pitch and
// level through the filter, the rate controller and concealment.
#include "host/audio/audio_resampler.hpp"
#include "host/audio/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace halvane {
namespace {

// The tests drive the resampler through its plain functions: a small owner initialises it, pushes
// 16-bit input frames, pulls output frames and frees it, and the tests compare the output, the
// counters and the internal positions with numbers worked out by hand. Most start from one mono
// setup, 65,536 Hz in and 48,000 Hz out, aiming at 60 ms of buffered input and starting at 250 ms.
// Input must be pushed before a pull can give sound, and tests that want steady playback lower the
// start latency to the target. Longer runs top the input up after each pull.
ResamplerConfig backend_config(double input_rate = 65536.0) {
    ResamplerConfig c;
    resampler_default_config(&c);
    c.channels = 1;
    c.input_rate = input_rate;
    c.output_rate = 48000.0;
    c.target_latency_ms = 60.0;
    c.start_latency_ms = 250.0;
    return c;
}

// Owns one initialised resampler.
struct Resampler {
    // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be used
    // in a constructor. After a failed init the test goes on and the destructor still calls
    // resampler_free.
    explicit Resampler(const ResamplerConfig& config) { EXPECT_EQ(resampler_init(&r, &config), 0); }
    ~Resampler() { resampler_free(&r); }
    // Passes the vector's size as the frame count, which holds only for mono. The stereo test
    // calls resampler_push and resampler_pull directly because its vectors hold two samples per
    // frame.
    void push(const std::vector<std::int16_t>& frames) {
        resampler_push(&r, frames.data(), static_cast<int>(frames.size()));
    }
    std::vector<std::int16_t> pull(int count) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(count));
        resampler_pull(&r, out.data(), count);
        return out;
    }
    ResamplerStats stats() const {
        ResamplerStats s;
        resampler_stats(&r, &s);
        return s;
    }
    AudioResampler r{};
};

TEST(ResamplerInit, RejectsBadConfigsBeforeWritingAnything) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own edit.
        void (*change)(ResamplerConfig&);
        int code;
    };
    const Case cases[] = {
        {"3 channels", [](ResamplerConfig& c) { c.channels = 3; }, 2},
        {"0 channels", [](ResamplerConfig& c) { c.channels = 0; }, 2},
        {"33 taps", [](ResamplerConfig& c) { c.taps = 33; }, 3},
        {"2 taps", [](ResamplerConfig& c) { c.taps = 2; }, 3},
        {"8 phases", [](ResamplerConfig& c) { c.phases = 8; }, 4},
        {"output rate 0", [](ResamplerConfig& c) { c.output_rate = 0.0; }, 5},
        {"input rate -1", [](ResamplerConfig& c) { c.input_rate = -1.0; }, 5},
        {"input rate NaN", [](ResamplerConfig& c) { c.input_rate = std::nan(""); }, 5},
    };
    for (const Case& c : cases) {
        // A fresh valid config for each row, so the one edited field alone decides the code.
        ResamplerConfig config = backend_config();
        c.change(config);
        AudioResampler r{};
        // A marker value: had init cleared the struct before checking the config, 77 would be
        // gone. The ring must stay null too, which shows that nothing was allocated.
        r.write_pos = 77;
        EXPECT_EQ(resampler_init(&r, &config), c.code) << c.what;
        EXPECT_EQ(r.write_pos, 77u) << c.what;
        EXPECT_EQ(r.ring, nullptr) << c.what;
    }
    ResamplerConfig config = backend_config();
    AudioResampler r{};
    EXPECT_EQ(resampler_init(nullptr, &config), 1);
    EXPECT_EQ(resampler_init(&r, nullptr), 1);

    // The switch takes no resampler, so it outlives this call. It has to be turned off again or
    // later tests would fail in init.
    resampler_fail_init_for_test(true);
    EXPECT_EQ(resampler_init(&r, &config), 6);
    resampler_fail_init_for_test(false);
    EXPECT_EQ(r.ring, nullptr);
    resampler_free(nullptr);
}

TEST(ResamplerInit, BackendConfigSizesTheRingAndTheStart) {
    Resampler s(backend_config());
    // 250 ms at 65,536 Hz is 16,384 frames, half of this ring. The capacity is a power of two, so
    // the mask is capacity minus one and an AND wraps a position.
    EXPECT_EQ(s.r.capacity, 32768u);
    EXPECT_EQ(s.r.mask, 32767u);
    EXPECT_EQ(s.r.start_threshold_ms, 250.0);
    EXPECT_EQ(s.r.half_taps, 16);
    // 15 is half_taps minus one. The start and overflow tests below count their frames from this
    // offset.
    EXPECT_EQ(s.r.read_pos, 15.0);
    EXPECT_DOUBLE_EQ(s.r.step, 65536.0 / 48000.0);
    // Every phase of the filter passes DC unchanged.
    for (int p = 0; p < s.r.config.phases; p += 37) {
        // The table holds one row of `taps` coefficients per phase. A row that sums to 1 gives a
        // constant input back at the same level; the stride of 37 samples the rows instead of
        // walking them all.
        double sum = 0.0;
        for (int j = 0; j < s.r.config.taps; ++j)
            sum += s.r.filter[p * s.r.config.taps + j];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << p;
    }
}

TEST(ResamplerStart, ZerosUntil250MsAreBufferedThenA144FrameRamp) {
    Resampler s(backend_config());
    // 250 ms is reached when write_pos - read_pos (15) is 16,384 frames.
    s.push(std::vector<std::int16_t>(16398, 16384));
    // 16,398 - 15 = 16,383, one frame short of the start. The pull must give zeros and leave
    // read_pos alone, or the buffer would drain while it is still filling.
    for (std::int16_t v : s.pull(1000))
        ASSERT_EQ(v, 0);
    EXPECT_EQ(s.r.started, 0);
    EXPECT_EQ(s.r.read_pos, 15.0);

    // One more frame makes the distance exactly 16,384, so the threshold itself counts as reached.
    s.push({16384});
    const std::vector<std::int16_t> out = s.pull(400);
    EXPECT_EQ(s.r.started, 1);
    // Output frame i has gain (i + 1) / 144: frame 0 is about 114 and frame 143 is the full
    // 16,384.
    for (int i = 0; i < 144; ++i)
        EXPECT_NEAR(out[i], 16384.0 * (i + 1) / 144.0, 1.0) << "ramp frame " << i;
    // Fixes the ramp's length from below: frame 142 should be 16,384 * 143 / 144, about 16,270. A
    // ramp one frame shorter would already be at full level here.
    EXPECT_LT(out[142], 16384 - 100);
    for (int i = 143; i < 400; ++i)
        ASSERT_NEAR(out[i], 16384, 1) << "frame " << i;
}

TEST(ResamplerStart, StereoKeepsItsChannelsApart) {
    ResamplerConfig config;
    resampler_default_config(&config); // stereo, 48 kHz both ways, no start latency
    Resampler s(config);
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 4000; ++i) {
        frames.push_back(8000);
        frames.push_back(-12000);
    }
    // 4000 counts frames, while the vector holds 8000 interleaved samples.
    resampler_push(&s.r, frames.data(), 4000);
    std::vector<std::int16_t> out(2 * 400);
    resampler_pull(&s.r, out.data(), 400);
    // Starts at frame 200 to stay clear of the fade-in.
    for (int i = 200; i < 400; ++i) {
        ASSERT_NEAR(out[2 * i], 8000, 1) << "left, frame " << i;
        ASSERT_NEAR(out[2 * i + 1], -12000, 1) << "right, frame " << i;
    }
    float v[2];
    // A position between two frames, well inside the pushed data. The result is in float scale,
    // where 8000 becomes 8000 / 32,768, about 0.244.
    resampler_interpolate(&s.r, 1000.25, v);
    EXPECT_NEAR(v[0], 8000.0f / 32768.0f, 1e-4f);
    EXPECT_NEAR(v[1], -12000.0f / 32768.0f, 1e-4f);
}

TEST(ResamplerRing, PushesAtCapacityMinusOneDropTheOldest) {
    Resampler s(backend_config());
    // 32,782 frames put write_pos exactly capacity - 1 ahead of read_pos, the fullest the ring may
    // get without dropping anything.
    const std::uint64_t room = s.r.capacity - 1 + 15; // read_pos starts at 15
    std::vector<std::int16_t> frames(room);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::int16_t>(i & 0x3FFF);
    s.push(frames);
    EXPECT_EQ(s.stats().overflow_frames, 0u);
    // Five frames too many move read_pos from 15 to 20, so the distance is again 32,787 - 20 =
    // 32,767. All five still count as pushed.
    s.push({1, 2, 3, 4, 5});
    EXPECT_EQ(s.stats().overflow_frames, 5u);
    EXPECT_EQ(s.stats().pushed_frames, room + 5);
    EXPECT_EQ(s.r.read_pos, 20.0);
    EXPECT_EQ(static_cast<double>(s.r.write_pos) - s.r.read_pos, double(s.r.capacity - 1));
    // The newest frame sits in the slot the oldest kept one would have wrapped to.
    EXPECT_EQ(s.r.ring[(s.r.write_pos - 1) & s.r.mask], 5.0f / 32768.0f);
}

// Pushes a tone as fast as the output consumes it, so latency stays where the
// start left it.
std::vector<std::int16_t> play_tone(Resampler& s, double hz, double seconds) {
    const ResamplerConfig& c = s.r.config;
    std::uint64_t pushed = 0;
    // Takes a running total and pushes only what is missing. The sine continues from frame
    // `pushed`, so the tone has no phase jump between pushes.
    auto push_to = [&](std::uint64_t total) {
        if (total > pushed) {
            s.push(test::sine(hz, c.input_rate, pushed, total - pushed));
            pushed = total;
        }
    };
    // The extra 16 covers the read offset of 15 and the fraction lost in the cast. At 60 ms,
    // 3932.16 becomes 3932 + 16 = 3948, and 3948 - 15 = 3933 is enough to start.
    const auto start = static_cast<std::uint64_t>(c.start_latency_ms * c.input_rate / 1000.0) + 16;
    push_to(start);
    std::vector<std::int16_t> out;
    const int block = 480;
    while (out.size() < seconds * c.output_rate) {
        const std::vector<std::int16_t> got = s.pull(block);
        out.insert(out.end(), got.begin(), got.end());
        // Worked out from all output so far, so rounding does not add up. A block of 480 needs
        // 655.36 input frames: the total is 655 after one block and 1311 after two.
        push_to(start + std::uint64_t(std::llround(out.size() * c.input_rate / c.output_rate)));
    }
    return out;
}

TEST(ResamplerTone, OneKilohertzComesOutAtOneKilohertzAtEitherInputRate) {
    for (double rate : {65536.0, 32768.0}) {
        ResamplerConfig config = backend_config(rate);
        config.start_latency_ms = 60.0; // settled at the target, as after a rate change
        Resampler s(config);
        const std::vector<std::int16_t> out = play_tone(s, 1000.0, 2.0);
        // Skips the first 2000 frames so the fade-in does not lower the measured level.
        const test::ToneMeasure m = test::measure_tone(out, 2000, out.size(), 48000.0);
        EXPECT_NEAR(m.hz, 1000.0, 5.0) << "input rate " << rate;
        EXPECT_NEAR(m.amplitude, 20000.0, 200.0) << "input rate " << rate;
        EXPECT_EQ(s.stats().underrun_frames, 0u) << "input rate " << rate;
        EXPECT_EQ(s.stats().concealed_frames, 0u) << "input rate " << rate;
    }
}

TEST(ResamplerTone, TheFilterPassesTheBandAndStopsWhatTheDeviceCannotPlay) {
    ResamplerConfig config = backend_config();
    config.start_latency_ms = 60.0;
    struct Case {
        double hz;
        double gain;
        double tolerance;
    };
    // The device plays up to 24 kHz; above that the input must not alias back.
    for (const Case& c : {Case{10000.0, 1.0, 0.03}, Case{30000.0, 0.0, 0.01}}) {
        Resampler s(config);
        const std::vector<std::int16_t> out = play_tone(s, c.hz, 0.5);
        // Takes the RMS of the whole stretch, because measure_tone needs zero crossings and a
        // suppressed tone may have none.
        double sum = 0.0;
        for (std::size_t i = 2000; i < out.size(); ++i)
            sum += double(out[i]) * out[i];
        const double peak = std::sqrt(sum / double(out.size() - 2000)) * std::sqrt(2.0);
        EXPECT_NEAR(peak / 20000.0, c.gain, c.tolerance) << c.hz << " Hz";
    }
}

TEST(ResamplerRate, FarFromTheTargetTheCorrectionMovesAtTheSlewBound) {
    Resampler s(backend_config());
    s.push(std::vector<std::int16_t>(19661, 0)); // 300 ms, the target is 60
    // Topped up as it drains, so the latency stays far above the target.
    for (int i = 1; i <= 80; ++i) {
        s.pull(512);
        s.push(std::vector<std::int16_t>(700, 0));
        // 55 steps of 0.00009 make 0.00495. The 56th would pass 0.005 and is cut off there, so the
        // straight line is checked only up to 55.
        if (i <= 55) {
            ASSERT_NEAR(s.r.rate_adjust, 0.00009 * i, 1e-12) << "after pull " << i;
        }
    }
    EXPECT_NEAR(s.r.rate_adjust, 0.005, 1e-12) << "bounded at half a percent";
    EXPECT_NEAR(s.r.step, 65536.0 / 48000.0 * 1.005, 1e-12);
}

TEST(ResamplerRate, PushingFasterThanPullingHoldsLatencyNearTheTarget) {
    ResamplerConfig config = backend_config();
    config.start_latency_ms = 60.0;
    Resampler s(config);
    // Input arrives 0.3 % faster than the nominal step uses it; uncorrected, the latency would
    // keep growing.
    const double ratio = 65536.0 / 48000.0 * 1.003;
    std::uint64_t pushed = 0, pulled = 0;
    auto push_to = [&](std::uint64_t total) {
        if (total > pushed) {
            s.push(test::sine(440.0, 65536.0, pushed, total - pushed));
            pushed = total;
        }
    };
    const std::uint64_t start = 3932 + 16;
    push_to(start);
    double previous = s.r.rate_adjust, low = 1e9, high = 0.0;
    const int block = 512;
    const std::uint64_t total = 30 * 48000;
    while (pulled < total) {
        s.pull(block);
        pulled += block;
        const double step = s.r.rate_adjust - previous;
        // Two limits hold after every pull: how far the correction moves at once and how large it
        // gets. The 1e-12 allows for floating-point rounding.
        ASSERT_LE(std::fabs(step), 0.00009 + 1e-12) << "after " << pulled << " frames";
        ASSERT_LE(std::fabs(s.r.rate_adjust), 0.005 + 1e-12) << "after " << pulled << " frames";
        previous = s.r.rate_adjust;
        // Only the second half of the 30 seconds counts, so the controller has time to settle
        // first.
        if (pulled > total / 2) {
            low = std::min(low, s.stats().latency_ms);
            high = std::max(high, s.stats().latency_ms);
        }
        push_to(start + std::uint64_t(std::llround(double(pulled) * ratio)));
    }
    EXPECT_GT(low, 50.0);
    EXPECT_LT(high, 75.0);
    // Latency holds still only when the step is about 1.003 times nominal, which is a correction
    // of 0.003.
    EXPECT_NEAR(s.r.rate_adjust, 0.003, 0.0005) << "the correction takes up the difference";
    EXPECT_EQ(s.stats().overflow_frames, 0u);
    EXPECT_EQ(s.stats().underrun_frames, 0u);
}

TEST(ResamplerConceal, LoopsThePitchPeriodFor80MsThenFadesToSilence) {
    Resampler s(backend_config());
    // Exactly periodic: every period holds the same samples.
    const std::vector<std::int16_t> period = test::sine(128.0, 65536.0, 0, 512);
    for (int i = 0; i < 40; ++i) // 312 ms
        s.push(period);

    std::vector<std::int16_t> out;
    std::vector<bool> concealed;
    std::uint64_t before = 0;
    // One frame per pull, so a change in the counter tells for each output frame whether it was
    // concealed. The input lasts roughly 15,000 frames, which leaves room for the 3840 concealed
    // ones and a long silence.
    for (int i = 0; i < 25000; ++i) {
        out.push_back(s.pull(1)[0]);
        concealed.push_back(s.stats().concealed_frames > before);
        before = s.stats().concealed_frames;
    }
    const ResamplerStats st = s.stats();
    EXPECT_EQ(st.conceal_searches, 1u);
    EXPECT_EQ(s.r.conceal_period, 512.0);
    // Must stay fatal: the search for the first concealed frame below has no bound of its own and
    // relies on there being one.
    ASSERT_EQ(st.concealed_frames, 3840u) << "80 ms at 48 kHz";

    std::size_t first = 0;
    while (!concealed[first])
        ++first;
    const std::size_t end = first + 3840;
    for (std::size_t i = first; i < end; ++i)
        ASSERT_TRUE(concealed[i]) << "concealment is one run; frame " << i;

    const test::ToneMeasure m = test::measure_tone(out, first, end, 48000.0);
    EXPECT_NEAR(m.hz, 128.0, 128.0 * 0.01) << "the loop repeats the input's period";
    EXPECT_NEAR(m.amplitude, 20000.0, 400.0);
    // Before concealment, the same tone: no jump at the seam into the loop.
    EXPECT_LT(std::abs(out[first] - out[first - 1]), 1000);

    for (std::size_t i = end + 144; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << "frame " << i;
    // Underruns count from the first frame after concealment, fade-out included; concealed frames
    // are not underruns.
    EXPECT_EQ(st.underrun_frames, out.size() - end);
    EXPECT_EQ(st.pulled_frames, out.size());
}

TEST(ResamplerPull, ZeroFramesMoveOnlyTheControllerAndLatency) {
    Resampler s(backend_config());
    s.push(std::vector<std::int16_t>(20000, 100));
    const double read_pos = s.r.read_pos;
    // A null buffer is allowed when no frames are asked for.
    resampler_pull(&s.r, nullptr, 0);
    EXPECT_EQ(s.r.read_pos, read_pos);
    EXPECT_EQ(s.stats().pulled_frames, 0u);
    EXPECT_NEAR(s.stats().latency_ms, (20000 - 15) * 1000.0 / 65536.0, 1e-9);
    EXPECT_GT(s.r.rate_adjust, 0.0) << "above the target the controller speeds up";
    // 19,985 buffered frames, about 305 ms, pass the start threshold even without output. The fade
    // gain stays 0 because no frame has moved the ramp.
    EXPECT_EQ(s.r.started, 1);
    EXPECT_EQ(s.r.fade_gain, 0.0);
}

} // namespace
} // namespace halvane
