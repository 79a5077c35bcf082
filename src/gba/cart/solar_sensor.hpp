// The cartridge solar sensor: pin 0 clock, pin 1 reset, pin 2 chip select
// (active low), pin 3 the flag that rises once the count reaches the light
// threshold, so the brighter the light the fewer clocks the game counts. Off
// unless the run asks for it; the run driver installs the level source.
// TOVISH_SOLAR_OFF keeps it off, TOVISH_SOLAR_FIXED pins the level.
#pragma once

#include <cstdint>

#include "gba/cart/gpio_device.hpp"

namespace gba {

class GbaSolarSensor final : public GpioDevice {
public:
    using LevelSource = std::uint8_t (*)();

    void setup(bool enable);
    // NOT of the light level: the count at which the flag rises.
    std::uint8_t inverted_level() const;

    bool enabled() const override { return on != 0; }
    void write_pins(std::uint8_t pins) override;
    std::int32_t read_pin(std::int32_t pin) override {
        if (pin != 3 || !selected)
            return -1;
        return counter >= threshold ? 1 : 0;
    }

    std::uint8_t on = 0;
    LevelSource level_source = nullptr;
    std::uint16_t counter = 0; // 12 bits
    std::uint8_t threshold = 0;
    std::uint8_t clock_was_low = 0;
    std::uint8_t selected = 0;
    std::uint8_t fixed = 0;
    std::uint8_t fixed_level = 0;
};

} // namespace gba
