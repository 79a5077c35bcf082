// The cartridge real-time clock, a serial chip on GPIO pins 0 (clock), 1
// (data) and 2 (chip select). Off until the ROM is found to carry one.
#pragma once

#include <cstdint>

#include "gba/cart/gpio_device.hpp"

namespace gba {

class GbaRtc final : public GpioDevice {
public:
    bool enabled() const override { return on != 0; }
    void write_pins(std::uint8_t pins) override;
    std::int32_t read_pin(std::int32_t pin) override { return pin == 1 ? out_bit : -1; }

    std::uint8_t deterministic = 0;
    std::uint64_t det_cycles = 0;
    std::uint8_t on = 0; // the ROM carries the clock and it is running
    std::uint8_t last_sck = 0;
    std::uint8_t prev_cs = 0;
    std::uint8_t out_bit = 0;
    std::uint32_t phase = 0;
    std::uint8_t command = 0;
    std::uint8_t bit_index = 0;
    std::uint64_t byte_index = 0;
    std::uint64_t length = 0;
    std::uint8_t buffer[7] = {};
    std::uint8_t reg = 0;
    std::uint8_t msb_order = 0;
    std::uint8_t status = 0;
    std::int64_t offset = 0;
    std::uint8_t started = 0;
    std::int64_t base = 0;
    std::int64_t host_start = 0;
    std::uint8_t fixed_epoch = 0;
    std::int64_t epoch = 0;
    std::uint8_t trace = 0;
};

} // namespace gba
