// Transfers run inside guest stores and the hardware catch-up: none may
// allocate. This program replaces the global allocator to count, so it is its
// own test executable.
#include <gtest/gtest.h>

#include "support/alloc_counter.hpp"

#include "dma_fixture.hpp"

namespace gba::test {
namespace {

using DmaAlloc = DmaFixture;

TEST_F(DmaAlloc, TransfersOfEveryKindDoNotAllocate) {
    const long before = halvane::test::allocation_count();
    for (int round = 0; round < 3; ++round) {
        program(3, kRom, kEwram, 0x200, kEnable | kWord);
        program(0, kRom, kEwram + 0x1000, 0x80, kEnable | timing(1));
        bus->io.dma_trigger(1);
        program(2, kRom, kEwram + 0x2000, 0x10, kEnable | timing(2) | kRepeat);
        bus->io.dma_trigger(2);
        bus->write16(cnt_h(2), 0);
        program(1, kRom, kFifoA, 0, kEnable | timing(3) | kWord);
        bus->io.dma_fifo_request(1);
        bus->write16(cnt_h(1), 0);
    }
    EXPECT_EQ(halvane::test::allocation_count() - before, 0) << "allocations during transfers";
    EXPECT_EQ(bus->io.dma_runs[3], 3u);
    EXPECT_EQ(bus->io.dma_runs[1], 3u);
}

} // namespace
} // namespace gba::test
