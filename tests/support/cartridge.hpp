// The cartridge around a test program's ROM as the run driver sets it up:
// the save chip the ROM's signature names (at its usual size) and the clock
// on the GPIO pins when the ROM carries its signature. Shared by the
// in-process machines so every engine sees the same chips.
#pragma once

#include <cstdint>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/save_type.hpp"

namespace halvane::test {

// Configures bus.save and bus.rtc from the ROM already attached to `bus`;
// answers the save type found.
gba::SaveType setup_cartridge(gba::GbaBus& bus);
// Loads a battery image into the enabled chip; false when none is enabled or
// the image does not fit.
bool load_save_image(gba::GbaBus& bus, const std::vector<std::uint8_t>& image);
// The enabled chip's contents (empty when there is none).
std::vector<std::uint8_t> export_save_image(const gba::GbaBus& bus);

} // namespace halvane::test
