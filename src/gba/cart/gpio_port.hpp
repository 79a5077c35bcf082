// The cartridge GPIO port at ROM offsets 0xC4 (data), 0xC6 (direction) and
// 0xC8 (control), with up to four attached devices. The bus routes accesses
// there to the port while an attached device is enabled.
#pragma once

#include <cstdint>

#include "gba/cart/gpio_device.hpp"

namespace gba {

class GpioPort {
public:
    static constexpr std::int32_t kMaxDevices = 4;

    // Appends a device; null, an attached one or a fifth are ignored.
    void attach(GpioDevice* device);
    bool any_enabled() const;
    // 0 unless `readable`.
    std::uint16_t read(std::uint32_t offset) const;
    void write(std::uint32_t offset, std::uint16_t value);
    // What a read of 0xC4 shows: output pins from `data`, input pins from `inputs`.
    std::uint16_t merge_pins() const;
    // Input pins take the level of the first enabled device that drives them.
    void update_inputs();

    std::uint8_t data = 0;
    std::uint8_t inputs = 0;
    std::uint8_t direction = 0; // 1 = the pin is a GBA output
    std::uint8_t readable = 0;
    GpioDevice* devices[kMaxDevices] = {};
    std::int32_t device_count = 0;
};

} // namespace gba
