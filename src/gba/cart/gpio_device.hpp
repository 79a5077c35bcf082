// A device behind the cartridge's 4-pin GPIO port. The port ignores a device
// that is not enabled.
#pragma once

#include <cstdint>

namespace gba {

class GpioDevice {
public:
    virtual ~GpioDevice() = default;
    virtual bool enabled() const = 0;
    // The four data bits the GBA has just written.
    virtual void write_pins(std::uint8_t pins) = 0;
    // The level (0 or 1) the device drives on `pin`, or -1 when it does not drive it.
    virtual std::int32_t read_pin(std::int32_t pin) = 0;
};

} // namespace gba
