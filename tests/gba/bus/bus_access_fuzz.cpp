// Guest code decides every address, width and value the bus sees: any
// sequence of accesses, with any exec context and device flags, must stay
// inside the bus's memories and the images it points at.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/bus/bus.hpp"

namespace {

struct Access {
    std::uint8_t op;    // bits 0-1 width, bit 2 write, bit 3 set the exec context first
    std::uint8_t flags; // device switches flipped before the access
    std::uint32_t address;
    std::uint32_t value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> rom(0x2400, 0x5A);
    static gba::BiosImage bios{};
    auto bus = std::make_unique<gba::GbaBus>();
    bus->bios = &bios;
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->rom_remap.rom_size = rom.size();
    while (size >= sizeof(Access)) {
        Access a;
        std::memcpy(&a, data, sizeof a);
        data += sizeof a;
        size -= sizeof a;
        bus->rom_remap.enabled = a.flags & 1;
        bus->save.eeprom_enabled = (a.flags >> 1) & 1;
        bus->gpio.readable = (a.flags >> 2) & 1;
        bus->rom_remap.block_map[(a.flags >> 4) & 15] = a.value; // remap anywhere
        if (a.op & 8)
            bus->set_exec_context(a.value, a.op & 16);
        const unsigned width = a.op & 3;
        if (a.op & 4) {
            if (width == 0)
                bus->write8(a.address, static_cast<std::uint8_t>(a.value));
            else if (width == 1)
                bus->write16(a.address, static_cast<std::uint16_t>(a.value));
            else
                bus->write32(a.address, a.value);
        } else {
            if (width == 0)
                bus->read8(a.address);
            else if (width == 1)
                bus->read16(a.address);
            else
                bus->read32(a.address);
        }
        bus->latch_bios_prefetch(a.value, a.op & 32);
        bus->prefetch_adjust(a.value & 0xFF, a.address, a.op & 64);
    }
    return 0;
}
