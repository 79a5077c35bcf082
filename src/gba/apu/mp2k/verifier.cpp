/*
 * Judges windows of paired loudness curves and turns the results into a standing trust flag. Each
 * call to observe feeds measure one sample of four signals; measure smooths and thins them, and
 * when a window is full it yields a correlation and a level ratio, or nothing if the real signal
 * was too quiet. observe then spends the window either on calibrating the gain or on a verdict.
 * Verdicts drive the strikes and the good streak, while lose_trust raises the number of good
 * windows needed to win trust again.
 */
#include "gba/apu/mp2k/verifier.hpp"

#include <cmath>
#include <cstdio>

namespace gba {
namespace {

// Each input moves the envelope 0.75% of the way to its magnitude, which gives a time constant of
// about 133 samples, so the curve follows loudness and not single waves.
constexpr float kEnvelopeRate = 0.0075f;
constexpr double kQuietLevel = 0.002;
constexpr double kFlatness = 1e-10;
// The canonical signal may lag the shadow by up to 56 points (3,584 inputs).
constexpr std::size_t kMaxLag = 56;
constexpr std::size_t kLagStep = 2;
// 1024 - 56 = 968 points, so the compared run stays inside the window at any tried delay.
constexpr std::size_t kCompared = Mp2kShadowVerifier::kWindowPoints - kMaxLag;
constexpr float kValidSpread = 1e-12f;
constexpr std::uint32_t kMaxStrikes = 2;
constexpr std::uint32_t kMaxGoodNeeded = 16;
constexpr std::uint32_t kMaxCalibrationOffers = 5;
constexpr std::size_t kReasonSize = 160;

double mean_of(const std::vector<float>& v) {
    double sum = 0.0;
    for (float x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

float mean_of(const float* v, std::size_t n) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < n; ++k)
        sum += v[k];
    return sum / static_cast<float>(n);
}

// Pearson's r of two runs of kCompared points; false when either is flat.
bool pearson(const float* x, float mx, const float* y, float* r) {
    // The mean of y is taken afresh because its run shifts with each delay; x stays put, so the
    // caller passes its mean in.
    const float my = mean_of(y, kCompared);
    float sxy = 0.0f;
    float sxx = 0.0f;
    float syy = 0.0f;
    for (std::size_t k = 0; k < kCompared; ++k) {
        const float dx = x[k] - mx;
        const float dy = y[k] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // This must come before the division, which a flat run would turn into one by zero. Written as
    // a negation, it also rejects NaN sums.
    if (!(sxx > kValidSpread && syy > kValidSpread))
        return false;
    *r = sxy / std::sqrt(sxx * syy);
    return true;
}

bool within(float r, float lo, float hi) {
    return r >= lo && r <= hi;
}

} // namespace

Mp2kShadowVerifier::Mp2kShadowVerifier()
    : envelope{}, decimation(0), strikes(0), gain(1.0f), calibrated(0), calibration_ratios{},
      calibration_count(0), trusted(0), good_needed(1), good_streak(0), degrades(0),
      last_correlation(0.0f), last_ratio(0.0f), correlation_failed(0) {
    for (std::vector<float>& p : points)
        p.reserve(kWindowPoints);
    reason.reserve(kReasonSize);
}

// The canonical run stays at points 56 to 1023 while the shadow run starts at 56 and moves back
// two points at a time to 0, which makes 29 delays. The last one compares canonical point 56 with
// shadow point 0. Needs full windows in all four vectors.
float Mp2kShadowVerifier::best_correlation() const {
    const float* canon[2] = {points[0].data() + kMaxLag, points[1].data() + kMaxLag};
    const float canon_mean[2] = {mean_of(canon[0], kCompared), mean_of(canon[1], kCompared)};
    bool any = false;
    float best = 0.0f;
    for (std::size_t k = 0; k <= kMaxLag / kLagStep; ++k) {
        const std::size_t s = kMaxLag - k * kLagStep;
        float sum = 0.0f;
        int valid = 0;
        for (int pair = 0; pair < 2; ++pair) {
            float r = 0.0f;
            if (pearson(canon[pair], canon_mean[pair], points[2 + pair].data() + s, &r)) {
                sum += r;
                ++valid;
            }
        }
        // A side that is flat is left out of the average, so sound on one side only can still
        // score 1. If both sides are flat the delay does not count.
        if (valid == 0)
            continue;
        const float value = sum / static_cast<float>(valid);
        if (!any || value > best)
            best = value;
        any = true;
    }
    return any ? best : 0.0f;
}

Mp2kWindowMeasure Mp2kShadowVerifier::measure(float canon_a, float canon_b, float shadow_a,
                                              float shadow_b) {
    const float in[4] = {canon_a, canon_b, shadow_a, shadow_b};
    // The envelopes run on across windows; only the thinned points are dropped at a window's end.
    for (int k = 0; k < 4; ++k)
        envelope[k] += (std::fabs(in[k]) - envelope[k]) * kEnvelopeRate;
    if (++decimation < kDecimation)
        return {false, 0.0f, 0.0f};
    decimation = 0;
    for (int k = 0; k < 4; ++k)
        points[k].push_back(envelope[k]);
    if (points[0].size() < kWindowPoints)
        return {false, 0.0f, 0.0f};

    Mp2kWindowMeasure m{false, 0.0f, 0.0f};
    const double ma = mean_of(points[0]);
    const double mb = mean_of(points[1]);
    const double sa = mean_of(points[2]);
    const double sb = mean_of(points[3]);
    const double level = (ma + mb) / 2.0;
    // A quiet window leaves m.done false but still falls through to the clearing below, so it
    // costs no strike and the next window starts empty. The check also keeps the ratio from
    // dividing by a level near zero.
    if (level >= kQuietLevel) {
        double spread = 0.0;
        for (std::size_t k = 0; k < kWindowPoints; ++k) {
            const double da = points[0][k] - ma;
            const double db = points[1][k] - mb;
            spread += da * da + db * db;
        }
        m.done = true;
        // A steady real signal has no shape to correlate, so it counts as 1 and the level ratio
        // alone decides.
        m.correlation = spread / kWindowPoints <= kFlatness ? 1.0f : best_correlation();
        m.ratio = static_cast<float>(((sa + sb) / 2.0) / level);
    }
    for (std::vector<float>& p : points)
        p.clear();
    return m;
}

void Mp2kShadowVerifier::lose_trust() {
    // Successive losses raise the good windows needed from 1 to 2, 4, 8 and then 16, where it
    // stays. Nothing in this class lowers it again.
    good_needed = good_needed * 2 > kMaxGoodNeeded ? kMaxGoodNeeded : good_needed * 2;
    trusted = 0;
    strikes = 0;
    good_streak = 0;
    ++degrades;
}

void Mp2kShadowVerifier::degrade(const char* why) {
    lose_trust();
    reason = why;
}

std::uint8_t Mp2kShadowVerifier::observe(float canon_a, float canon_b, float shadow_a,
                                         float shadow_b) {
    const Mp2kWindowMeasure m = measure(canon_a, canon_b, shadow_a, shadow_b);
    if (!m.done)
        return kNoVerdict;
    const float c = m.correlation;
    const float r = m.ratio;
    last_correlation = c;
    last_ratio = r;

    bool good = false;
    bool calibrate = false;
    bool mark = false;
    // The count is tested before it is raised, so up to six windows can be spent on calibration.
    // After that, ratios are judged with the gain as it stands.
    const bool may_calibrate = calibration_count <= kMaxCalibrationOffers;
    // Once calibrated, or when the curves match too poorly to calibrate from, a window needs both
    // a plausible level and a correlation of at least 0.5. The branches below have c >= 0.7, so
    // they look at the ratio alone.
    if (calibrated || c < 0.7f) {
        good = within(r, 0.55f, 1.6f) && c >= 0.5f;
        mark = !good && within(r, 0.55f, 1.6f);
    } else if (r < 0.2f) {
        good = false;
    } else if (r < 0.85f) {
        calibrate = may_calibrate;
        good = !calibrate && r >= 0.55f;
    } else if (r <= 1.15f) {
        good = true;
    } else if (r <= 5.0f) {
        calibrate = may_calibrate;
        good = !calibrate && r <= 1.6f;
    }

    if (calibrate) {
        // Keeps the latest three ratios, so from the third offer on each new one is tested with
        // the two before it.
        calibration_ratios[calibration_count % 3] = r;
        ++calibration_count;
        if (calibration_count >= 3) {
            const float mean =
                (calibration_ratios[0] + calibration_ratios[1] + calibration_ratios[2]) / 3.0f;
            bool steady = true;
            for (float x : calibration_ratios)
                steady = steady && std::fabs(x / mean - 1.0f) < 0.1f;
            if (steady) {
                // Three ratios near 0.5 turn a gain of 1 into 2. The clamp holds the gain between
                // 0.25 and 4.
                float g = gain / mean;
                gain = g < 0.25f ? 0.25f : (g > 4.0f ? 4.0f : g);
                calibrated = 1;
                strikes = 0;
            }
        }
        // A calibrating window leaves the good streak as it was, whether or not the gain changed.
        return kNoVerdict;
    }
    if (good) {
        if (!trusted) {
            if (++good_streak >= good_needed) {
                trusted = 1;
                strikes = 0;
            }
        } else if (strikes > 0) {
            // While trusted, a good window takes back one strike instead of clearing them all, so
            // alternating good and bad windows do not add up to a loss.
            --strikes;
        }
        correlation_failed = 0;
        return kGood;
    }
    if (!trusted) {
        good_streak = 0;
    } else if (++strikes > kMaxStrikes) {
        char text[kReasonSize];
        std::snprintf(text, sizeof text,
                      "shadow/canon correlation %.2f, level ratio %.2f (driver variant or "
                      "unsupported feature)",
                      static_cast<double>(c), static_cast<double>(r));
        lose_trust();
        reason.assign(text);
    }
    // Set only when the level was plausible but the correlation was too low; a bad level leaves it
    // 0.
    correlation_failed = mark ? 1 : 0;
    return kBad;
}

} // namespace gba
