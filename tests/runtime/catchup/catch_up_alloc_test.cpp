// Charges, catch-ups, scanlines, DMA stall and the hooks allocate nothing
// once the hooks are installed. This program replaces the global allocator to
// count, so it is its own test executable.
#include <cstdint>

#include <gtest/gtest.h>

#include "support/alloc_counter.hpp"

#include "catchup_fixture.hpp"

namespace halvane::test {
namespace {

using CatchUpAlloc = CatchUpFixture;

TEST_F(CatchUpAlloc, FramesOfChargesAllocateNothing) {
    io16(4, 0x0038); // VBlank, HBlank and VCount requests
    program_dma(0, kDmaEnable | kDmaRepeat | dma_timing(2));
    program_dma(1, kDmaEnable | kDmaRepeat | dma_timing(1));
    std::uint64_t calls = 0;
    runtime_set_vblank_hook([&calls] { ++calls; });
    runtime_set_line_hook([&calls] { ++calls; });
    runtime_set_pump_hook([&calls] { ++calls; });
    const long before = allocation_count();
    for (std::uint32_t i = 0; i < 2 * kFrameCycles / 4; ++i) {
        runtime_tick(4);
        if ((i & 1023) == 0)
            (void)bus_read_u16(kIo + 6);
    }
    bus_write_u16(kIo + 0x10, 0);
    const long after = allocation_count();
    EXPECT_EQ(after - before, 0) << "allocations over two frames";
    EXPECT_GE(calls, 4u) << "the hooks ran";
}

} // namespace
} // namespace halvane::test
