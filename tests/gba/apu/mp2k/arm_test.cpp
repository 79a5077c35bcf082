// Arming the shadow inside the sound chip: the switch, the sync period at
// each output rate, and the output while the shadow is not heard.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_image.hpp"
#include "gba/apu/apu.hpp"

namespace {

using gba::GbaApu;
using gba::Mp2kDriverMatch;
using gba::test::DriverImage;
using gba::test::kInfo;

const char kArmed[] = "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to "
                      "hardware mix on divergence)\n";
const std::vector<Mp2kDriverMatch> kFound = {{0x100, kInfo}};

struct Armed {
    bool armed;
    std::string err;
};

// Arms the chip and returns the flag together with what was printed meanwhile. The capture has to
// be ended on each call, because GoogleTest allows one stderr capture at a time and the next call
// starts another.
Armed arm(GbaApu& apu, DriverImage& img, const std::vector<Mp2kDriverMatch>& matches,
          bool default_on) {
    testing::internal::CaptureStderr();
    apu.arm_mp2k_shadow(matches, img.rom.data(), img.rom.size(), img.ewram.data(), img.ewram.size(),
                        img.iwram.data(), img.iwram.size(), default_on);
    return {apu.shadow_armed != 0, testing::internal::GetCapturedStderr()};
}

// Null means unset, while an empty value comes back as a pointer to an empty string and so counts
// as set. The arming tests skip themselves by this result, so one process cannot run them all.
const char* shadow_switch() {
    return std::getenv("HALVANE_AUDIO_SHADOW");
}

TEST(Mp2kShadowArm, UnsetTheRunsDefaultDecides) {
    if (shadow_switch() != nullptr)
        GTEST_SKIP() << "HALVANE_AUDIO_SHADOW is set";
    DriverImage img;
    for (const bool default_on : {false, true}) {
        auto apu = std::make_unique<GbaApu>();
        const Armed a = arm(*apu, img, kFound, default_on);
        EXPECT_EQ(a.armed, default_on);
        EXPECT_EQ(a.err, default_on ? kArmed : "");
    }
    // Without a driver match there is nothing to arm: the flag stays clear and nothing is printed,
    // even with the default on.
    auto apu = std::make_unique<GbaApu>();
    const Armed a = arm(*apu, img, {}, true);
    EXPECT_FALSE(a.armed);
    EXPECT_EQ(a.err, "");
}

// Run with the switch set to something other than "0" ("1", "00", empty);
// a skip there fails the entry.
TEST(Mp2kShadowArmSwitch, AnyValueButZeroArms) {
    const char* v = shadow_switch();
    if (v == nullptr)
        GTEST_SKIP() << "for a process with HALVANE_AUDIO_SHADOW set";
    ASSERT_STRNE(v, "0");
    DriverImage img;
    auto apu = std::make_unique<GbaApu>();
    // The default is off here, so it must be the switch that armed the chip.
    const Armed a = arm(*apu, img, kFound, false);
    EXPECT_TRUE(a.armed);
    EXPECT_EQ(a.err, kArmed);
    auto none = std::make_unique<GbaApu>();
    const Armed b = arm(*none, img, {}, true);
    EXPECT_FALSE(b.armed);
    EXPECT_EQ(b.err, "");
}

// Run with the switch set to "0".
TEST(Mp2kShadowArmSwitch, ZeroNeverArms) {
    const char* v = shadow_switch();
    if (v == nullptr)
        GTEST_SKIP() << "for a process with HALVANE_AUDIO_SHADOW set";
    ASSERT_STREQ(v, "0");
    DriverImage img;
    auto apu = std::make_unique<GbaApu>();
    const Armed a = arm(*apu, img, kFound, true);
    EXPECT_FALSE(a.armed);
    EXPECT_EQ(a.err, "");
}

// FIFO A at full volume on both sides, playing a changing byte pattern.
void play_fifo_a(GbaApu& apu, std::uint32_t blocks) {
    // Samples go straight into the slots, past the queue and the timers. They are rewritten for
    // each block because closing one fills the next with its last sample. The pointer difference
    // is the slot number: block 1, slot 2 gets 7 + 26 = 33, and larger sums wrap to 8 bits.
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (std::int8_t& s : apu.fifo[0].slot_samples)
            s = static_cast<std::int8_t>(b * 7 + (&s - apu.fifo[0].slot_samples) * 13);
        apu.advance(GbaApu::kBlockCycles);
    }
}

std::unique_ptr<GbaApu> fifo_a_apu(std::uint16_t rate_bits) {
    auto apu = std::make_unique<GbaApu>();
    apu->master_enabled = 1;
    apu->fifo_control[0] = {1, 1, 0, 1};
    apu->set_soundbias(static_cast<std::uint16_t>(0x200 | rate_bits << 14));
    // Taking this block now leaves 1 cycle in the counter, so each later advance by a whole block
    // closes exactly one.
    apu->advance(1); // the block due at reset
    return apu;
}

TEST(Mp2kShadowArm, SyncPeriodFollowsTheOutputRate) {
    if (shadow_switch() != nullptr)
        GTEST_SKIP() << "HALVANE_AUDIO_SHADOW is set";
    DriverImage img;
    img.driver();
    struct Case {
        std::uint16_t rate_bits;
        std::uint32_t period;
    };
    // The periods are sixtieths of a second in samples, rounded down: 32,768 / 60 = 546.1 and
    // 65,536 / 60 = 1,092.3.
    for (const Case c : {Case{0, 546}, Case{1, 1092}}) {
        auto apu = fifo_a_apu(c.rate_bits);
        ASSERT_TRUE(arm(*apu, img, kFound, true).armed);
        EXPECT_EQ(apu->sync_period, c.period);
        const std::uint32_t spb = apu->samples_per_block();
        // Rounds up to whole blocks. At 2 samples a block, 3 x 546 = 1,638 samples take 819
        // blocks; at 4 a block, 3 x 1,092 = 3,276 take 819 too. Both runs thus end right on the
        // third sync.
        play_fifo_a(*apu, (3 * c.period + spb - 1) / spb);
        EXPECT_EQ(apu->mp2k_shadow.syncs, 3u) << c.period;
        EXPECT_EQ(apu->mp2k_shadow.synced, 1);
    }
    // A rate change while armed takes the new period.
    auto apu = fifo_a_apu(1);
    ASSERT_TRUE(arm(*apu, img, kFound, true).armed);
    apu->set_soundbias(0x200);
    play_fifo_a(*apu, 1);
    EXPECT_EQ(apu->sync_period, 546u);
    EXPECT_EQ(apu->mp2k_shadow.output_rate, 32768u);
}

// Until the verifier trusts it, an armed shadow changes no sample.
TEST(Mp2kShadowArm, UntrustedShadowLeavesTheHardwareMix) {
    if (shadow_switch() != nullptr)
        GTEST_SKIP() << "HALVANE_AUDIO_SHADOW is set";
    for (const std::uint32_t ident : {gba::test::kRunning, gba::test::kStopped}) {
        DriverImage img;
        img.driver(kInfo, ident);
        std::vector<std::uint8_t> data(64, 0x40);
        img.wave(0x08000100, 64, 0, true, data);
        img.channel(0, 0x80, 0, 0x08000100, 200);
        auto plain = fifo_a_apu(1);
        auto shadowed = fifo_a_apu(1);
        ASSERT_TRUE(arm(*shadowed, img, kFound, true).armed);
        play_fifo_a(*plain, 4000);
        play_fifo_a(*shadowed, 4000);
        // The comparison proves its point only while trust is 0, so the test stops here otherwise.
        // Both buffers start as zeros, so whatever lies past the popped samples compares equal.
        ASSERT_EQ(shadowed->mp2k_shadow.verifier.trusted, 0);
        std::vector<std::int16_t> a(GbaApu::kRingSize), b(GbaApu::kRingSize);
        const std::size_t na = plain->pop_samples(a.data(), a.size());
        const std::size_t nb = shadowed->pop_samples(b.data(), b.size());
        ASSERT_EQ(na, nb);
        EXPECT_EQ(a, b) << "ident 0x" << std::hex << ident;
        // The stopped ident must also keep the shadow from syncing, while the running one syncs
        // without being heard.
        EXPECT_EQ(shadowed->mp2k_shadow.synced, ident == gba::test::kRunning ? 1 : 0);
    }
}

} // namespace
