// What a native BIOS call sees of the machine: R0-R3 and guest memory by address.
// The runtime backs these with g_cpu and the translated-code bus functions; tests
// back them with a plain memory. Addresses are passed on unaligned, as the call
// computed them.
#pragma once

#include <cstdint>

namespace halvane::bios_hle {

// R0-R3 on entry; the call leaves its results here and keeps the rest.
struct Registers {
    std::uint32_t r[4] = {};
};

class GuestMemory {
public:
    virtual ~GuestMemory() = default;
    virtual std::uint8_t read8(std::uint32_t address) = 0;
    virtual std::uint16_t read16(std::uint32_t address) = 0;
    virtual std::uint32_t read32(std::uint32_t address) = 0;
    virtual void write8(std::uint32_t address, std::uint8_t value) = 0;
    virtual void write16(std::uint32_t address, std::uint16_t value) = 0;
    virtual void write32(std::uint32_t address, std::uint32_t value) = 0;
};

} // namespace halvane::bios_hle
