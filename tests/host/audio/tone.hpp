// Test tones and what the audio suites measure of them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvane::test {

// A sine of `hz` sampled at `rate`, continuing from frame `first`.
inline std::vector<std::int16_t> sine(double hz, double rate, std::uint64_t first,
                                      std::size_t count, double amplitude = 20000.0) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(
            std::lrint(amplitude * std::sin(2.0 * M_PI * hz * double(first + i) / rate)));
    return out;
}

struct ToneMeasure {
    double hz = 0.0;
    double amplitude = 0.0; // peak, from the RMS
};

// Frequency from the upward zero crossings (interpolated) over [begin, end),
// amplitude from the RMS between the first and last crossing.
template <class T>
ToneMeasure measure_tone(const std::vector<T>& v, std::size_t begin, std::size_t end, double rate) {
    ToneMeasure m;
    double first = -1.0, last = -1.0;
    std::size_t crossings = 0, first_i = 0, last_i = 0;
    for (std::size_t i = begin + 1; i < end && i < v.size(); ++i) {
        const double a = double(v[i - 1]), b = double(v[i]);
        if (a < 0.0 && b >= 0.0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0.0) {
                first = at;
                first_i = i;
            }
            last = at;
            last_i = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return m;
    m.hz = double(crossings - 1) * rate / (last - first);
    double sum = 0.0;
    for (std::size_t i = first_i; i < last_i; ++i)
        sum += double(v[i]) * double(v[i]);
    m.amplitude = std::sqrt(sum / double(last_i - first_i)) * std::sqrt(2.0);
    return m;
}

} // namespace halvane::test
