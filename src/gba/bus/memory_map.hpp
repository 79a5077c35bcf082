// The GBA address map: which region an address falls in and its offset there.
#pragma once

#include <cstdint>

#include "gba/io/registers.hpp"

namespace gba {

// The values index the name table in memory_map.cpp, so a region added or moved here needs the
// same change there.
enum MemoryRegion : std::uint8_t {
    kRegionBios = 0,
    kRegionEwram = 1,
    kRegionIwram = 2,
    kRegionIo = 3,
    kRegionPal = 4,
    kRegionVram = 5,
    kRegionOam = 6,
    kRegionRom = 7,
    kRegionSave = 8,
    kRegionOpenBus = 9,
    kRegionUnknown = 10, // never produced; accessors treat it as open bus
};

// All but kVramSize are powers of two, so size - 1 works as a mirror mask; VRAM needs vram_offset
// instead.
inline constexpr std::uint32_t kBiosSize = 0x4000;
inline constexpr std::uint32_t kEwramSize = 0x40000;
inline constexpr std::uint32_t kIwramSize = 0x8000;
inline constexpr std::uint32_t kPaletteSize = 0x400;
inline constexpr std::uint32_t kVramSize = 0x18000;
inline constexpr std::uint32_t kOamSize = 0x400;

// Decides by the top address byte alone, so mirrors count as their region. Only the BIOS is also
// checked against its size: 0x3FFF is BIOS, 0x4000 is open bus.
constexpr MemoryRegion gba_region_of(std::uint32_t address) {
    if (address > 0x0FFFFFFF)
        return kRegionOpenBus;
    switch (address >> 24) {
    case 0x0:
        return address < kBiosSize ? kRegionBios : kRegionOpenBus;
    case 0x2:
        return kRegionEwram;
    case 0x3:
        return kRegionIwram;
    case 0x4:
        return kRegionIo;
    case 0x5:
        return kRegionPal;
    case 0x6:
        return kRegionVram;
    case 0x7:
        return kRegionOam;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
        return kRegionRom;
    case 0xE:
    case 0xF:
        return kRegionSave;
    default:
        return kRegionOpenBus;
    }
}

// VRAM's last 32 KiB window (0x18000-0x1FFFF) shows the OBJ area 0x10000-0x17FFF again.
constexpr std::uint32_t vram_offset(std::uint32_t address) {
    const std::uint32_t o = address & 0x1FFFF;
    // 0x0601A000 masks to 0x1A000 and folds back to 0x12000, so the result stays below kVramSize.
    return o >= kVramSize ? o - 0x8000 : o;
}

// Expects the region that gba_region_of gave for the same address. The BIOS, IO and save cases
// don't mask, so an IO or save offset can run far past the start of its region and the caller must
// bound it.
constexpr std::uint32_t gba_region_offset(std::uint32_t address, MemoryRegion region) {
    switch (region) {
    case kRegionBios:
        return address;
    case kRegionEwram:
        return address & (kEwramSize - 1);
    case kRegionIwram:
        return address & (kIwramSize - 1);
    case kRegionIo:
        return address - kIoBase;
    case kRegionPal:
        return address & (kPaletteSize - 1);
    case kRegionVram:
        return vram_offset(address);
    case kRegionOam:
        return address & (kOamSize - 1);
    case kRegionRom:
        // Regions 8-13 are three views of one 32 MiB space: 0x08000010, 0x0A000010 and 0x0C000010
        // all give 0x10. The loaded ROM may be shorter than the offset.
        return address & 0x1FFFFFF;
    case kRegionSave:
        return address - 0x0E000000;
    default:
        return 0;
    }
}

// "BIOS", "EWRAM", ... "UNKNOWN"; "??" for anything else.
const char* gba_region_name(std::uint8_t region);

} // namespace gba
