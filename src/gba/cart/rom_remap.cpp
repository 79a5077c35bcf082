#include "gba/cart/rom_remap.hpp"

namespace gba {

// Only an image configured as oversized enables the unit; until then (and at
// power-on) it is disabled and its register block is ordinary cartridge space.
void RomRemapDevice::write16(std::uint32_t address, std::uint16_t /*value*/) {
    if (!enabled || !is_register(address))
        return;
}

void RomRemapDevice::write32(std::uint32_t address, std::uint32_t /*value*/) {
    if (!enabled || !is_register(address))
        return;
}

} // namespace gba
