// The real backend on a window in a virtual X server, playing into SDL's
// "disk" driver: what reaches the file is what a player would hear.
#include "host/audio/tone.hpp"
#include "host/backend/raylib_backend_state.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvane {
namespace {

using namespace std::chrono_literals;

// The tests feed a sine to an opened backend at the speed the device drains it, close the backend,
// and then examine the float samples the disk driver wrote. The driver and the output path are
// picked through environment variables, which must be set before the backend opens its device. The
// device side changes the resampler while the feeding loop runs, so the loop reads its state under
// the ring mutex.
constexpr std::size_t kDeviceBuffer = 4096;

bool disk_driver_available() {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        if (std::strcmp(SDL_GetAudioDriver(i), "disk") == 0)
            return true;
    return false;
}

std::vector<float> read_floats(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::read_file(path);
    // The division drops a trailing part of a float, so a file cut off in the middle of a sample
    // still reads.
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

class AudioDevice : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        if (!disk_driver_available())
            GTEST_SKIP() << "SDL2 has no \"disk\" audio driver here: the device test needs it";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // Must be declared before the path, whose initializer asks this directory for it.
    test::TempDir dir;
    std::string file = dir.file("out.raw");
};

// Fed as the device drains it, so the ring never runs dry, until the device
// has pulled `seconds` of sound.
TEST_P(AudioDevice, ToneReachesTheDeviceAtItsPitchWithoutGaps) {
    const std::uint32_t rate = GetParam();
    RaylibBackend backend;
    ASSERT_EQ(backend.open({}).code, 0);
    RaylibBackend::State& s = backend.state_for_test();
    ASSERT_TRUE(s.audio_active) << "the disk driver did not open";

    std::uint64_t frame = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        double latency = 0.0, threshold = 0.0;
        std::uint64_t pulled = 0;
        bool started = false;
        {
            // These four values are taken together under the lock so they describe one moment. The
            // lock is gone before the sine is made and the thread sleeps, so the device side is
            // not held up.
            std::lock_guard<std::mutex> lock(s.ring_mutex);
            latency = resampler_latency_ms(&s.resampler);
            threshold = s.resampler.start_threshold_ms;
            pulled = s.resampler.stats.pulled_frames;
            started = s.resampler.started != 0;
        }
        // 96000 frames are two seconds at 48000 Hz. The deadline ends the loop if the device stops
        // pulling.
        if (pulled >= 48000 * 2 || std::chrono::steady_clock::now() > deadline)
            break;
        // Enough for the start, then more than one device buffer ahead.
        const double fill_ms = started ? 150.0 : threshold + 20.0;
        if (latency < fill_ms) {
            // 50 ms missing at 65536 Hz is 3276.8 frames, cut to 3276 and raised by one to 3277,
            // so even a tiny shortage submits something.
            const auto n = static_cast<std::size_t>((fill_ms - latency) * rate / 1000.0) + 1;
            // The running frame number sets the phase, so one batch continues the sine of the last
            // without a jump.
            const std::vector<std::int16_t> batch = test::sine(1000.0, rate, frame, n);
            backend.audio()->submit_samples(batch.data(), batch.size(), rate);
            frame += n;
        }
        std::this_thread::sleep_for(5ms);
    }
    ResamplerStats st;
    {
        std::lock_guard<std::mutex> lock(s.ring_mutex);
        st = s.resampler.stats;
    }
    backend.close();
    EXPECT_EQ(st.underrun_frames, 0u);
    EXPECT_EQ(st.concealed_frames, 0u);

    const std::vector<float> out = read_floats(file);
    // Silence before the start and after the last batch is expected, so both ends are trimmed
    // before gaps are looked for.
    std::size_t first = 0, last = out.size();
    while (first < out.size() && out[first] == 0.0f)
        ++first;
    while (last > first && out[last - 1] == 0.0f)
        --last;
    ASSERT_GT(last - first, std::size_t{48000}) << "the file holds " << out.size() << " frames";
    std::size_t run = 0, longest = 0;
    // A sine passes through zero, so single zero samples mean nothing; the length of a run shows a
    // gap.
    for (std::size_t i = first; i < last; ++i) {
        run = out[i] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, kDeviceBuffer) << "silence inside the tone";
    // Leaves out 500 frames at each end, about 10 ms, where the tone begins and breaks off. The
    // length check above keeps this range from being empty.
    const test::ToneMeasure m = test::measure_tone(out, first + 500, last - 500, 48000.0);
    EXPECT_NEAR(m.hz, 1000.0, 10.0) << "input rate " << rate;
    EXPECT_NEAR(m.amplitude, 20000.0 / 32768.0, 0.02) << "input rate " << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioDevice, ::testing::Values(65536u, 32768u));

} // namespace
} // namespace halvane
