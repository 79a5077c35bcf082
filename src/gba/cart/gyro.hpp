// The cartridge gyro sensor: pin 0 latches a sample, pin 1 clocks it out, pin
// 2 carries the bits to the GBA, most significant first. Off unless the game
// is one that has it. The host frame service feeds the tilt through
// `set_value`; HALVANE_GYRO_TEST gives a fixed tilt or a test sweep.
#pragma once

#include <cstdint>

#include "gba/cart/gpio_device.hpp"

namespace gba {

class GbaGyro final : public GpioDevice {
public:
    static constexpr std::int32_t kMinValue = -1792;
    static constexpr std::int32_t kMaxValue = 2303;
    static constexpr std::int32_t kCentre = 0x700;

    // Clears everything; enables the sensor for the gyro games' codes.
    void setup(const std::uint8_t* rom, std::uint64_t size);
    void set_value(std::int32_t tilt);
    // The 12-bit sample the next latch takes (advances the sweep).
    std::uint16_t next_sample();

    bool enabled() const override { return on != 0; }
    void write_pins(std::uint8_t pins) override;
    std::int32_t read_pin(std::int32_t pin) override {
        return pin == 2 && sample_valid ? out_bit : -1;
    }

    std::uint8_t on = 0;
    std::uint8_t prev_clock = 0;
    std::uint8_t sample_valid = 0;
    std::uint8_t out_bit = 0;
    std::uint8_t sweep = 0;
    std::int32_t value = 0; // tilt, -1792..2303
    std::uint16_t shift = 0;
    std::uint32_t sweep_step = 0;
};

} // namespace gba
