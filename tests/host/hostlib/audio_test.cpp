// Audio streams on SDL's "disk" driver, which writes every sample to a file.
#include "host/hostlib/hostlib.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace hostlib::test {
namespace {

using namespace std::chrono_literals;

// Both variables have to be set before InitAudioDevice, because SDL picks its driver and output
// file while starting. If the device does not come up, the assertion in SetUp keeps the test body
// from running.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir_.file("out.raw").c_str(), 1);
        InitAudioDevice();
        ASSERT_TRUE(IsAudioDeviceReady());
    }
    void TearDown() override { CloseAudioDevice(); }

    // Polls `done` for up to 10 s; the check that follows says what was missing.
    template <typename F> static void wait_for(F done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }

    // Lives until the fixture is destroyed, which is after TearDown, so the output file's
    // directory still exists while the device closes.
    halvane::test::TempDir dir_;
};

// Atomic because the callback runs on the audio thread while the test polls from its own.
std::atomic<unsigned> g_tone_frames{0};

// One period is 48 samples, so tone(12) is the peak at 1 and tone(48) is back near 0.
float tone(unsigned n) {
    return static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * n / 48000.0));
}

void tone_callback(void* buffer, unsigned frames) {
    auto* out = static_cast<float*>(buffer);
    const unsigned start = g_tone_frames.load();
    for (unsigned i = 0; i < frames; ++i) {
        // Starts at tone(1), about 0.13, and not at tone(0), which is 0. The first sample made can
        // then be told from the silence before it.
        out[i] = tone(start + i + 1);
    }
    // Published after the buffer is filled, so the count never runs ahead of the samples. A plain
    // load and store is enough, since the callback is the sole writer during the test.
    g_tone_frames.store(start + frames);
}

TEST_F(AudioTest, DiskFileHoldsTheCallbacksToneAtTheAskedRate) {
    SetAudioStreamBufferSizeDefault(1024);
    AudioStream stream = LoadAudioStream(48000, 32, 1);
    ASSERT_TRUE(IsAudioStreamValid(stream));
    EXPECT_EQ(stream.sampleRate, 48000u);
    SetAudioStreamCallback(stream, tone_callback);
    PlayAudioStream(stream);
    wait_for([] { return g_tone_frames.load() >= 12000; });
    StopAudioStream(stream);
    // Read after the stop has returned, when no further callback can raise it. An earlier reading
    // could be smaller than what the file holds.
    const unsigned produced = g_tone_frames.load();
    ASSERT_GE(produced, 12000u) << "the callback ran too little";
    UnloadAudioStream(stream);
    const std::vector<std::uint8_t> bytes = halvane::test::read_file(dir_.file("out.raw"));
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) {
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    }
    size_t first = 0;
    // The device may write silence before the stream starts. Comparing with exactly 0 works
    // because the tone's first sample is clearly not 0.
    while (first < samples.size() && samples[first] == 0.0f) {
        ++first;
    }
    // The same as first + produced <= samples.size(), which also keeps the indexing in the loops
    // below inside the vector.
    ASSERT_LT(first + produced, samples.size() + 1) << "the file lacks samples the callback made";
    for (unsigned i = 0; i < produced; ++i) {
        ASSERT_NEAR(samples[first + i], tone(i + 1), 1e-6) << "sample " << i << " of the tone";
    }
    // 1 kHz at 48 kHz: one upward zero crossing every 48 samples.
    int crossings = 0;
    for (unsigned i = 1; i < produced; ++i) {
        crossings += samples[first + i - 1] < 0.0f && samples[first + i] >= 0.0f;
    }
    // 12000 samples give 12000 / 48 = 250 crossings. One either way is allowed because the
    // recording may end in mid-period.
    EXPECT_NEAR(crossings, static_cast<int>(produced / 48), 1);
}

std::atomic<int> g_slow_inside{0};
std::atomic<int> g_slow_entries{0};

// The run is counted before the inside flag is cleared, so whoever sees the flag at 0 also sees
// that run in the count. The long sleep gives the test time to call stop or unload while the
// callback is still inside.
void slow_callback(void* buffer, unsigned frames) {
    g_slow_inside.store(1);
    std::memset(buffer, 0, frames * sizeof(float));
    std::this_thread::sleep_for(200ms);
    g_slow_entries.fetch_add(1);
    g_slow_inside.store(0);
}

TEST_F(AudioTest, StopAndUnloadWaitForARunningCallback) {
    // Unloading a playing stream has to wait just as stopping does, so both ways are tried with
    // the counters reset in between.
    for (const bool unload_directly : {false, true}) {
        SCOPED_TRACE(unload_directly ? "unload while playing" : "stop, then unload");
        g_slow_inside.store(0);
        g_slow_entries.store(0);
        AudioStream stream = LoadAudioStream(48000, 32, 1);
        ASSERT_TRUE(IsAudioStreamValid(stream));
        SetAudioStreamCallback(stream, slow_callback);
        PlayAudioStream(stream);
        wait_for([] { return g_slow_inside.load() == 1; });
        ASSERT_EQ(g_slow_inside.load(), 1) << "the callback never started";
        if (unload_directly) {
            UnloadAudioStream(stream);
        } else {
            StopAudioStream(stream);
        }
        EXPECT_EQ(g_slow_inside.load(), 0) << "returned while the callback ran";
        const int entries = g_slow_entries.load();
        // Longer than the 200 ms a callback takes, so one starting right after the return would
        // have been counted by now. One starting later would show up in the inside flag.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(g_slow_entries.load(), entries) << "a callback followed";
        EXPECT_EQ(g_slow_inside.load(), 0);
        if (!unload_directly) {
            UnloadAudioStream(stream);
        }
    }
}

// The fixture has already opened the device, so this close and init make a true reopen. The
// variables are still set, so the disk driver is used again.
TEST_F(AudioTest, DeviceReopensAndStreamsWithoutCallbackPlayQueuedFrames) {
    CloseAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
    InitAudioDevice();
    ASSERT_TRUE(IsAudioDeviceReady());
    AudioStream stream = LoadAudioStream(22050, 16, 2);
    ASSERT_TRUE(IsAudioStreamValid(stream));
    // 2000 stereo frames are 4000 values, numbered 1 to 4000. None is 0 and none repeats, so
    // silence cannot be mistaken for them and a lost or swapped sample breaks the match.
    std::vector<std::int16_t> frames(2 * 2000);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = static_cast<std::int16_t>(i + 1);
    }
    UpdateAudioStream(stream, frames.data(), 2000);
    PlayAudioStream(stream);
    const std::string path = dir_.file("out.raw");
    // Reads the file afresh on each poll, since the device is still adding to it. The block may
    // sit anywhere, because silence can come before it, but it has to be unbroken and bit for bit
    // the same.
    auto holds_all = [&] {
        const auto bytes = halvane::test::read_file(path);
        std::vector<std::int16_t> got(bytes.size() / 2);
        if (got.empty()) {
            return false;
        }
        std::memcpy(got.data(), bytes.data(), got.size() * 2);
        auto it = std::search(got.begin(), got.end(), frames.begin(), frames.end());
        return it != got.end();
    };
    wait_for(holds_all);
    EXPECT_TRUE(holds_all()) << "the queued frames never reached the device";
    UnloadAudioStream(stream);
    UnloadAudioStream(stream); // a second unload is ignored
}

// Uses no fixture, since a failed init is the point here. The bad driver name stays in the
// environment, but the fixture's SetUp overwrites it for any test that follows.
TEST(AudioNoDeviceTest, UnknownDriverIsReportedAndNothingOpens) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    InitAudioDevice();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix. The rest of the line is the reason for the
    // failure, which is not pinned.
    EXPECT_EQ(err.rfind("hostlib: audio device unavailable: ", 0), 0u) << err;
    EXPECT_FALSE(IsAudioDeviceReady());
    AudioStream stream = LoadAudioStream(48000, 32, 1);
    EXPECT_FALSE(IsAudioStreamValid(stream));
    // With no device the stream is invalid, and play, stop and unload must each accept it and
    // return.
    PlayAudioStream(stream);
    StopAudioStream(stream);
    UnloadAudioStream(stream);
}

} // namespace
} // namespace hostlib::test
