// The shadow mixer on byte arrays: syncing with the driver's records, the
// envelope levels, wave binding and sample fetch, and hostile pointers.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver_image.hpp"
#include "gba/apu/mp2k/shadow_mixer.hpp"

namespace {

using gba::Mp2kShadowChannel;
using gba::Mp2kShadowMixer;
using gba::test::DriverImage;
using gba::test::kInfo;

// Lays out driver records and waves in plain arrays and checks what the mixer makes of them. Some
// tests go through sync, which reads the records and sets up the channels, and then through
// render_sample, which plays them. Others call bind_wave on a channel of their own and read it
// with sample_at or next, so no driver record is needed. A mixer keeps its channel state from one
// sync to the next, and several tests rely on this by changing a record between two syncs.
constexpr std::uint32_t kWave = 0x08000100;

// The one candidate names kInfo, the address where DriverImage::driver puts its record by default.
std::unique_ptr<Mp2kShadowMixer> armed_mixer() {
    auto m = std::make_unique<Mp2kShadowMixer>();
    m->set_candidates({{0, kInfo}});
    return m;
}

// A looping ROM wave of 64 samples.
void ramp_wave(DriverImage& img, std::uint32_t at = kWave) {
    // The samples run 0, 2, 4 up to 126, so none is negative when read as a signed byte. The loop
    // covers the whole wave.
    std::vector<std::uint8_t> data(64);
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<std::uint8_t>(k * 2);
    img.wave(at, 64, 0, true, data);
}

// Expected volume for a channel volume of 255 at master 15, where the master step leaves the level
// as it is. Level 100 gives 25,500 >> 8 = 99, so 99/256, and level 255 gives 254/256.
float vol(std::uint32_t level) {
    return static_cast<float>((level * 255) >> 8) / 256.0f;
}

// The channel record is a valid start, so the stopped ident alone keeps it from playing. A failed
// sync still counts in syncs as well as in failed_syncs.
TEST(Mp2kShadowMixer, StoppedDriverFailsEverySync) {
    DriverImage img;
    img.driver(kInfo, gba::test::kStopped);
    ramp_wave(img);
    img.channel(0, 0x80, 0, kWave);
    auto m = armed_mixer();
    for (int k = 0; k < 5; ++k)
        m->sync(img.memory(), 1000 * k, kInfo);
    EXPECT_EQ(m->syncs, 5u);
    EXPECT_EQ(m->failed_syncs, 5u);
    EXPECT_EQ(m->synced, 0);
    EXPECT_EQ(m->channels[0].active, 0);
}

// The first 80 bytes of the record, up to the first channel, must fit in RAM. 0x0203FFB0 + 80 ends
// exactly at the end of EWRAM and syncs. 0x0203FFB8 is 8 bytes too far, and 0x03007FC0 overruns
// IWRAM by 16.
TEST(Mp2kShadowMixer, HostileDriverPointers) {
    struct Case {
        const char* what;
        std::uint32_t pointer;
        bool synced;
    };
    const Case cases[] = {
        {"pointer into ROM", 0x08000000, false},
        {"pointer into IO", 0x04000000, false},
        {"record runs past IWRAM", 0x03007FC0, false},
        {"record at the end of EWRAM", 0x0203FFB0, true},
        {"record past EWRAM", 0x0203FFB8, false},
    };
    for (const Case& c : cases) {
        DriverImage img;
        img.put32(0x03007FF0, c.pointer);
        // Only RAM addresses get a record. DriverImage::at would send the IO address into the ROM
        // array.
        if ((c.pointer >> 24) == 0x02 || (c.pointer >> 24) == 0x03) {
            const std::uint32_t room = (c.pointer >> 24) == 0x02 ? 0x40000 : 0x8000;
            const std::uint32_t offset = c.pointer & (room - 1);
            // The fields written here lie in the first 24 bytes, so this bound keeps the test's
            // own writes inside the array. A record that overruns later still gets a valid ident,
            // and its size alone must make the sync fail.
            if (offset + 24 <= room) {
                img.put32(c.pointer, gba::test::kRunning);
                img.put32(c.pointer + 16, 1);
                img.put32(c.pointer + 20, 13379);
                if (offset + 8 <= room)
                    img.put8(c.pointer + 6, 12);
            }
        }
        auto m = armed_mixer();
        m->sync(img.memory(), 0, c.pointer);
        EXPECT_EQ(m->synced, c.synced ? 1 : 0) << c.what;
        // Channel records past the view are switched off, never read.
        for (const Mp2kShadowChannel& ch : m->channels)
            EXPECT_EQ(ch.active, 0) << c.what;
        // Nothing is asserted about the samples: rendering simply has to survive whatever state
        // the sync left behind.
        for (int k = 0; k < 100; ++k)
            m->render_sample(img.memory(), 0, 0);
    }
}

TEST(Mp2kShadowMixer, WavesThatCannotBind) {
    struct Case {
        const char* what;
        std::uint32_t wave;
        std::uint32_t size;
        std::uint32_t loop_start;
        std::uint8_t type;
    };
    // The two "data past ROM" cases miss by one byte. Data at 0x0800FF10 has 0xF0 = 240 bytes
    // left, and the plain wave asks for 241. Compressed, 466 samples need (466 x 33 + 63) >> 6 =
    // 241 bytes, while 465 would need 240 and fit.
    const Case cases[] = {
        {"wave in IO", 0x04000000, 8, 0, 0},
        {"header past ROM", 0x0800FFF8, 8, 0, 0},
        {"empty wave", kWave, 0, 0, 0},
        {"loop past the end", kWave, 8, 9, 0},
        {"over 2^24 samples", kWave, (1u << 24) + 1, 0, 0},
        {"data past ROM", 0x0800FF00, 0xF0 + 1, 0, 0},
        {"compressed data past ROM", 0x0800FF00, 466, 0, 0x20},
    };
    for (const Case& c : cases) {
        DriverImage img;
        img.driver();
        // A header is written only where all 16 bytes fit in the ROM array, so the IO and "header
        // past ROM" cases leave the memory as it was.
        if ((c.wave >> 24) == 0x08 && (c.wave & 0xFFFF) + 16 <= img.rom.size())
            img.wave(c.wave, c.size, c.loop_start, false, {});
        img.channel(0, 0x80, c.type, c.wave);
        auto m = armed_mixer();
        m->sync(img.memory(), 0, kInfo);
        // A refused wave is counted once and leaves the channel without a data address.
        EXPECT_EQ(m->unsupported, 1u) << c.what;
        EXPECT_EQ(m->channels[0].active, 0) << c.what;
        EXPECT_EQ(m->channels[0].data_address, 0u) << c.what;
    }
}

TEST(Mp2kShadowMixer, CompressedWaveNeedsItsBlocks) {
    // 65 samples are two blocks: (65 x 33 + 63) >> 6 = 34 bytes.
    for (const auto& [room, binds] : {std::pair{34u, true}, std::pair{33u, false}}) {
        DriverImage img;
        // Places the 16-byte header so that exactly room bytes of data remain before the ROM ends.
        // One full block takes 33 bytes, and the 65th sample needs just the first byte of the next
        // one, hence 34.
        const std::uint32_t wave =
            0x08000000 + static_cast<std::uint32_t>(img.rom.size()) - 16 - room;
        img.wave(wave, 65, 0, false, {});
        Mp2kShadowMixer m;
        Mp2kShadowChannel ch{};
        EXPECT_EQ(m.bind_wave(ch, img.memory(), 0x20, 0, wave), binds) << room << " bytes";
    }
}

// A block is 33 bytes for 64 samples: the first byte is sample 0, and the nibbles after it add
// table steps in 8-bit arithmetic that wraps. Sample 1 uses the low nibble of byte 1. From byte 2
// on, the high nibble comes before the low one.
TEST(Mp2kShadowMixer, DpcmBlock) {
    DriverImage img;
    std::vector<std::uint8_t> data(66, 0);
    data[0] = 0x78;  // 120
    data[1] = 0xF7;  // low 7: +49; the high nibble is never used
    data[2] = 0x8F;  // high 8: -64, low F: -1
    data[3] = 0x70;  // high 7: +49, low 0: +0
    data[33] = 0x05; // the second block starts at 5
    data[34] = 0x02; // low 2: +4
    img.wave(kWave, 128, 0, false, data);
    Mp2kShadowMixer m;
    Mp2kShadowChannel ch{};
    ASSERT_TRUE(m.bind_wave(ch, img.memory(), 0x20, 0, kWave));
    // 120, 120+49 wraps to -87, -87-64 wraps to 105, 104, 104+49 wraps to -103.
    const float want[] = {120, -87, 105, 104, -103, -103, -103};
    for (std::uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(m.sample_at(ch, img.memory(), k), want[k]) << "sample " << k;
    // The remaining nibbles of the block are 0 and add nothing, so the last value holds up to
    // sample 63. Sample 64 then starts afresh from byte 33 and takes nothing over from the first
    // block.
    EXPECT_EQ(m.sample_at(ch, img.memory(), 63), -103.0f);
    EXPECT_EQ(m.sample_at(ch, img.memory(), 64), 5.0f);
    EXPECT_EQ(m.sample_at(ch, img.memory(), 65), 9.0f);
    EXPECT_EQ(ch.cached_block, 1u);
    // Going back to block 0 while block 1 is cached must decode block 0 again.
    EXPECT_EQ(m.sample_at(ch, img.memory(), 2), 105.0f);
}

// With a step of 1 the position stays on whole samples, so no blending hides a wrong index. The
// looping case repeats samples 1 to 3, a loop of 4 - 1 = 3 samples.
TEST(Mp2kShadowMixer, WaveEnds) {
    struct Case {
        const char* what;
        bool loops;
        std::uint32_t loop_start;
        std::vector<float> want; // samples x 128, step 1
    };
    const Case cases[] = {
        {"non-looping ends in 0", false, 0, {10, 20, 30, 40, 0, 0, 0}},
        {"looping wraps to its start", true, 1, {10, 20, 30, 40, 20, 30, 40, 20}},
    };
    for (const Case& c : cases) {
        DriverImage img;
        img.wave(kWave, 4, c.loop_start, c.loops, {10, 20, 30, 40});
        Mp2kShadowMixer m;
        Mp2kShadowChannel ch{};
        ASSERT_TRUE(m.bind_wave(ch, img.memory(), 0, 0, kWave)) << c.what;
        // The step is set by hand because no sync has worked it out from a record.
        ch.step = 1.0;
        for (std::size_t k = 0; k < c.want.size(); ++k)
            EXPECT_FLOAT_EQ(m.next(ch, img.memory()) * 128.0f, c.want[k])
                << c.what << ", sample " << k;
    }
    // Half-way between the last sample and the loop start.
    DriverImage img;
    img.wave(kWave, 4, 1, true, {10, 20, 30, 40});
    Mp2kShadowMixer m;
    Mp2kShadowChannel ch{};
    ASSERT_TRUE(m.bind_wave(ch, img.memory(), 0, 0, kWave));
    // Position 3.5 lies between sample 3 and its successor, which is the loop start and not the
    // data after the wave: (40 + 20) / 2 = 30.
    ch.position = 3.5;
    EXPECT_FLOAT_EQ(m.next(ch, img.memory()) * 128.0f, 30.0f);
}

// Each case gives the level after one envelope step and the level one step further on, the two
// volumes the mixer moves between. "Attack tops out" goes 200 + 60, held at 255, then decays to
// 255 x 128 >> 8 = 127. "Release to echo 30" goes 10 x 128 >> 8 = 5, which is below the echo level
// and becomes 30.
TEST(Mp2kShadowMixer, EnvelopeLevels) {
    struct Case {
        const char* what;
        std::uint8_t status;
        // These go to bytes 9, 4, 5, 6, 7, 12 and 13 of the channel record, in this order.
        std::uint8_t e, a, d, s, r, v, l;
        bool levels; // false: released
        std::uint32_t now, next;
    };
    const Case cases[] = {
        {"start, attack 255", 0x80, 0, 255, 128, 40, 0, 0, 0, true, 255, 127},
        {"start, attack 255, high sustain", 0x80, 0, 255, 100, 200, 0, 0, 0, true, 255, 200},
        {"start, attack 100", 0x80, 0, 100, 0, 0, 0, 0, 0, true, 100, 200},
        {"start, attack 200", 0x80, 0, 200, 0, 0, 0, 0, 0, true, 200, 255},
        {"echo, length 1", 0x04, 90, 0, 0, 0, 0, 0, 1, false, 0, 0},
        {"echo, length 2", 0x04, 90, 0, 0, 0, 0, 0, 2, true, 90, 90},
        {"release above echo", 0x40, 200, 0, 0, 0, 128, 10, 0, true, 100, 50},
        {"release to echo 0", 0x40, 1, 0, 0, 0, 128, 0, 0, false, 0, 0},
        {"release to echo 30", 0x40, 10, 0, 0, 0, 128, 30, 0, true, 30, 30},
        {"attack", 0x03, 100, 50, 0, 0, 0, 0, 0, true, 150, 200},
        {"attack tops out", 0x03, 200, 60, 128, 10, 0, 0, 0, true, 255, 127},
        {"decay", 0x02, 200, 0, 128, 10, 0, 0, 0, true, 100, 50},
        {"decay to sustain", 0x02, 100, 0, 128, 60, 0, 0, 0, true, 60, 60},
        {"decay, sustain 0, echo 0", 0x02, 100, 0, 128, 0, 0, 0, 0, true, 50, 25},
        {"decay done, sustain 0, echo 0", 0x02, 1, 0, 128, 0, 0, 0, 0, false, 0, 0},
        {"decay done, sustain 0, echo 20", 0x02, 1, 0, 128, 0, 0, 20, 0, true, 20, 20},
        {"hold", 0x01, 77, 0, 0, 0, 0, 0, 0, true, 77, 77},
    };
    for (const Case& c : cases) {
        DriverImage img;
        img.driver();
        ramp_wave(img);
        auto m = armed_mixer();
        // The first sync makes the channel active. A case that ends the note can then show it
        // releasing, with active still 1, where a channel that never played would have nothing to
        // fade.
        img.channel(0, 0x01, 0, kWave, 99); // playing before the case
        m->sync(img.memory(), 0, kInfo);
        ASSERT_EQ(m->channels[0].active, 1) << c.what;
        const std::uint32_t r = DriverImage::record(0);
        img.put8(r, c.status);
        img.put8(r + 9, c.e);
        img.put8(r + 4, c.a);
        img.put8(r + 5, c.d);
        img.put8(r + 6, c.s);
        img.put8(r + 7, c.r);
        img.put8(r + 12, c.v);
        img.put8(r + 13, c.l);
        m->sync(img.memory(), 2000, kInfo);
        const Mp2kShadowChannel& ch = m->channels[0];
        EXPECT_EQ(ch.active, 1) << c.what;
        EXPECT_EQ(ch.releasing, c.levels ? 0 : 1) << c.what;
        EXPECT_FLOAT_EQ(ch.volume_now[0], vol(c.now)) << c.what;
        EXPECT_FLOAT_EQ(ch.volume_now[1], vol(c.now)) << c.what;
        // For a released case both levels are 0, so the target is silence.
        EXPECT_FLOAT_EQ(ch.volume_next[0], vol(c.next)) << c.what;
        EXPECT_FLOAT_EQ(ch.volume_next[1], vol(c.next)) << c.what;
    }
}

// Record byte 2 sets volume 0 and byte 3 volume 1. Channel 0 has type bit 0x08 and steps at the
// PCM rate whatever its own frequency. Channel 1 lacks the bit, and 0x20000 / 65,536 gives its
// step of 2.
TEST(Mp2kShadowMixer, VolumeFormulaAndStep) {
    DriverImage img;
    img.driver();
    img.put8(kInfo + 7, 7); // master 7: m = 8
    ramp_wave(img);
    img.channel(0, 0x01, 0x08, kWave, 200);
    img.put8(DriverImage::record(0) + 2, 100);
    img.put8(DriverImage::record(0) + 3, 50);
    img.channel(1, 0x01, 0x00, kWave, 200);
    img.put32(DriverImage::record(1) + 32, 0x20000);
    auto m = armed_mixer();
    m->sync(img.memory(), 0, kInfo);
    const Mp2kShadowChannel& ch = m->channels[0];
    // ((((8 x 200) >> 4) x 100) >> 8) = 39, and with 50: 19.
    EXPECT_FLOAT_EQ(ch.volume_now[0], 39.0f / 256.0f);
    EXPECT_FLOAT_EQ(ch.volume_now[1], 19.0f / 256.0f);
    EXPECT_DOUBLE_EQ(ch.step, 13379.0 / 65536.0); // fixed: the PCM rate
    EXPECT_DOUBLE_EQ(m->channels[1].step, 2.0);   // else the channel's frequency
    EXPECT_DOUBLE_EQ(m->hold_period, 65536.0 / 13379.0);

    // At half the output rate a sample lasts twice as many output samples.
    m->set_output_rate(32768);
    // The new output rate is checked after another sync, which works out the steps again.
    m->sync(img.memory(), 3000, kInfo);
    EXPECT_DOUBLE_EQ(m->channels[0].step, 13379.0 / 32768.0);
    EXPECT_DOUBLE_EQ(m->hold_period, 32768.0 / 13379.0);
}

// Status 0xC0 has the start and release bits both set. The wave itself is fine, so the refusal
// must not count as unsupported.
TEST(Mp2kShadowMixer, StartAndReleaseTogetherNeverBinds) {
    DriverImage img;
    img.driver();
    ramp_wave(img);
    img.channel(0, 0xC0, 0, kWave);
    auto m = armed_mixer();
    m->sync(img.memory(), 0, kInfo);
    EXPECT_EQ(m->channels[0].active, 0);
    EXPECT_EQ(m->channels[0].data_address, 0u);
    EXPECT_EQ(m->unsupported, 0u);
}

TEST(Mp2kShadowMixer, ChannelsBeyondTheDriversCountAreOff) {
    DriverImage img;
    img.driver();
    ramp_wave(img);
    for (std::uint32_t ch = 0; ch < 3; ++ch)
        img.channel(ch, 0x01, 0, kWave);
    auto m = armed_mixer();
    m->sync(img.memory(), 0, kInfo);
    for (std::uint32_t ch = 0; ch < 3; ++ch)
        EXPECT_EQ(m->channels[ch].active, 1) << ch;
    // A count byte of 0 still leaves one channel on. Channels past the count go inactive at the
    // sync itself, without the fade that a stopped note gets.
    for (const auto& [count, on] : {std::pair{2, 2u}, std::pair{0, 1u}}) {
        img.put8(kInfo + 6, static_cast<std::uint8_t>(count));
        m->sync(img.memory(), 5000, kInfo);
        for (std::uint32_t ch = 0; ch < 3; ++ch)
            EXPECT_EQ(m->channels[ch].active, ch < on ? 1 : 0)
                << "count byte " << count << ", channel " << ch;
    }
}

// Type 0x01 is turned off without being counted, while 0x10 adds to unsupported.
TEST(Mp2kShadowMixer, NonPcmAndUnsupportedTypes) {
    DriverImage img;
    img.driver();
    ramp_wave(img);
    img.channel(0, 0x01, 0x01, kWave);
    img.channel(1, 0x01, 0x10, kWave);
    auto m = armed_mixer();
    m->sync(img.memory(), 0, kInfo);
    EXPECT_EQ(m->channels[0].active, 0);
    EXPECT_EQ(m->channels[1].active, 0);
    EXPECT_EQ(m->unsupported, 1u);
}

TEST(Mp2kShadowMixer, ReleasedChannelFadesOut) {
    DriverImage img;
    img.driver();
    ramp_wave(img);
    img.channel(0, 0x80, 0, kWave, 0);
    img.put8(DriverImage::record(0) + 4, 255);
    auto m = armed_mixer();
    m->sync(img.memory(), 0, kInfo);
    for (int k = 0; k < 200; ++k)
        m->render_sample(img.memory(), 0, 0);
    // Confirms that the smoothed volume has risen first, so that there is something to fade.
    EXPECT_GT(m->channels[0].volume_smooth[0], 0.5f);
    img.put8(DriverImage::record(0), 0); // the driver stopped it
    m->sync(img.memory(), 200, kInfo);
    EXPECT_EQ(m->channels[0].releasing, 1);
    int samples = 0;
    // The limit ends the loop should the channel never turn itself off.
    while (m->channels[0].active && samples < 10000) {
        m->render_sample(img.memory(), 0, 0);
        ++samples;
    }
    EXPECT_EQ(m->channels[0].active, 0);
    EXPECT_EQ(m->channels[0].releasing, 0);
    // The bounds rule out both a hard cut and a lingering note: at 65,536 Hz they are about 0.8 ms
    // and 15 ms.
    EXPECT_GT(samples, 50);
    EXPECT_LT(samples, 1000);
}

} // namespace
