// A plain guest memory for the software BIOS tests: EWRAM, IWRAM, VRAM and the
// first KiB of IO as bytes, without mirrors. Every other address is unmapped:
// reads give 0, writes are dropped, and both are counted.
#pragma once

#include "runtime/bios_hle/guest_memory.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace halvane::test {

class BiosTestMemory final : public bios_hle::GuestMemory {
public:
    struct Region {
        const char* name;
        std::uint32_t base;
        std::vector<std::uint8_t> bytes;
    };

    BiosTestMemory()
        : regions_{{"EWRAM", 0x02000000, std::vector<std::uint8_t>(0x40000)},
                   {"IWRAM", 0x03000000, std::vector<std::uint8_t>(0x8000)},
                   {"IO", 0x04000000, std::vector<std::uint8_t>(0x400)},
                   {"VRAM", 0x06000000, std::vector<std::uint8_t>(0x18000)}} {}

    std::uint64_t unmapped_reads = 0;
    std::uint64_t unmapped_writes = 0;

    // The byte at a guest address, or null when unmapped.
    std::uint8_t* byte(std::uint32_t address) {
        for (Region& r : regions_) {
            const std::uint32_t offset = address - r.base;
            if (offset < r.bytes.size())
                return &r.bytes[offset];
        }
        return nullptr;
    }

    // Places bytes at a mapped address; false when any of them falls outside.
    bool load(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::uint8_t* p = byte(address + static_cast<std::uint32_t>(i));
            if (p == nullptr)
                return false;
            *p = bytes[i];
        }
        return true;
    }

    const std::vector<Region>& regions() const { return regions_; }

    std::uint8_t read8(std::uint32_t address) override {
        return static_cast<std::uint8_t>(read(address, 1));
    }
    std::uint16_t read16(std::uint32_t address) override {
        return static_cast<std::uint16_t>(read(address, 2));
    }
    std::uint32_t read32(std::uint32_t address) override { return read(address, 4); }
    void write8(std::uint32_t address, std::uint8_t value) override { write(address, value, 1); }
    void write16(std::uint32_t address, std::uint16_t value) override { write(address, value, 2); }
    void write32(std::uint32_t address, std::uint32_t value) override { write(address, value, 4); }

private:
    // Little-endian, byte by byte, so an access that runs off a region stays in bounds.
    std::uint32_t read(std::uint32_t address, int width) {
        std::uint32_t value = 0;
        bool unmapped = false;
        for (int i = 0; i < width; ++i) {
            const std::uint8_t* p = byte(address + static_cast<std::uint32_t>(i));
            if (p == nullptr)
                unmapped = true;
            else
                value |= static_cast<std::uint32_t>(*p) << (8 * i);
        }
        unmapped_reads += unmapped ? 1 : 0;
        return value;
    }

    void write(std::uint32_t address, std::uint32_t value, int width) {
        bool unmapped = false;
        for (int i = 0; i < width; ++i) {
            std::uint8_t* p = byte(address + static_cast<std::uint32_t>(i));
            if (p == nullptr)
                unmapped = true;
            else
                *p = static_cast<std::uint8_t>(value >> (8 * i));
        }
        unmapped_writes += unmapped ? 1 : 0;
    }

    std::vector<Region> regions_;
};

// Up to `limit` differing mapped bytes as "0xADDR: expected EE, got 41" lines; "" when equal.
inline std::string memory_differences(const BiosTestMemory& expected, const BiosTestMemory& got,
                                      int limit = 16) {
    std::string out;
    int shown = 0;
    std::size_t total = 0;
    for (std::size_t r = 0; r < expected.regions().size(); ++r) {
        const auto& e = expected.regions()[r];
        const auto& g = got.regions()[r];
        for (std::size_t i = 0; i < e.bytes.size(); ++i) {
            if (e.bytes[i] == g.bytes[i])
                continue;
            ++total;
            if (shown++ < limit) {
                char line[80];
                std::snprintf(line, sizeof line, "  0x%08X (%s): expected %02X, got %02X\n",
                              static_cast<unsigned>(e.base + i), e.name, e.bytes[i], g.bytes[i]);
                out += line;
            }
        }
    }
    if (total > static_cast<std::size_t>(limit))
        out += "  ... " + std::to_string(total) + " bytes differ in all\n";
    return out;
}

} // namespace halvane::test
