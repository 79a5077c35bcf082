/*
 * Checks how a 32-bit guest address is split into a region and an offset within it, and what each
 * region is called. Every table row goes through gba_region_of, and the region it returns is
 * passed on to gba_region_offset.
 */
#include <gtest/gtest.h>

#include "gba/bus/memory_map.hpp"

namespace gba {
namespace {

TEST(MemoryMap, RegionsAndOffsets) {
    struct Case {
        std::uint32_t address;
        MemoryRegion region;
        std::uint32_t offset;
    };
    // The rows sit on region edges and mirrors. VRAM repeats every 0x20000 bytes, with its last
    // 0x8000 showing 0x10000 to 0x17FFF again, so 0x06018000 gives 0x10000. IO and save offsets
    // are not folded to a device size, and open bus gives 0.
    const Case cases[] = {
        {0x00000000, kRegionBios, 0},         {0x00003FFF, kRegionBios, 0x3FFF},
        {0x00004000, kRegionOpenBus, 0},      {0x01FFFFFF, kRegionOpenBus, 0},
        {0x02000000, kRegionEwram, 0},        {0x02040001, kRegionEwram, 1},
        {0x02FFFFFF, kRegionEwram, 0x3FFFF},  {0x03008004, kRegionIwram, 4},
        {0x04000000, kRegionIo, 0},           {0x04010800, kRegionIo, 0x10800},
        {0x05000400, kRegionPal, 0},          {0x06017FFF, kRegionVram, 0x17FFF},
        {0x06018000, kRegionVram, 0x10000},   {0x0601FFFF, kRegionVram, 0x17FFF},
        {0x06020004, kRegionVram, 4},         {0x070007FF, kRegionOam, 0x3FF},
        {0x08000000, kRegionRom, 0},          {0x09000010, kRegionRom, 0x1000010},
        {0x0D000010, kRegionRom, 0x1000010},  {0x0E000010, kRegionSave, 0x10},
        {0x0FFFFFFF, kRegionSave, 0x1FFFFFF}, {0x10000000, kRegionOpenBus, 0},
        {0xFFFFFFFF, kRegionOpenBus, 0},
    };
    for (const Case& c : cases) {
        const MemoryRegion r = gba_region_of(c.address);
        EXPECT_EQ(r, c.region) << std::hex << "region of 0x" << c.address << ": expected "
                               << gba_region_name(c.region) << ", got " << gba_region_name(r);
        EXPECT_EQ(gba_region_offset(c.address, r), c.offset)
            << std::hex << "offset of 0x" << c.address;
    }
}

TEST(MemoryMap, Names) {
    const char* expected[] = {"BIOS", "EWRAM", "IWRAM", "IO",      "PAL",    "VRAM",
                              "OAM",  "ROM",   "SAVE",  "OPENBUS", "UNKNOWN"};
    // Runs through the eleven named values in order; 11 and 255 check that numbers past the end
    // get a placeholder.
    for (unsigned r = 0; r < 11; ++r)
        EXPECT_STREQ(gba_region_name(static_cast<std::uint8_t>(r)), expected[r]) << "region " << r;
    EXPECT_STREQ(gba_region_name(11), "??");
    EXPECT_STREQ(gba_region_name(255), "??");
}

} // namespace
} // namespace gba
