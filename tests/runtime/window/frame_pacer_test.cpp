/*
 * Checks the frame pacer's deadline arithmetic to the nanosecond on a clock that moves when told
 * to. The fixture installs that clock as the process default, so a sleep inside wait shows up as a
 * jump in now() and a count in clock.sleeps(). Tests start the pacer, spend time with advance,
 * call wait, then compare the time and next_deadline_ns with sums of kStart and kPeriod.
 */
#include "runtime/window/frame_pacer.hpp"

#include "platform/clock.hpp"
#include "support/alloc_counter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace halvane {
namespace {

constexpr std::int64_t kPeriod = 16742706;
constexpr std::int64_t kMs = 1000000;

// The pacer on a hand-moved clock; sleeps jump to their deadline.
class Pacer : public ::testing::Test {
protected:
    void SetUp() override { platform::set_default_clock(&clock); }
    // The clock is a member of the fixture, so its address must not stay installed once the test
    // object is gone.
    void TearDown() override { platform::set_default_clock(nullptr); }

    std::int64_t now() { return static_cast<std::int64_t>(clock.now_ns()); }
    void advance(std::int64_t ns) { clock.advance_ns(static_cast<std::uint64_t>(ns)); }

    static constexpr std::int64_t kStart = 1000000000;
    platform::ManualClock clock{kStart};
    FramePacer pacer;
};

// Zero and negative rates fall back to the GBA period. One second over 60 is 16666666.67 ns and
// gives 16666667, so the period is rounded, not cut off.
TEST_F(Pacer, StartTakesThePeriodOfTheRate) {
    struct Case {
        double hz;
        std::int64_t period;
    } cases[] = {{0.0, kPeriod},
                 {-5.0, kPeriod},
                 {FramePacer::kGbaFrameHz, kPeriod},
                 {60.0, 16666667},
                 {1000.0, 1000000}};
    for (const Case& c : cases) {
        pacer.start(c.hz);
        EXPECT_EQ(pacer.period_ns, c.period) << c.hz << " Hz";
        EXPECT_EQ(pacer.next_deadline_ns, now() + c.period) << c.hz << " Hz";
        EXPECT_FALSE(pacer.timer_resolution_raised);
        pacer.stop();
    }
}

TEST_F(Pacer, OnTimeFrameSleepsToItsDeadlineAndKeepsTheGrid) {
    pacer.start(0);
    advance(5 * kMs);
    pacer.wait(1);
    EXPECT_EQ(clock.sleeps(), 1u);
    EXPECT_EQ(now(), kStart + kPeriod);
    // Counted from the old deadline, so the 5 ms of work do not shift the grid.
    EXPECT_EQ(pacer.next_deadline_ns, kStart + 2 * kPeriod);
    pacer.wait(1);
    EXPECT_EQ(now(), kStart + 2 * kPeriod);
    EXPECT_EQ(pacer.next_deadline_ns, kStart + 3 * kPeriod);
}

TEST_F(Pacer, MoreThanAPeriodLateReturnsAtOnceAndReanchors) {
    pacer.start(0);
    advance(kPeriod + 20 * kMs); // 20 ms after the deadline
    const std::int64_t began = now();
    pacer.wait(1);
    EXPECT_EQ(clock.sleeps(), 0u);
    EXPECT_EQ(now(), began);
    EXPECT_EQ(pacer.next_deadline_ns, began + kPeriod);
}

// The first deadline already holds one period, so n frames add n - 1 more, capped at 15: 2 frames
// end at period 2, while 17 would add 16 and stop at period 16. A count of 0 acts like 1.
TEST_F(Pacer, SkippedFramesMoveTheDeadlineAtMostFifteenPeriods) {
    struct Case {
        std::uint64_t frames;
        std::int64_t slept_to; // periods after the start
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {16, 16}, {17, 16}, {20, 16}};
    for (const Case& c : cases) {
        // Assigning keeps the object's address, so the installed pointer stays valid.
        clock = platform::ManualClock{kStart};
        pacer.start(0);
        pacer.wait(c.frames);
        EXPECT_EQ(now(), kStart + c.slept_to * kPeriod) << c.frames << " frames";
        EXPECT_EQ(pacer.next_deadline_ns, kStart + (c.slept_to + 1) * kPeriod)
            << c.frames << " frames";
    }
}

TEST_F(Pacer, FrameEndingPastItsDeadlineKeepsTheGridUpToOneAndAHalfMs) {
    struct Case {
        std::int64_t late;
        bool keeps_grid;
    } cases[] = {{1 * kMs, true}, {1500000, true}, {1500001, false}, {2 * kMs, false}};
    for (const Case& c : cases) {
        clock = platform::ManualClock{kStart};
        pacer.start(0);
        const std::int64_t deadline = pacer.next_deadline_ns;
        advance(kPeriod + c.late);
        pacer.wait(1);
        // The limit is inclusive: 1500000 ns late keeps the grid, one nanosecond more starts a new
        // one from now.
        const std::int64_t expected = c.keeps_grid ? deadline + kPeriod : now() + kPeriod;
        EXPECT_EQ(pacer.next_deadline_ns, expected) << c.late << " ns late";
        EXPECT_EQ(clock.sleeps(), 0u);
    }
}

TEST_F(Pacer, TickIsCalledWithOneDeadlineInsteadOfSleeping) {
    pacer.start(0);
    const std::int64_t deadline = pacer.next_deadline_ns;
    std::vector<std::int64_t> seen;
    pacer.wait(1, [&](std::int64_t d) {
        seen.push_back(d);
        advance(4 * kMs);
    });
    // Ticks start at 0, 4, 8, 12 and 16 ms; the fifth moves the clock to 20 ms and so ends the
    // loop.
    ASSERT_EQ(seen.size(), 5u); // 16.74 ms in steps of 4 ms
    for (std::int64_t d : seen)
        EXPECT_EQ(d, deadline);
    EXPECT_EQ(clock.sleeps(), 0u);
    // Ended 3.26 ms past the deadline: a new grid.
    EXPECT_EQ(pacer.next_deadline_ns, now() + kPeriod);

    // A deadline already passed calls no tick.
    seen.clear();
    advance(pacer.next_deadline_ns - now() + kMs / 2);
    pacer.wait(1, [&](std::int64_t d) { seen.push_back(d); });
    EXPECT_TRUE(seen.empty());
}

TEST_F(Pacer, ResetAfterAPauseWaitsAFullPeriod) {
    pacer.start(0);
    advance(10LL * 1000 * kMs);
    // Puts the deadline one period after the current time, so the 10 s pause does not count as
    // lateness.
    pacer.reset();
    const std::int64_t resumed = now();
    pacer.wait(1);
    EXPECT_EQ(clock.sleeps(), 1u);
    EXPECT_EQ(now(), resumed + kPeriod);

    // Without the reset the same pause returns at once.
    pacer.start(0);
    advance(10LL * 1000 * kMs);
    const std::int64_t late = now();
    pacer.wait(1);
    EXPECT_EQ(now(), late);
}

TEST_F(Pacer, WaitingAllocatesNothing) {
    pacer.start(0);
    int ticks = 0;
    const long before = test::allocation_count();
    pacer.wait(1);
    pacer.wait(3);
    pacer.wait(1, [&](std::int64_t) {
        ++ticks;
        advance(kMs);
    });
    pacer.reset();
    EXPECT_EQ(test::allocation_count(), before);
    // Proves the tick path ran while allocations were counted; one period in 1 ms steps makes 17
    // calls.
    EXPECT_GT(ticks, 0);
}

} // namespace
} // namespace halvane
