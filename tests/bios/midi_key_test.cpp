// MidiKey2Freq over whole ranges of keys, fine adjustments and sample rates:
// our BIOS computes the software BIOS's single-precision formula step by step
// with the power of two correctly rounded. The software BIOS takes the power
// from the host's exp2f, which misrounds a few arguments by one unit; only
// there may the two differ, and then our BIOS keeps the correctly rounded one.
#include "bios/bios_runner.hpp"
#include "runtime/bios_hle/bios_hle.hpp"
#include "support/bios_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using halvane::test::BiosCaller;

constexpr std::uint32_t kWave = 0x02000000; // the sample header; its rate at +4

// Serves the sample header's rate word; everything else reads 0.
class RateMemory : public halvane::bios_hle::GuestMemory {
public:
    explicit RateMemory(std::uint32_t rate) : rate_(rate) {}
    std::uint8_t read8(std::uint32_t) override { return 0; }
    std::uint16_t read16(std::uint32_t) override { return 0; }
    std::uint32_t read32(std::uint32_t address) override {
        return address == kWave + 4 ? rate_ : 0;
    }
    void write8(std::uint32_t, std::uint8_t) override { ++writes; }
    void write16(std::uint32_t, std::uint16_t) override { ++writes; }
    void write32(std::uint32_t, std::uint32_t) override { ++writes; }
    int writes = 0;

private:
    std::uint32_t rate_;
};

// The exponent as the software BIOS forms it.
float exponent_of(std::uint32_t key, std::uint32_t fine) {
    const float k = static_cast<float>(key);
    const float fraction = static_cast<float>(fine) / 256.0f;
    return (180.0f - k - fraction) / 12.0f;
}

float correctly_rounded_exp2(float x) {
    return static_cast<float>(std::exp2(static_cast<long double>(x)));
}

// The formula with a given power, stored as the software BIOS stores it.
std::uint32_t with_power(std::uint32_t rate, float power) {
    const double value = static_cast<double>(static_cast<float>(rate) / power);
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

class MidiKeyToFreq : public testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        std::string error;
        ASSERT_TRUE(runner_.load(&error)) << error;
    }

    // Compares one input; false once a failure is reported.
    bool check(std::uint32_t rate, std::uint32_t key, std::uint32_t fine, bool thumb) {
        const BiosCaller caller{thumb ? "thumb" : "arm", thumb, armv4t::kModeSystem, 0};
        runner_.machine().bus().write32(kWave + 4, rate);
        std::array<std::uint32_t, 4> ours = {kWave, key, fine, 0x33333333};
        const std::string failure = runner_.call(0x1F, caller, ours);
        EXPECT_EQ(failure, "") << "rate " << hex(rate) << " key " << key << " fine " << fine;
        if (!failure.empty())
            return false;

        RateMemory memory(rate);
        halvane::bios_hle::Registers soft;
        soft.r[0] = kWave;
        soft.r[1] = key;
        soft.r[2] = fine;
        soft.r[3] = 0x33333333;
        std::uint64_t cycles = 0;
        EXPECT_TRUE(halvane::bios_hle::run_call(0x1F, soft, memory, cycles));

        const float e = exponent_of(key, fine);
        const bool host_misrounds = std::exp2(e) != correctly_rounded_exp2(e);
        const std::uint32_t want =
            host_misrounds ? with_power(rate, correctly_rounded_exp2(e)) : soft.r[0];
        if (host_misrounds && want != soft.r[0])
            ++differences_;
        const bool same =
            ours[0] == want && ours[1] == key && ours[2] == fine && ours[3] == 0x33333333u;
        EXPECT_TRUE(same) << caller.name << " rate " << hex(rate) << " key " << key << " fine "
                          << fine << ": expected R0-R3 " << hex(want) << " " << hex(key) << " "
                          << hex(fine) << " 0x33333333 (software BIOS R0 " << hex(soft.r[0])
                          << "), got " << hex(ours[0]) << " " << hex(ours[1]) << " " << hex(ours[2])
                          << " " << hex(ours[3]);
        return same;
    }

    halvane::test::OwnBiosRunner runner_;
    int differences_ = 0;
};

// The keys and fine steps songs play, at typical and extreme sample rates.
TEST_F(MidiKeyToFreq, KeysAndFineSteps) {
    struct Sweep {
        std::uint32_t rate;
        std::uint32_t fine_step;
    };
    const Sweep sweeps[] = {{13379u << 10, 3}, {0xFFFFFFFFu, 15}, {0x10000000u, 16}};
    int failures = 0;
    for (const Sweep& s : sweeps)
        for (std::uint32_t key = 0; key < 256 && failures < 10; ++key)
            for (std::uint32_t fine = key % s.fine_step; fine < 256 && failures < 10;
                 fine += s.fine_step)
                failures += !check(s.rate, key, fine, (key + fine) % 2 != 0);
    std::printf("inputs where the host's exp2f misrounds and the software BIOS differs: %d\n",
                differences_);
}

// Out of the musical range: powers that go denormal or vanish, huge fine
// adjustments, quotients past 2^32 and 2^63, zero and tiny rates.
TEST_F(MidiKeyToFreq, ArbitraryWords) {
    std::mt19937 rng(0x1F1F);
    int failures = 0;
    for (int i = 0; i < 6000 && failures < 10; ++i) {
        const std::uint32_t pick = rng();
        std::uint32_t key = rng() % 2300;
        std::uint32_t fine = pick % 3 == 0 ? rng() : rng() % 0x10000;
        std::uint32_t rate = pick % 5 == 0 ? rng() % 64 : rng();
        if (pick % 7 == 0)
            key = rng();
        failures += !check(rate, key, fine, i % 2 != 0);
    }
    for (std::uint32_t key : {1979u, 1980u, 1981u, 1990u, 1991u, 1992u, 1993u})
        for (std::uint32_t fine : {0u, 1u, 128u, 255u})
            check(0xFFFFFFFFu, key, fine, false);
}

} // namespace
