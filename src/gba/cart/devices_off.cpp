// Pin protocols of the cartridge devices. Each device is off at power-on and
// the port never hands pins to a device that is off; the protocols arrive
// with the detection that can turn a device on.
#include "gba/cart/gyro.hpp"
#include "gba/cart/rtc.hpp"
#include "gba/cart/solar_sensor.hpp"

namespace gba {

void GbaRtc::write_pins(std::uint8_t) {}
void GbaGyro::write_pins(std::uint8_t) {}
void GbaSolarSensor::write_pins(std::uint8_t) {}

} // namespace gba
