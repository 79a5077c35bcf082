// Decides whether the shadow mixer may stand in for the real direct sound.
// It follows the loudness of the two real FIFO signals and of the shadow's
// imitation of the driver buffer, and once per window of 65,536 samples
// compares the curves (best correlation over a range of delays) and their
// level ratio. Good windows earn trust, bad ones while trusted cost it; the
// shadow's gain is calibrated once from a steady level ratio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gba {

struct Mp2kWindowMeasure {
    bool done;
    float correlation;
    float ratio;
};

class Mp2kShadowVerifier {
public:
    static constexpr std::uint32_t kDecimation = 64;
    static constexpr std::size_t kWindowPoints = 1024;

    enum Verdict : std::uint8_t { kNoVerdict = 0, kGood = 1, kBad = 2 };

    Mp2kShadowVerifier();

    // Canonical values are FIFO slot samples / 128; shadow values the
    // mixer's clamped imitation of the driver buffer.
    std::uint8_t observe(float canon_a, float canon_b, float shadow_a, float shadow_b);
    Mp2kWindowMeasure measure(float canon_a, float canon_b, float shadow_a, float shadow_b);
    // Withdraws trust as a third strike would.
    void degrade(const char* why);

    float envelope[4]; // canonical A, B, shadow A, B
    std::vector<float> points[4];
    std::uint32_t decimation;
    std::uint32_t strikes;
    float gain;
    std::uint8_t calibrated;
    float calibration_ratios[3];
    std::uint32_t calibration_count;
    std::uint8_t trusted;
    std::uint32_t good_needed;
    std::uint32_t good_streak;
    std::uint64_t degrades;
    std::string reason;
    float last_correlation;
    float last_ratio;
    std::uint8_t correlation_failed;

private:
    float best_correlation() const;
    void lose_trust();
};

} // namespace gba
