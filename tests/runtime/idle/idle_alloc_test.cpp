// A visit allocates only when its loop head is first seen.
#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"
#include "support/alloc_counter.hpp"

namespace {

TEST(IdleAlloc, VisitsOfAKnownSiteAllocateNothing) {
    halvane::runtime_reset_for_tests();
    for (std::uint32_t head : {0x08000400u, 0x08000500u})
        runtime_idle_backedge(head);
    const long before = halvane::test::allocation_count();
    for (int v = 0; v < 1000; ++v) {
        g_runtime_clk += 12;
        g_runtime_budget = 1000;
        runtime_idle_backedge(v % 2 == 0 ? 0x08000400u : 0x08000500u);
    }
    EXPECT_EQ(halvane::test::allocation_count() - before, 0);
    std::uint64_t ops = 0;
    runtime_idle_stats(nullptr, nullptr, &ops);
    EXPECT_GT(ops, 0u) << "the visits skipped, so the skip path was measured too";
    halvane::runtime_reset_for_tests();
}

} // namespace
