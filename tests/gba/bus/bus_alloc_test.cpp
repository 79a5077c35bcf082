// The accessors run on every guest load and store: none of them may allocate.
// This program replaces the global allocator to count, so it is its own test
// executable.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "support/alloc_counter.hpp"

#include "gba/bus/bus.hpp"

namespace gba {
namespace {

TEST(BusAlloc, AccessorsDoNotAllocate) {
    auto bus = std::make_unique<GbaBus>();
    static std::uint8_t rom[0x400];
    bus->rom = rom;
    bus->rom_size = sizeof rom;
    bus->rom_remap.rom_size = sizeof rom;
    bus->bind_runtime_waits(&g_runtime_waits);
    // One address in every region, including the unmapped ones.
    const std::uint32_t addresses[] = {0x00000010, 0x00004000, 0x02000010, 0x0203FFFE, 0x03000010,
                                       0x04000204, 0x04000800, 0x04000130, 0x05000010, 0x06000010,
                                       0x06018000, 0x07000010, 0x08000010, 0x08001000, 0x0D000010,
                                       0x0E000010, 0x10000000};
    const long before = halvane::test::allocation_count();
    std::uint32_t sink = 0;
    for (int round = 0; round < 4; ++round) {
        bus->set_exec_context(round & 1 ? 0x00000100 : 0x08000100, round & 2);
        for (std::uint32_t a : addresses) {
            sink += bus->read8(a) + bus->read16(a) + bus->read32(a);
            bus->write8(a, 1);
            bus->write16(a, 2);
            bus->write32(a, 3);
            sink += bus->access_cycles(a, 4, round & 1) + bus->wait_states(a, true, false);
            sink += bus->prefetch_adjust(3, a, true);
        }
        bus->latch_bios_prefetch(0x100, false);
    }
    EXPECT_EQ(halvane::test::allocation_count() - before, 0) << "allocations on the access paths";
    EXPECT_NE(sink, 0u);
    bus->bind_runtime_waits(nullptr);
}

} // namespace
} // namespace gba
