// A real bus with a small ROM, attached to the runtime for one test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"

namespace halvane::test {

struct AttachedRomBus {
    AttachedRomBus() : rom(0x400, 0x5A), bus(std::make_unique<gba::GbaBus>()) {
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
    }
    ~AttachedRomBus() { runtime_attach_bus(nullptr); }
    AttachedRomBus(const AttachedRomBus&) = delete;
    AttachedRomBus& operator=(const AttachedRomBus&) = delete;

    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
};

} // namespace halvane::test
