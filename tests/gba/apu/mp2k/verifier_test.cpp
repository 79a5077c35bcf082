// The verifier fed directly with whole windows of loudness patterns: the
// canonical signal is +-amp(t) on FIFO A, the shadow a scaled or altered copy.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/apu/mp2k/verifier.hpp"

namespace {

using gba::Mp2kShadowVerifier;

// Feeds the verifier whole windows of artificial sound and checks the verdict that comes with each
// window's last sample: 0 for no judgement, 1 for good and 2 for bad. Trust, strikes, calibration
// and the number of good windows needed carry over between windows, so the order of calls on one
// verifier matters. The window helper must always run to the end, or the next window would start
// out of step.
constexpr std::uint32_t kWindow = 65536;

// Loudness 0.1 or 0.3, switching every 8,192 samples.
float pattern(std::uint32_t t) {
    // A window holds eight such stretches, four quiet and four loud, so its mean loudness is 0.2.
    return (t / 8192) % 2 ? 0.3f : 0.1f;
}
// Flipping the sign on each sample keeps the signal centred on 0 while its size follows the
// pattern exactly.
float sign(std::uint32_t t) {
    return t % 2 ? 1.0f : -1.0f;
}

// Feeds one window: canonical A = +-canon(t), shadow A = +-shadow(t), B silent.
std::uint8_t window(Mp2kShadowVerifier& v, const std::function<float(std::uint32_t)>& canon,
                    const std::function<float(std::uint32_t)>& shadow) {
    std::uint8_t verdict = 0;
    for (std::uint32_t t = 0; t < kWindow; ++t) {
        const std::uint8_t got = v.observe(sign(t) * canon(t), 0.0f, sign(t) * shadow(t), 0.0f);
        if (t + 1 < kWindow) {
            EXPECT_EQ(got, 0) << "a verdict before the window ended, at " << t;
        }
        verdict = got;
    }
    return verdict;
}

std::uint8_t good(Mp2kShadowVerifier& v) {
    return window(v, pattern, pattern);
}
// A silent shadow against an audible signal gives correlation 0 and ratio 0, the numbers in the
// message checked further down.
std::uint8_t bad(Mp2kShadowVerifier& v) {
    return window(v, pattern, [](std::uint32_t) { return 0.0f; });
}

// A silent canonical signal gives no verdict even when the shadow is loud. The last window shows
// that 0.001 still counts as silence, and that such a window neither costs trust nor adds a
// strike.
TEST(Mp2kShadowVerifier, SilenceNeverJudges) {
    Mp2kShadowVerifier v;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(window(
                      v, [](std::uint32_t) { return 0.0f; }, pattern),
                  0)
            << "window " << k;
    EXPECT_EQ(v.trusted, 0);
    ASSERT_EQ(good(v), 1);
    ASSERT_EQ(v.trusted, 1);
    EXPECT_EQ(window(
                  v, [](std::uint32_t) { return 0.001f; }, [](std::uint32_t) { return 0.0f; }),
              0);
    EXPECT_EQ(v.trusted, 1);
    EXPECT_EQ(v.strikes, 0u);
}

// A constant loudness has no variation to correlate with, and the result is then 1, not a failure.
TEST(Mp2kShadowVerifier, FlatCanonicalCorrelatesFully) {
    Mp2kShadowVerifier v;
    const auto flat = [](std::uint32_t) { return 0.2f; };
    window(v, flat, pattern); // the envelopes rise from 0 in the first
    EXPECT_EQ(window(v, flat, pattern), 1);
    EXPECT_FLOAT_EQ(v.last_correlation, 1.0f);
}

// Three windows with a steady ratio of 2 set the gain to 1 / 2. The test passes its shadow in
// without applying that gain, so the same loud signal is bad afterwards and one at equal level is
// good.
TEST(Mp2kShadowVerifier, TwiceAsLoudCalibratesTheGain) {
    Mp2kShadowVerifier v;
    const auto loud = [](std::uint32_t t) { return 2.0f * pattern(t); };
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(window(v, pattern, loud), 0) << "calibration window " << k;
        EXPECT_NEAR(v.last_ratio, 2.0f, 0.01f);
        EXPECT_GT(v.last_correlation, 0.99f);
        EXPECT_EQ(v.calibrated, k == 2 ? 1 : 0) << k;
    }
    EXPECT_NEAR(v.gain, 0.5f, 0.005f);
    EXPECT_EQ(v.calibration_count, 3u);
    // Now the calibrated limits: 2.0 is too loud.
    EXPECT_EQ(window(v, pattern, loud), 2);
    EXPECT_EQ(window(v, pattern, pattern), 1);
    EXPECT_EQ(v.trusted, 1);
}

TEST(Mp2kShadowVerifier, ThirdNetStrikeLosesTrust) {
    Mp2kShadowVerifier v;
    ASSERT_EQ(good(v), 1);
    ASSERT_EQ(v.trusted, 1);
    // A bad window adds a strike and a good one removes one, so the count runs 1, 2, 1, 2. The
    // next bad window makes it 3, which ends trust and sets the count back to 0.
    const std::uint8_t seq[] = {2, 2, 1, 2};
    for (std::uint8_t want : seq) {
        EXPECT_EQ(want == 1 ? good(v) : bad(v), want);
        EXPECT_EQ(v.trusted, 1) << "strikes " << v.strikes;
        EXPECT_TRUE(v.reason.empty());
    }
    EXPECT_EQ(v.strikes, 2u);
    EXPECT_EQ(bad(v), 2);
    EXPECT_EQ(v.trusted, 0);
    EXPECT_EQ(v.strikes, 0u);
    EXPECT_EQ(v.degrades, 1u);
    EXPECT_EQ(v.reason, "shadow/canon correlation 0.00, level ratio 0.00 (driver variant or "
                        "unsupported feature)");
}

// The number needed goes 1, 2, 4, 8 with each loss. Two more calls of degrade end at 16, not at
// the 32 that doubling twice would give.
TEST(Mp2kShadowVerifier, EachLossDoublesTheGoodWindowsNeeded) {
    Mp2kShadowVerifier v;
    ASSERT_EQ(good(v), 1);
    for (int k = 0; k < 3; ++k)
        bad(v);
    ASSERT_EQ(v.trusted, 0);
    EXPECT_EQ(v.good_needed, 2u);
    good(v);
    EXPECT_EQ(v.trusted, 0);
    good(v);
    EXPECT_EQ(v.trusted, 1);
    for (int k = 0; k < 3; ++k)
        bad(v);
    EXPECT_EQ(v.good_needed, 4u);
    for (int k = 0; k < 3; ++k) {
        good(v);
        EXPECT_EQ(v.trusted, 0) << "after " << k + 1 << " good windows";
    }
    good(v);
    EXPECT_EQ(v.trusted, 1);
    v.degrade("told to");
    EXPECT_EQ(v.trusted, 0);
    EXPECT_EQ(v.good_needed, 8u);
    EXPECT_EQ(v.degrades, 3u);
    EXPECT_EQ(v.reason, "told to");
    v.degrade("again");
    v.degrade("and again");
    EXPECT_EQ(v.good_needed, 16u);
}

// The shadow follows the canonical loudness only a little (r about 0.25) and
// otherwise a pattern of its own with the same mean.
TEST(Mp2kShadowVerifier, WeakCorrelationIsMarkedOnlyAtAFairLevel) {
    // The seed is fixed and this generator's output is set by the standard, so the pattern is the
    // same in each run.
    std::mt19937 rng(7);
    std::vector<float> own(kWindow / 256);
    for (float& x : own)
        x = rng() % 2 ? 1.0f : -1.0f;
    const auto weak = [&](std::uint32_t t) {
        const float s1 = pattern(t) > 0.2f ? 1.0f : -1.0f;
        // The squares of 0.25 and 0.968 add up to about 1, so the spread matches that of pattern
        // while only a quarter of it follows the signal.
        return 0.2f + 0.1f * (0.25f * s1 + 0.968f * own[t / 256]);
    };
    struct Case {
        float scale;
        std::uint8_t mark;
    };
    // Both windows are bad, but at three times the level the mark stays 0.
    for (const Case c : {Case{1.0f, 1}, Case{3.0f, 0}}) {
        Mp2kShadowVerifier v;
        EXPECT_EQ(window(v, pattern, [&](std::uint32_t t) { return c.scale * weak(t); }), 2);
        EXPECT_LT(v.last_correlation, 0.5f);
        EXPECT_GT(v.last_correlation, 0.1f);
        EXPECT_NEAR(v.last_ratio, c.scale, 0.1f * c.scale);
        EXPECT_EQ(v.correlation_failed, c.mark) << "ratio " << v.last_ratio;
    }
}

TEST(Mp2kShadowVerifier, LateShadowStillCorrelates) {
    // The canonical signal lags by 2,000 samples: within the delays searched.
    Mp2kShadowVerifier v;
    // Adding a whole window keeps the unsigned subtraction from going below 0. It does not alter
    // the phase, since the pattern repeats every 16,384 samples.
    const auto late = [](std::uint32_t t) { return pattern(t + kWindow - 2000); };
    window(v, late, pattern); // the first window starts the envelopes
    EXPECT_EQ(window(v, late, pattern), 1);
    EXPECT_GT(v.last_correlation, 0.9f);
}

} // namespace
