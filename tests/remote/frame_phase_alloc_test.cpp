// Recording a frame's phases allocates nothing, also once the ring wraps.
#include <gtest/gtest.h>

#include "remote/frame_phase.hpp"
#include "support/alloc_counter.hpp"

namespace halvane::test {
namespace {

TEST(FramePhaseRingAlloc, RecordAllocatesNothing) {
    FramePhaseRing ring;
    ring.enable("unused.csv");
    const long before = allocation_count();
    for (std::uint64_t f = 0; f < FramePhaseRing::kCapacity + 10; ++f)
        ring.record(f, 1'000 + f, 2'000 + f, 3'000 + f, 4'000 + f, 5'000 + f, 6'000 + f);
    EXPECT_EQ(allocation_count(), before);
    EXPECT_EQ(ring.recorded(), FramePhaseRing::kCapacity + 10);
}

} // namespace
} // namespace halvane::test
