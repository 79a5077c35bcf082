/*
 * Turns a tilt, set by the host or generated by the sweep, into a 16-bit word sent one bit per
 * falling clock edge. setup decides whether the sensor is on and where its first tilt comes from.
 * write_pins then latches a sample and shifts it out through `out_bit`, which read_pin reports
 * once a bit is available.
 */
#include "gba/cart/gyro.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gba {
namespace {

std::int32_t clamp_tilt(long long v) {
    return static_cast<std::int32_t>(
        std::clamp<long long>(v, GbaGyro::kMinValue, GbaGyro::kMaxValue));
}

bool is_gyro_game(const std::uint8_t* code) {
    static const char* const kCodes[] = {"RZWJ", "RZWE", "RZWP"};
    for (const char* c : kCodes)
        if (std::memcmp(code, c, 4) == 0)
            return true;
    return false;
}

} // namespace

void GbaGyro::setup(const std::uint8_t* rom, std::uint64_t size) {
    *this = GbaGyro{};
    // The game code fills bytes 0xAC to 0xAF, so the image needs at least 0xB0 bytes.
    if (rom == nullptr || size <= 0xAF || !is_gyro_game(rom + 0xAC))
        return;
    on = 1;
    const char* test = std::getenv("HALVANE_GYRO_TEST");
    if (test == nullptr || *test == '\0')
        return;
    if (std::strcmp(test, "sweep") == 0) {
        sweep = 1;
        return;
    }
    char* end = nullptr;
    // Base 0 also accepts hexadecimal and octal. Text without a number leaves the tilt at 0.
    const long long v = std::strtoll(test, &end, 0);
    if (end != test)
        value = clamp_tilt(v);
}

void GbaGyro::set_value(std::int32_t tilt) {
    value = clamp_tilt(tilt);
}

// The sweep is a triangle from -1280 to 1280 and back every 240 samples.
std::uint16_t GbaGyro::next_sample() {
    std::int32_t tilt = value;
    if (sweep) {
        std::uint32_t u = sweep_step++ % 240;
        if (u >= 120)
            u = 239 - u;
        // u = 0 gives -1280 and u = 119 gives 1280. Steps 119 and 120 both land on the peak,
        // because 239 - 120 is 119.
        tilt = static_cast<std::int32_t>(u * 2560 / 119) - 1280;
    }
    // The centre shifts the clamped range onto 12 bits: -1792 becomes 0 and 2303 becomes 4095.
    return static_cast<std::uint16_t>(tilt + kCentre);
}

void GbaGyro::write_pins(std::uint8_t pins) {
    const std::uint8_t clock = (pins >> 1) & 1;
    // Each write with pin 0 high latches afresh, whatever the clock does, and so moves a running
    // sweep on.
    if (pins & 1) {
        const std::uint16_t s = next_sample();
        out_bit = (s >> 15) & 1;
        shift = static_cast<std::uint16_t>(s << 1);
        sample_valid = 1;
    } else if (clock == 0 && prev_clock == 1) {
        out_bit = (shift >> 15) & 1;
        shift = static_cast<std::uint16_t>(shift << 1);
        sample_valid = 1;
    }
    prev_clock = clock;
}

} // namespace gba
