// The backend's Audio on the recording table: volume, claim, the drop
// counters, the device callback, rate changes, and a pusher racing the device
// thread.
#include "host/audio/tone.hpp"
#include "host/backend/raylib_backend_state.hpp"
#include "support/fake_raylib.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvane {
namespace {

// The tests run the backend against a fake raylib table and a fake clock, so the device callback
// is called by the test itself, from its own thread or from a second one. Samples go in through
// submit_samples, pass volume and rate handling into the resampler's ring, and come out when the
// callback pulls. Checks look at the ring, the resampler's fields and its counters. Opening must
// succeed before each test, and where a second thread pulls, it is joined before resampler fields
// are read without the mutex.
class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(backend.open({}).code, 0); }
    void TearDown() override { backend.close(); }

    RaylibBackend::State& state() { return backend.state_for_test(); }
    Audio& audio() { return *backend.audio(); }
    void submit(const std::vector<std::int16_t>& v, std::uint32_t rate = 65536) {
        audio().submit_samples(v.data(), v.size(), rate);
    }
    // The newest `n` frames of the ring, as samples.
    std::vector<int> newest(std::size_t n) {
        // The write position is a running count, so the mask folds it into the ring. At least n
        // frames must have been pushed. No lock is taken here, which suits tests in which no other
        // thread pulls.
        const AudioResampler& r = state().resampler;
        std::vector<int> out;
        for (std::size_t i = n; i > 0; --i)
            out.push_back(int(std::lrint(r.ring[(r.write_pos - i) & r.mask] * 32768.0f)));
        return out;
    }
    ResamplerStats stats() {
        // The counters are copied under the mutex because the callback may be changing them on
        // another thread.
        std::lock_guard<std::mutex> lock(state().ring_mutex);
        return state().resampler.stats;
    }

    test::FakeRaylibApi api;
    test::FakeClock clock;
    // Declared last and so destroyed first, while the table and the clock it points to still
    // exist.
    RaylibBackend backend{&api, &clock};
};

TEST_F(AudioOutput, VolumeScalesTowardZeroAndIsClamped) {
    struct Case {
        int set;
        int stored;
        std::vector<int> pushed; // of -3, 3, -32768, 32767
    };
    // At volume 50, -3 becomes -1.5 and is cut to -1, and 32767 becomes 16383; rounding down would
    // give -2 for the first. Settings outside 0 to 100 take the nearer limit.
    const Case cases[] = {
        {100, 100, {-3, 3, -32768, 32767}},
        {50, 50, {-1, 1, -16384, 16383}},
        {0, 0, {0, 0, 0, 0}},
        {150, 100, {-3, 3, -32768, 32767}},
        {-5, 0, {0, 0, 0, 0}},
    };
    const std::vector<std::int16_t> batch = {-3, 3, -32768, 32767};
    for (const Case& c : cases) {
        audio().set_volume(c.set);
        EXPECT_EQ(audio().volume(), c.stored) << "set " << c.set;
        submit(batch);
        EXPECT_EQ(newest(4), c.pushed) << "volume " << c.set;
    }
    EXPECT_EQ(batch[0], -3) << "the caller's samples are not scaled in place";
}

TEST_F(AudioOutput, ClaimArbitratesBetweenUsers) {
    BackendStatus st = audio().claim();
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(st.message, nullptr);
    st = audio().claim();
    EXPECT_EQ(st.code, 4);
    EXPECT_STREQ(st.message, "audio already claimed");
    audio().release();
    EXPECT_EQ(audio().claim().code, 0);

    RaylibBackend other{&api, &clock};
    ASSERT_EQ(other.open({}).code, 0); // the device is ours: the other has no audio
    st = other.audio()->claim();
    EXPECT_EQ(st.code, 4);
    EXPECT_STREQ(st.message, "audio device unavailable");
    other.close();
}

TEST_F(AudioOutput, RejectedBatchesCountOnceEach) {
    std::uint64_t disabled0 = 0, not_ready0 = 0, disabled = 0, not_ready = 0;
    // The drop counters belong to the class and not to one backend, so other tests may have raised
    // them; the checks use differences from these starting values.
    RaylibBackend::audio_drop_stats(&disabled0, &not_ready0);
    const std::vector<std::int16_t> batch(700, 5);

    audio().set_enabled(false);
    EXPECT_FALSE(audio().enabled());
    submit(batch);
    submit(batch);
    // A null pointer or a count of zero is no batch at all, so neither counter moves, although the
    // output is disabled.
    audio().submit_samples(nullptr, 10, 65536); // nothing at all
    audio().submit_samples(batch.data(), 0, 65536);
    RaylibBackend::audio_drop_stats(&disabled, &not_ready);
    // Two batches of 700 samples count as two: the unit is the batch, not the frame.
    EXPECT_EQ(disabled - disabled0, 2u);
    EXPECT_EQ(not_ready - not_ready0, 0u);
    EXPECT_EQ(stats().pushed_frames, 0u);

    audio().set_enabled(true);
    submit(batch);
    EXPECT_EQ(stats().pushed_frames, 700u);

    RaylibBackend closed{&api, &clock};
    // This backend was not opened, so the batch counts as not ready and leaves the disabled count
    // alone.
    closed.audio()->submit_samples(batch.data(), batch.size(), 65536);
    // Either pointer may be null when the caller wants one of the two numbers.
    RaylibBackend::audio_drop_stats(&disabled, nullptr);
    RaylibBackend::audio_drop_stats(nullptr, &not_ready);
    EXPECT_EQ(disabled - disabled0, 2u);
    EXPECT_EQ(not_ready - not_ready0, 1u);
}

TEST_F(AudioOutput, CallbackFillsUpTo4096ResampledFramesThenZeros) {
    ResamplerConfig config = state().resampler.config;
    // A second resampler with the same settings and input gives the expected output, so the
    // callback can be compared for exact equality.
    AudioResampler twin{};
    ASSERT_EQ(resampler_init(&twin, &config), 0);
    // 24000 frames at 65536 Hz are about 366 ms, above the 250 ms start threshold, so the first
    // pull already brings sound.
    const std::vector<std::int16_t> tone = test::sine(1000.0, 65536.0, 0, 24000);
    submit(tone);
    resampler_push(&twin, tone.data(), int(tone.size()));

    AudioCallback callback = api.audio_callback();
    ASSERT_EQ(callback, &audio_pull_callback);
    // The filler of 7 lies outside the sample range, so a frame the callback leaves unwritten
    // shows up.
    std::vector<float> buffer(5000, 7.0f);
    callback(buffer.data(), 5000);
    std::vector<std::int16_t> expected(4096);
    resampler_pull(&twin, expected.data(), 4096);
    resampler_free(&twin);

    int loud = 0;
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(buffer[i], expected[i] / 32768.0f) << "frame " << i;
        loud += std::fabs(buffer[i]) > 0.3f;
    }
    EXPECT_GT(loud, 1000) << "the tone came through";
    for (int i = 4096; i < 5000; ++i)
        ASSERT_EQ(buffer[i], 0.0f) << "frame " << i;
    // The 904 zeros at the end of the buffer are not counted as pulled.
    EXPECT_EQ(stats().pulled_frames, 4096u);

    callback(nullptr, 100);
    callback(buffer.data(), 0);
    EXPECT_EQ(stats().pulled_frames, 4096u);

    backend.close();
    std::vector<float> untouched(64, 7.0f);
    // The test still holds the function pointer after the close, as a late call from a device
    // would, and the buffer must stay as it was.
    callback(untouched.data(), 64);
    EXPECT_EQ(untouched, std::vector<float>(64, 7.0f)) << "no owner: nothing written";
}

TEST_F(AudioOutput, EachRateChangeRebuildsTheResamplerOnce) {
    EXPECT_EQ(state().resampler.config.input_rate, 65536.0);
    const std::vector<std::int16_t> batch(1000, 100);
    struct Step {
        std::uint32_t rate;
        double in_force;
        std::uint64_t pushed; // since the latest rebuild
    };
    // A changed rate starts a new count: 1000, then 2000 while it stays at 32768, then 1000 again
    // at 65536. Rates of 0 or above 262144 leave the one in force, but their samples are still
    // pushed, so the count goes on.
    const Step steps[] = {
        {32768, 32768.0, 1000},   {32768, 32768.0, 2000},  {65536, 65536.0, 1000},
        {0, 65536.0, 2000},       {300000, 65536.0, 3000}, {262144, 262144.0, 1000},
        {262145, 262144.0, 2000},
    };
    for (const Step& s : steps) {
        submit(batch, s.rate);
        EXPECT_EQ(state().resampler.config.input_rate, s.in_force) << "rate " << s.rate;
        EXPECT_EQ(stats().pushed_frames, s.pushed) << "rate " << s.rate;
        EXPECT_EQ(state().resampler.start_threshold_ms, 250.0) << "not started yet";
    }
}

TEST_F(AudioOutput, ARateChangeAfterTheStartWaitsOnly60MsAndFadesOut) {
    // 20000 frames are about 305 ms, enough to pass the 250 ms threshold, so the pull below starts
    // playback.
    submit(test::sine(1000.0, 65536.0, 0, 20000));
    std::vector<float> buffer(4096);
    api.audio_callback()(buffer.data(), 4096);
    ASSERT_EQ(state().resampler.started, 1);
    const float last = state().resampler.last_out[0];

    // 100 frames at 32768 Hz are about 3 ms, well under the new 60 ms threshold. The rebuilt
    // resampler therefore stays unstarted, and the next pull shows the fade alone.
    const std::vector<std::int16_t> batch(100, 100);
    submit(batch, 32768);
    const AudioResampler& r = state().resampler;
    EXPECT_EQ(r.config.input_rate, 32768.0);
    EXPECT_EQ(r.start_threshold_ms, 60.0);
    EXPECT_EQ(r.capacity, 8192u);
    EXPECT_EQ(r.started, 0);
    EXPECT_EQ(r.last_out[0], last);
    EXPECT_EQ(r.fade_gain, 1.0);

    // The new resampler fades from the last value to silence, no step.
    api.audio_callback()(buffer.data(), 200);
    // The fade takes 144 frames in equal steps: the first is 143/144 of the last value and the one
    // at index 143 is zero.
    EXPECT_NEAR(buffer[0], last * (143.0f / 144.0f), 1.0f / 32768.0f);
    EXPECT_EQ(buffer[143], 0.0f);
}

TEST_F(AudioOutput, APusherAgainstThePullingThreadKeepsCountsRight) {
    // The batch and pull sizes share no factor, so the two sides meet at shifting positions in the
    // ring. In total 658200 frames are pushed and 720000 asked for.
    constexpr int kBatches = 600, kBatch = 1097, kPulls = 900, kPull = 800;
    AudioCallback callback = api.audio_callback();
    std::thread puller([callback] {
        std::vector<float> buffer(kPull);
        for (int i = 0; i < kPulls; ++i)
            callback(buffer.data(), kPull);
    });
    std::uint64_t frame = 0;
    for (int i = 0; i < kBatches; ++i) {
        submit(test::sine(440.0, 65536.0, frame, kBatch));
        frame += kBatch;
    }
    puller.join();
    const ResamplerStats st = stats();
    EXPECT_EQ(st.pushed_frames, std::uint64_t(kBatches) * kBatch);
    // Each requested frame counts as pulled, whether or not the ring had sound for it at that
    // moment.
    EXPECT_EQ(st.pulled_frames, std::uint64_t(kPulls) * kPull);
    // Read without the mutex, which is fine after the join. The position equals the total pushed
    // because it is not wrapped at the ring's size.
    EXPECT_EQ(state().resampler.write_pos, st.pushed_frames);
}

TEST_F(AudioOutput, RateChangesWhileTheDeviceThreadPulls) {
    AudioCallback callback = api.audio_callback();
    std::atomic<bool> stop{false};
    std::thread puller([&] {
        std::vector<float> buffer(512);
        while (!stop.load())
            callback(buffer.data(), 512);
    });
    const std::vector<std::int16_t> batch(1097, 1000);
    // Each rate lasts three batches, so the resampler is rebuilt again and again while the other
    // thread pulls from it.
    for (int i = 0; i < 300; ++i)
        submit(batch, (i / 3) % 2 ? 32768 : 65536);
    // Must come before the join, since the pulling loop ends on this flag alone.
    stop.store(true);
    puller.join();
    EXPECT_EQ(state().resampler.config.input_rate, 32768.0); // i = 299: (99) odd
    // The last rebuild came at i = 297, so the count covers the batches 297, 298 and 299.
    EXPECT_EQ(stats().pushed_frames, 3u * 1097);
}

} // namespace
} // namespace halvane
