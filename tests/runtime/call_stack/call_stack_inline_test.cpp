// Translated code's inline push and return against the call-return stack's
// functions: from the same stack, the same answer and the same stack after
// (entries, top, floor, low-water mark, evictions), on the short way and on
// every way it leaves to the function. And the word that guards calls by name.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/call_stack/call_stack_inline.h"
#include "runtime/irq/context.hpp"

namespace {

RuntimeCallStack& S = g_runtime_call_stack;

struct Start {
    std::uint32_t top, floor, low_water;
};

struct Case {
    const char* name;
    Start start;
    bool push; // else a return
    std::uint32_t pc;
    bool trace;
};

void set_up(const Start& s, bool trace) {
    halvane::call_stack_reset_for_tests();
    for (std::uint32_t i = 0; i < s.top; ++i)
        S.entries[i] = 0x08100000u + 4 * i;
    S.top = s.top;
    S.floor = s.floor;
    S.low_water = s.low_water;
    runtime_set_event_trace(trace ? 1u : 0u);
}

TEST(CallStackInline, SameAnswerAndStackAsTheFunctions) {
    const std::uint32_t top_entry = 0x08100000u + 4 * 9;
    const std::vector<Case> cases = {
        {"push below the top", {10, 0, 10}, true, 0x08000451, false},
        {"push on a full stack evicts", {1024, 0, 10}, true, 0x08000450, false},
        {"push with the trace on", {3, 0, 3}, true, 0x08000450, true},
        {"return to the top entry", {10, 0, 10}, false, top_entry | 1u, false},
        {"return to the top entry below the low-water mark", {10, 0, 4}, false, top_entry, false},
        {"return to a deeper entry", {10, 0, 10}, false, 0x08100000u + 4 * 3, false},
        {"return to no entry", {10, 0, 10}, false, 0x08200000, false},
        {"the top entry under the floor", {10, 10, 10}, false, top_entry, false},
        {"return on an empty stack", {0, 0, 0}, false, 0x08100000, false},
        {"return with the trace on", {10, 0, 10}, false, top_entry, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same operation from the same stack, through the function or inline.
        const auto run = [&c](bool inline_form) {
            set_up(c.start, c.trace);
            if (c.push) {
                if (inline_form)
                    runtime_call_push_inline(c.pc);
                else
                    runtime_call_push_return(c.pc);
                return 0u;
            }
            return inline_form ? runtime_call_should_return_inline(c.pc)
                               : runtime_call_should_return(c.pc);
        };
        const std::uint32_t want = run(false);
        const RuntimeCallStack expected = S;
        const std::uint32_t got = run(true);
        EXPECT_EQ(got, want);
        EXPECT_EQ(S.top, expected.top);
        EXPECT_EQ(S.floor, expected.floor);
        EXPECT_EQ(S.low_water, expected.low_water);
        EXPECT_EQ(S.evictions, expected.evictions);
        EXPECT_EQ(std::memcmp(S.entries, expected.entries, sizeof S.entries), 0);
    }
    runtime_set_event_trace(0);
    halvane::runtime_reset_for_tests();
}

// A driver claims PCs and unwinds in dispatch, so while its context is
// installed the word stays set and translated code dispatches.
TEST(DirectEntryGate, ADriversContextKeepsTheWordSet) {
    halvane::runtime_reset_for_tests();
    gba::GbaBus bus;
    runtime_attach_bus(&bus);
    g_cpu.R[15] = 0x08000100;
    (void)runtime_break_gated(); // the full check reads its switches once
    ASSERT_EQ(g_runtime_fast_gate & RUNTIME_GATE_BREAK, 0u) << "a quiet machine";
    RuntimeExecutionContext context;
    runtime_set_multiplayer_context(&context);
    EXPECT_EQ(runtime_direct_entry_ok(0u), 0);
    (void)runtime_break_gated();
    EXPECT_NE(g_runtime_fast_gate & RUNTIME_GATE_BREAK, 0u);
    runtime_set_multiplayer_context(nullptr);
    (void)runtime_break_gated();
    EXPECT_EQ(g_runtime_fast_gate & RUNTIME_GATE_BREAK, 0u);
    runtime_attach_bus(nullptr);
    halvane::runtime_reset_for_tests();
}

} // namespace
