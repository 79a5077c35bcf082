/*
 * Drives the host mixer through the plugin audio calls and checks the samples it adds to a batch,
 * along with the state it keeps. Streams and clips live in one global mixer state, so the fixture
 * resets it around each test. A stream has to be opened inside a plugin call, then enabled, then
 * given a volume before it plays; a clip has to be registered and enabled before a voice can play
 * it. Ramps serve as sources, so an output value tells which source frame it came from.
 */
#include "gba/host_mixer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

// Defined in a C source, so it needs C linkage here to be found by the linker.
extern "C" int plugin_side_calls(void);

namespace {

using gba::host_mixer_state;

class HostMixerTest : public ::testing::Test {
protected:
    void SetUp() override { gba::host_mixer_reset_for_tests(); }
    void TearDown() override { gba::host_mixer_reset_for_tests(); }
};

// The bracket the mod runtime puts around each plugin activation.
struct PluginCall {
    // Tied to a scope so that the begin and end stay paired even when a failed assertion leaves
    // the test early.
    PluginCall() { gba::host_mixer_begin_plugin_call(); }
    ~PluginCall() { gba::host_mixer_end_plugin_call(); }
};

// A stream source: a ramp from `next`, answering `answer(asked)` frames.
struct Source {
    std::int16_t next = 1;
    std::vector<std::size_t> asked;
    long extra = 0; // frames answered beyond (or short of) the request
    // Records each request, then answers extra frames more or fewer. It never writes past the
    // request even when it claims more, so with extra = 1 and 4 asked it writes 4 and returns 5.
    static std::size_t fill(void* user, std::int16_t* out, std::size_t frames) {
        auto* s = static_cast<Source*>(user);
        s->asked.push_back(frames);
        const long n = static_cast<long>(frames) + s->extra;
        for (long i = 0; i < n && i < static_cast<long>(frames); ++i)
            out[i] = s->next++;
        return static_cast<std::size_t>(n < 0 ? 0 : n);
    }
};

// Enables before setting the volume, because the volume call is refused on a stream that is not
// enabled. The mixer keeps the pointer to src and calls back through it while mixing, so src must
// outlive the playing.
std::uint64_t open_playing_stream(Source& src, std::int32_t volume = 100) {
    PluginCall call;
    const std::uint64_t id = gba_mod_audio_open_stream(&Source::fill, &src);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(id, true), 1);
    EXPECT_EQ(gba_mod_audio_set_stream_volume(id, volume), 1);
    return id;
}

// Callers pass temporaries and mix after those are gone, so the tests rely on registration keeping
// its own copy of the samples.
std::uint32_t enabled_clip(const std::vector<std::int16_t>& pcm) {
    const std::uint32_t id = gba_mod_audio_register_clip(
        pcm.data(), static_cast<std::uint32_t>(pcm.size()), GBA_MOD_AUDIO_FORMAT_MONO16_65536);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(gba_mod_audio_set_clip_enabled(id, true), 1);
    return id;
}

std::vector<std::int16_t> ramp(std::size_t n, std::int16_t from = 1) {
    std::vector<std::int16_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// ---- streams and epochs ----------------------------------------------------

TEST_F(HostMixerTest, StreamOpensOnlyInsidePluginCallsOfItsEpoch) {
    Source src;
    EXPECT_EQ(gba_mod_audio_open_stream(&Source::fill, &src), 0u) << "outside a plugin call";
    std::uint64_t first = 0;
    {
        PluginCall call;
        EXPECT_EQ(gba_mod_audio_open_stream(nullptr, &src), 0u) << "no callback";
        first = gba_mod_audio_open_stream(&Source::fill, &src);
        EXPECT_GT(first, 0xFFFFu);
        {
            // A nested call does not begin a new epoch, so opening again gives the same id. It
            // also binds a null user pointer, which the open after this block replaces with src.
            PluginCall nested; // same epoch: re-bound, same id
            EXPECT_EQ(gba_mod_audio_open_stream(&Source::fill, nullptr), first);
        }
        EXPECT_EQ(gba_mod_audio_open_stream(&Source::fill, &src), first);
    }
    {
        // The outermost call has ended, so this one begins a new epoch, and the stream that is
        // already open cannot be taken over from it.
        PluginCall later;
        EXPECT_EQ(gba_mod_audio_open_stream(&Source::fill, &src), 0u) << "open in an older epoch";
    }
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(first, true), 1) << "still controllable by id";
}

// After a reset the old id is refused by every control call and remembered among the closed ids,
// so a plugin still holding it cannot reach the stream opened next.
TEST_F(HostMixerTest, ResetRetiresTheStreamId) {
    Source src;
    const std::uint64_t old_id = open_playing_stream(src);
    gba::host_mixer_reset();
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(old_id, true), 0);
    EXPECT_EQ(gba_mod_audio_set_stream_volume(old_id, 50), 0);
    EXPECT_EQ(gba_mod_audio_stop_stream(old_id), 0);
    EXPECT_EQ(gba_mod_audio_set_game_volume(old_id, 10), 0);
    EXPECT_EQ(host_mixer_state().closed_ids[0], old_id);
    EXPECT_EQ(host_mixer_state().plugin_call_depth, 0u);

    PluginCall call;
    const std::uint64_t new_id = gba_mod_audio_open_stream(&Source::fill, &src);
    EXPECT_NE(new_id, 0u);
    EXPECT_NE(new_id, old_id);
}

TEST_F(HostMixerTest, StreamStartsSilentUntilEnabledThenGivenAVolume) {
    Source src;
    PluginCall call;
    const std::uint64_t id = gba_mod_audio_open_stream(&Source::fill, &src);
    EXPECT_EQ(gba_mod_audio_set_stream_volume(id, 80), 0) << "not enabled yet";
    EXPECT_EQ(host_mixer_state().stream_playing, 0);
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(0, true), 0) << "id 0";
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(id + 1, true), 0) << "another id";
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(id, true), 1);
    // Setting the volume is what starts the playing. Stream volumes above 200 are clamped, whereas
    // a game volume above 100 is refused, as the 101 below shows.
    EXPECT_EQ(gba_mod_audio_set_stream_volume(id, 500), 1);
    EXPECT_EQ(host_mixer_state().stream_playing, 1);
    EXPECT_EQ(host_mixer_state().stream_volume, 200u) << "clamped";
    EXPECT_EQ(gba_mod_audio_set_game_volume(id, 101), 0);
    EXPECT_EQ(gba_mod_audio_set_game_volume(id, 100), 1);
    EXPECT_EQ(gba_mod_audio_set_stream_enabled(id, false), 1);
    EXPECT_EQ(host_mixer_state().stream_playing, 0) << "off also stops it";
}

// Draws that never give an acceptable id: small, the open one, a closed one.
struct Draws {
    std::vector<std::uint32_t> values;
    std::size_t taken = 0;
    static std::uint32_t next(void* user) {
        auto* d = static_cast<Draws*>(user);
        // Starts over at the end of the list, so a short list can feed any number of attempts.
        return d->values[d->taken++ % d->values.size()];
    }
};

TEST_F(HostMixerTest, ThirtyTwoRejectedDrawsGiveNoId) {
    // An id is made of two draws, the high half first: 0x0000ABCD and 0x12345678 give
    // 0x0000ABCD12345678.
    Draws fixed{{0x0000ABCDu, 0x12345678u}};
    gba::host_mixer_set_draws_for_tests(&Draws::next, &fixed);
    Source src;
    const std::uint64_t closed = open_playing_stream(src);
    EXPECT_EQ(closed, 0x0000ABCD12345678ull);
    gba::host_mixer_reset();
    // The second stream needs draws of its own, since the first pair would only repeat the id that
    // has just been closed.
    Draws open_draw{{0x00001111u, 0x22223333u}};
    gba::host_mixer_set_draws_for_tests(&Draws::next, &open_draw);
    const std::uint64_t open = open_playing_stream(src);
    ASSERT_EQ(open, 0x0000111122223333ull);

    // The three pairs are 0xFFFF, which is too small, then the open id, then the closed one. Every
    // attempt meets one of them, so the search has to give up after 32 instead of looping forever.
    Draws rejected{{0, 0xFFFF, 0x00001111u, 0x22223333u, 0x0000ABCDu, 0x12345678u}};
    gba::host_mixer_set_draws_for_tests(&Draws::next, &rejected);
    EXPECT_EQ(gba::host_mixer_new_session_id(), 0u);
    EXPECT_EQ(rejected.taken, 64u) << "32 attempts of two draws";

    gba::host_mixer_set_draws_for_tests(nullptr, nullptr, true);
    EXPECT_EQ(gba::host_mixer_new_session_id(), 0u) << "no random device";
}

// ---- clips and voices ------------------------------------------------------

TEST_F(HostMixerTest, ClipRegistrationRefusals) {
    const auto pcm = ramp(4);
    EXPECT_EQ(gba_mod_audio_register_clip(nullptr, 4, GBA_MOD_AUDIO_FORMAT_MONO16_65536), 0u);
    EXPECT_EQ(gba_mod_audio_register_clip(pcm.data(), 0, GBA_MOD_AUDIO_FORMAT_MONO16_65536), 0u);
    EXPECT_EQ(gba_mod_audio_register_clip(pcm.data(), 4, 0x8000), 0u);
    // Clip ids run from 1 to 64 and the table is then full, which is why the next registration
    // returns 0 and why 0 and 65 are refused as ids below.
    for (std::uint32_t k = 1; k <= 64; ++k)
        EXPECT_EQ(gba_mod_audio_register_clip(pcm.data(), 4, GBA_MOD_AUDIO_FORMAT_MONO16_65536), k);
    EXPECT_EQ(gba_mod_audio_register_clip(pcm.data(), 4, GBA_MOD_AUDIO_FORMAT_MONO16_65536), 0u);
    EXPECT_EQ(host_mixer_state().clips[0].enabled, 0) << "a new clip is not enabled";
    EXPECT_EQ(gba_mod_audio_play_clip(1, 100, false), 0) << "disabled";
    EXPECT_EQ(gba_mod_audio_set_clip_enabled(0, true), 0);
    EXPECT_EQ(gba_mod_audio_set_clip_enabled(65, true), 0);
    gba::host_mixer_reset();
    EXPECT_EQ(gba_mod_audio_register_clip(pcm.data(), 4, GBA_MOD_AUDIO_FORMAT_MONO16_65536), 0u)
        << "a reset disables clips but keeps their samples";
}

TEST_F(HostMixerTest, VoicesAreStolenInTurnAndFreedWithTheirClip) {
    const std::uint32_t a = enabled_clip(ramp(16));
    const std::uint32_t b = enabled_clip(ramp(16));
    // Takes all eight voices. The asked volume of 300 is clamped to 200, as the -5 further down is
    // clamped to 0.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(gba_mod_audio_play_clip(a, 300, i % 2 == 0), 1);
    EXPECT_EQ(host_mixer_state().voices[0].volume, 200u);
    // With no voice free, voice 0 is taken over, and the next play takes voice 1 and not voice 0
    // again.
    EXPECT_EQ(gba_mod_audio_play_clip(b, -5, false), 1);
    EXPECT_EQ(host_mixer_state().voices[0].clip, b);
    EXPECT_EQ(host_mixer_state().voices[0].volume, 0u);
    EXPECT_EQ(gba_mod_audio_play_clip(b, 100, false), 1);
    EXPECT_EQ(host_mixer_state().voices[1].clip, b);

    // Disabling a clip ends the voices that play it, here 2 to 7. Voices 0 and 1 now belong to the
    // other clip and are left alone.
    EXPECT_EQ(gba_mod_audio_set_clip_enabled(a, false), 1);
    for (int v = 2; v < 8; ++v)
        EXPECT_EQ(host_mixer_state().voices[v].clip, 0u) << v;
    EXPECT_EQ(host_mixer_state().voices[0].clip, b);
}

// Resetting the voices also pauses the stream and puts the game volume back to 100, but the id
// stays valid and enabled, so a volume call alone resumes it.
TEST_F(HostMixerTest, ResetVoicesKeepsTheStreamOpenButPaused) {
    Source src;
    const std::uint64_t id = open_playing_stream(src);
    ASSERT_EQ(gba_mod_audio_set_game_volume(id, 30), 1);
    ASSERT_EQ(gba_mod_audio_play_clip(enabled_clip(ramp(8)), 100, true), 1);
    gba::host_mixer_reset_voices();
    const auto& m = host_mixer_state();
    EXPECT_EQ(m.voices[0].clip, 0u);
    EXPECT_EQ(m.stream_id, id);
    EXPECT_EQ(m.stream_playing, 0);
    EXPECT_EQ(m.game_volume, 100u);
    EXPECT_EQ(gba_mod_audio_set_stream_volume(id, 100), 1) << "the plugin can resume it";
}

// ---- mixing ----------------------------------------------------------------

TEST_F(HostMixerTest, StreamAnswersOutsideTheRequestStopIt) {
    struct Case {
        const char* name;
        long extra;
        std::vector<std::int16_t> expect;
    };
    const Case cases[] = {
        {"more than asked: nothing of it", 1, {10, 10, 10, 10}},
        {"fewer: those, then stopped", -2, {11, 12, 10, 10}},
        {"all", 0, {11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        gba::host_mixer_reset_for_tests();
        Source src;
        // Four frames are asked for: an answer of 5 is dropped whole, an answer of 2 is mixed for
        // two samples, and both stop the stream. Only the full answer keeps it playing.
        src.extra = c.extra;
        open_playing_stream(src);
        std::vector<std::int16_t> out(4, 10);
        gba::host_mixer_mix(out.data(), out.size());
        EXPECT_EQ(out, c.expect) << c.name;
        EXPECT_EQ(host_mixer_state().stream_playing, c.extra == 0 ? 1 : 0) << c.name;
    }
}

TEST_F(HostMixerTest, GameVolumeVoicesStreamAndSaturation) {
    Source src;
    const std::uint64_t id = open_playing_stream(src, 50);
    // Silences the game's own 1000s, so the result holds only the voices and the stream.
    ASSERT_EQ(gba_mod_audio_set_game_volume(id, 0), 1);
    const std::uint32_t clip = enabled_clip({3, -3, 30000, -30000});
    ASSERT_EQ(gba_mod_audio_play_clip(clip, 50, false), 1);
    ASSERT_EQ(gba_mod_audio_play_clip(clip, 200, false), 1);
    std::vector<std::int16_t> out = {1000, 1000, 1000, 1000, 1000};
    gba::host_mixer_mix(out.data(), out.size());
    // Per term, truncating: 3*50/100 + 3*200/100 + stream 1*50/100, ...
    EXPECT_EQ(out, (std::vector<std::int16_t>{1 + 6 + 0, -1 - 6 + 1, 32767, -32768, 2}));

    gba::host_mixer_reset_for_tests();
    out.assign(3, 1234);
    gba::host_mixer_mix(out.data(), out.size());
    EXPECT_EQ(out, (std::vector<std::int16_t>(3, 1234))) << "nothing playing: untouched";
    // A null batch must be tolerated even with a count that is not zero.
    gba::host_mixer_mix(nullptr, 8);
}

TEST_F(HostMixerTest, LongBatchesMixInChunksAndVoicesCarryOn) {
    Source src;
    // At volume 0 the stream adds nothing to the output but is still asked for its frames, which
    // shows how the batch is cut up.
    const std::uint64_t id = open_playing_stream(src, 0);
    ASSERT_EQ(gba_mod_audio_set_game_volume(id, 0), 1);
    const auto clip = ramp(1500);
    ASSERT_EQ(gba_mod_audio_play_clip(enabled_clip(clip), 100, false), 1);
    std::vector<std::int16_t> out(3000, 77);
    gba::host_mixer_mix(out.data(), out.size());
    EXPECT_EQ(src.asked, (std::vector<std::size_t>{1024, 1024, 952}));
    // The clip crosses the chunk edge at 1024 without a gap and ends at 1500, inside the second
    // chunk. The rest is 0 and not 77 because the game volume is 0.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 1500 ? clip[i] : 0) << i;
    EXPECT_EQ(host_mixer_state().voices[0].clip, 0u) << "a voice played once is freed";
}

TEST_F(HostMixerTest, LoopingVoiceWraps) {
    ASSERT_EQ(gba_mod_audio_play_clip(enabled_clip({1, 2, 3}), 100, true), 1);
    std::vector<std::int16_t> out(7, 0);
    gba::host_mixer_mix(out.data(), out.size());
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, 2, 3, 1, 2, 3, 1}));
    // Seven samples of a three-sample clip are two full rounds and one more, so the next sample is
    // at position 1.
    EXPECT_EQ(host_mixer_state().voices[0].position, 1u);
}

// ---- batches at the chip's other rates -------------------------------------

TEST_F(HostMixerTest, ClipsKeepTheirPitchAtEveryRate) {
    struct Case {
        std::uint32_t rate;
        std::vector<std::int16_t> expect; // from the ramp 1, 2, 3, ...
    };
    const Case cases[] = {
        {32768, {1, 3, 5, 7, 9, 11}}, {65536, {1, 2, 3, 4, 5, 6}},
        {44100, {1, 2, 3, 4, 5, 6}}, // not the chip's: as 65,536
        {131072, {1, 1, 2, 2, 3, 3}}, {262144, {1, 1, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        gba::host_mixer_reset_for_tests();
        ASSERT_EQ(gba_mod_audio_play_clip(enabled_clip(ramp(64)), 100, false), 1);
        // Two batches of three: the phase carries over between them.
        std::vector<std::int16_t> out(6, 0);
        // At 131,072 three samples use one and a half source frames, so the second batch has to
        // begin with the other half of frame 2. A phase reset between batches would repeat or skip
        // part of a frame.
        gba::host_mixer_mix(out.data(), 3, c.rate);
        gba::host_mixer_mix(out.data() + 3, 3, c.rate);
        EXPECT_EQ(out, c.expect) << c.rate;
    }
}

// The requests count source frames and not output samples. At 32,768 the 1030 samples need 2060
// frames, asked for as 1024, 1024 and 12, so a chunk there is 512 samples. At 262,144 six samples
// reach into a second frame, which is asked for whole.
TEST_F(HostMixerTest, StreamIsAskedForTheFramesAChunkConsumes) {
    struct Case {
        std::uint32_t rate;
        std::size_t count;
        std::vector<std::size_t> asked;
        std::vector<std::int16_t> head;
    };
    const Case cases[] = {
        {32768, 1030, {1024, 1024, 12}, {1, 3, 5}},
        {131072, 2050, {512, 512, 1}, {1, 1, 2}},
        {262144, 6, {2}, {1, 1, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        gba::host_mixer_reset_for_tests();
        Source src;
        open_playing_stream(src);
        std::vector<std::int16_t> out(c.count, 0);
        gba::host_mixer_mix(out.data(), out.size(), c.rate);
        EXPECT_EQ(src.asked, c.asked) << c.rate;
        EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + c.head.size()), c.head)
            << c.rate;
    }
}

// The first batch ends halfway through frame 2, which the stream has already handed over. The
// mixer has to keep that value for the next batch, which then asks for just one new frame; asking
// again would lose the 2.
TEST_F(HostMixerTest, StreamFrameSplitAcrossBatchesIsHeld) {
    Source src;
    open_playing_stream(src);
    std::vector<std::int16_t> out(6, 0);
    gba::host_mixer_mix(out.data(), 3, 131072);
    gba::host_mixer_mix(out.data() + 3, 3, 131072);
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(src.asked, (std::vector<std::size_t>{2, 1}));
}

TEST_F(HostMixerTest, InterfaceCompilesAndLinksAsC) {
    EXPECT_EQ(plugin_side_calls(), 1);
}

} // namespace
