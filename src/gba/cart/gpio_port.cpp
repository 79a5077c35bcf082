/*
 * Connects register accesses to the attached devices and keeps the levels they drive. A data write
 * goes to the enabled devices first, then their answers are sampled into `inputs`; a direction
 * change samples again. Reads use that stored sample and do not query a device.
 */
#include "gba/cart/gpio_port.hpp"

namespace gba {

// Attachment order is priority: update_inputs takes the first driver. The port stores the bare
// pointer and does not delete it, so the device must outlive its use here.
void GpioPort::attach(GpioDevice* device) {
    if (device == nullptr || device_count >= kMaxDevices)
        return;
    for (std::int32_t i = 0; i < device_count; ++i)
        if (devices[i] == device)
            return;
    devices[device_count++] = device;
}

bool GpioPort::any_enabled() const {
    for (std::int32_t i = 0; i < device_count; ++i)
        if (devices[i]->enabled())
            return true;
    return false;
}

// With data 0xF, direction 0x3 and inputs 0x4, the result is 0x3 | 0x4 = 0x7.
std::uint16_t GpioPort::merge_pins() const {
    return static_cast<std::uint16_t>(((data & direction) | (inputs & ~direction)) & 0xF);
}

std::uint16_t GpioPort::read(std::uint32_t offset) const {
    if (!readable)
        return 0;
    switch (offset) {
    case 0xC4:
        return merge_pins();
    case 0xC6:
        return direction;
    case 0xC8:
        return 1;
    default:
        return 0;
    }
}

void GpioPort::write(std::uint32_t offset, std::uint16_t value) {
    switch (offset) {
    case 0xC4:
        data = value & 0xF;
        for (std::int32_t i = 0; i < device_count; ++i)
            if (devices[i]->enabled())
                devices[i]->write_pins(data);
        // Must follow write_pins, since a device may change its output in response to the write.
        update_inputs();
        break;
    case 0xC6:
        direction = value & 0xF;
        update_inputs();
        break;
    case 0xC8:
        readable = value & 1;
        break;
    default:
        break;
    }
}

void GpioPort::update_inputs() {
    // Output pins and input pins that no enabled device drives stay 0.
    std::uint8_t levels = 0;
    for (std::int32_t pin = 0; pin < 4; ++pin) {
        if (direction & (1u << pin))
            continue;
        for (std::int32_t i = 0; i < device_count; ++i) {
            if (!devices[i]->enabled())
                continue;
            const std::int32_t level = devices[i]->read_pin(pin);
            if (level >= 0) {
                levels |= static_cast<std::uint8_t>((level & 1) << pin);
                break;
            }
        }
    }
    inputs = levels;
}

} // namespace gba
