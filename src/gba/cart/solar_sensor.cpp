/*
 * Counts clock pulses from the guest against a threshold fixed when the guest raises reset. setup
 * clears the state and reads the environment; write_pins then updates the count and threshold that
 * read_pin compares.
 */
#include "gba/cart/solar_sensor.hpp"

#include <cstdio>
#include <cstdlib>

namespace gba {

void GbaSolarSensor::setup(bool enable) {
    on = enable && std::getenv("TOVISH_SOLAR_OFF") == nullptr;
    counter = 0;
    threshold = 0xFF;
    clock_was_low = 0;
    selected = 0;
    fixed = 0;
    fixed_level = 0;
    if (const char* text = std::getenv("TOVISH_SOLAR_FIXED")) {
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 0);
        // Text without a leading number, or a value outside 0 to 255, leaves the level unpinned.
        if (end != text && v >= 0 && v <= 255) {
            fixed = 1;
            fixed_level = static_cast<std::uint8_t>(v);
        }
    }
    if (on)
        std::printf("solar_sensor=ENABLED%s\n", fixed ? " (TOVISH_SOLAR_FIXED pinned)" : "");
}

std::uint8_t GbaSolarSensor::inverted_level() const {
    std::uint8_t level = 0;
    if (fixed)
        level = fixed_level;
    else if (level_source != nullptr)
        level = level_source();
    return static_cast<std::uint8_t>(~level);
}

void GbaSolarSensor::write_pins(std::uint8_t pins) {
    selected = (pins & 4) == 0;
    if (!selected)
        return;
    if (pins & 2) {
        clock_was_low = 1;
        counter = 0;
        threshold = inverted_level();
    }
    // Counts rising edges only. Reset arms the edge, so one write with both clock and reset high
    // already leaves the count at 1.
    if ((pins & 1) && clock_was_low)
        counter = (counter + 1) & 0xFFF;
    clock_was_low = (pins & 1) == 0;
}

} // namespace gba
