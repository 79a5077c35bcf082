// The halted path of the core step on a machine whose device distances are
// scripted: which ticks it makes and when it stops.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "runtime/run/core_step.hpp"

namespace halvane {
namespace {

using Distances = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// Answers the scripted distances in turn (the last one repeats) and wakes
// after `wake_after` ticks (0: never).
struct FakeMachine {
    std::vector<Distances> script;
    std::size_t wake_after = 0;
    std::vector<std::uint32_t> ticks;

    Distances distances() const { return script[std::min(ticks.size(), script.size() - 1)]; }
    void tick(std::uint32_t cycles) { ticks.push_back(cycles); }
    bool halted() const { return wake_after == 0 || ticks.size() < wake_after; }
};

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

TEST(CoreStepHalted, TicksToTheNearestEventWithinOneFrame) {
    struct Case {
        const char* what;
        std::vector<Distances> script;
        std::size_t wake_after;
        std::vector<std::uint32_t> ticks;
    };
    const Case cases[] = {
        {"the smallest distance wins", {{1232, 500, 1024}}, 1, {500}},
        {"each device in turn", {{1232, 5000, 1024}, {208, 4000, 1000}}, 2, {1024, 208}},
        {"zero counts as one", {{0, kNone, 1024}}, 1, {1}},
        {"no timer running sets no limit", {{1232, kNone, 1024}}, 1, {1024}},
        {"no device with an event sleeps the frame", {{kNone, kNone, kNone}}, 0, {kHaltBudgetCycles}},
        {"the budget ends the step", {{200000, 200000, 200000}}, 0, {200000, 80896}},
        {"a step that fits the budget exactly ends it",
         {{kHaltBudgetCycles, kHaltBudgetCycles + 1, kHaltBudgetCycles + 2}},
         0,
         {kHaltBudgetCycles}},
        {"distances past the budget are cut", {{400000, 300000, 290000}}, 0, {kHaltBudgetCycles}},
        {"a wake ends the step at once", {{1000, 2000, 3000}}, 3, {1000, 1000, 1000}},
    };
    for (const Case& c : cases) {
        FakeMachine m{c.script, c.wake_after, {}};
        const std::uint64_t advanced = sleep_while_halted(m);
        std::uint64_t sum = 0;
        for (std::uint32_t t : m.ticks)
            sum += t;
        EXPECT_EQ(m.ticks, c.ticks) << c.what;
        EXPECT_EQ(advanced, sum) << c.what;
    }
}

} // namespace
} // namespace halvane
