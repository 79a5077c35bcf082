// The conditions translated code now finds in its summary word alone (a break
// PC, the instruction trace, the event trace, a stop requested from another
// thread, the fast forms switched off): each keeps the word set while it
// holds, whatever order they come and go in, and the tiny image's countdown
// loop, a fast run, honours each.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game_functions.h"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/trace/trace.hpp"

namespace {

constexpr std::uint32_t kSystemThumb = 0x1F | CPSR_T_BIT;
constexpr std::uint32_t kStack = 0x03007F00;
constexpr std::uint32_t kHostReturn = 0x08000F00; // on the call-return stack, never run
constexpr std::uint32_t kCountdown = 0x08000500;  // subs r0, #1; bne 1b; bx lr
constexpr std::uint32_t kCountdownBranch = 0x08000502;
constexpr std::uint32_t kNowhere = 0x08000700; // a break PC the countdown never reaches

struct Switch {
    const char* name;
    void (*set)();
    void (*clear)();
};

const Switch kSwitches[] = {
    {"break PC", [] { runtime_set_break_pc(kNowhere); }, [] { runtime_set_break_pc(0); }},
    {"instruction trace", [] { runtime_set_insn_trace(1); }, [] { runtime_set_insn_trace(0); }},
    {"event trace", [] { runtime_set_event_trace(1); }, [] { runtime_set_event_trace(0); }},
    {"stop from another thread", [] { std::thread(runtime_request_stop).join(); },
     [] { runtime_set_present_callback(nullptr); }},
};
constexpr std::size_t kSwitchCount = std::size(kSwitches);

std::uint32_t word() {
    return __atomic_load_n(&g_runtime_fast_gate, __ATOMIC_SEQ_CST);
}

// What a quiet machine's word holds: the fast forms' own bit while they are off.
std::uint32_t quiet_word() {
    return runtime_fast_blocks_on() ? 0u : RUNTIME_GATE_SLOW;
}

class GateSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        std::ifstream in(HALVANE_TINY_IMAGE, std::ios::binary);
        rom.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(rom.empty()) << "cannot read " << HALVANE_TINY_IMAGE;
        bus = std::make_unique<gba::GbaBus>();
        ppu = std::make_unique<gba::GbaPpu>();
        bus->io.ppu = ppu.get();
        bus->io.dma_bus = bus.get();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
        runtime_attach_ppu(ppu.get());
        g_cpu.cpsr = kSystemThumb;
        g_cpu.R[13] = kStack;
        g_cpu.R[15] = kNowhere;
    }
    void TearDown() override {
        runtime_set_present_callback(nullptr);
        halvane::runtime_reset_for_tests();
    }

    // Every entry that recomputes the word, as translated code reaches them.
    static void settle() {
        runtime_fast_gate_refresh();
        (void)runtime_break_gated();
        runtime_tick_gated(1);
    }

    // The word holds while anything is on: the slow form's break check tests
    // its break bit, the run guard and calls by name the whole word.
    static void expect_held(const std::string& what) {
        EXPECT_NE(word() & RUNTIME_GATE_BREAK, 0u) << what;
        EXPECT_EQ(runtime_fast_run_ok(0), 0) << what;
        EXPECT_EQ(runtime_direct_entry_ok(1), 0) << what;
        if (!runtime_fast_blocks_on()) {
            EXPECT_NE(word() & RUNTIME_GATE_SLOW, 0u) << what;
        }
    }

    // The countdown from r0 rounds, called from the host's return address.
    static void countdown(std::uint32_t rounds) {
        g_cpu.R[0] = rounds;
        g_cpu.R[14] = kHostReturn | 1u;
        runtime_call_push_return(kHostReturn);
        runtime_dispatch(kCountdown);
    }

    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
};

TEST_F(GateSwitches, EachKeepsTheWordSetInAnyOrderUntilAllAreCleared) {
    std::array<std::size_t, kSwitchCount> on{}, off{};
    for (std::size_t i = 0; i < kSwitchCount; ++i)
        on[i] = i;
    do {
        off = on;
        do {
            std::string order = "on:";
            for (std::size_t i : on)
                order += std::string(" ") + kSwitches[i].name + ",";
            order += " off:";
            for (std::size_t i : off)
                order += std::string(" ") + kSwitches[i].name + ",";
            SCOPED_TRACE(order);
            settle();
            ASSERT_EQ(word(), quiet_word()) << "a quiet machine";
            for (std::size_t i : on) {
                kSwitches[i].set();
                EXPECT_NE(word(), 0u) << kSwitches[i].name << " set";
                settle();
                expect_held(std::string(kSwitches[i].name) + " on, after a refresh");
            }
            for (std::size_t k = 0; k < kSwitchCount; ++k) {
                kSwitches[off[k]].clear();
                settle();
                if (k + 1 < kSwitchCount)
                    expect_held(std::string(kSwitches[off[k]].name) + " cleared, others on");
            }
            EXPECT_EQ(word(), quiet_word()) << "all cleared";
            if (::testing::Test::HasFailure())
                return;
        } while (std::next_permutation(off.begin(), off.end()));
    } while (std::next_permutation(on.begin(), on.end()));
}

// A switch set from another thread while the guest thread recomputes the
// word: once the setter has returned, the word holds, with no refresh after.
TEST_F(GateSwitches, ASwitchSetFromAnotherThreadIsNotLostToARefresh) {
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.name);
        for (int round = 0; round < 300; ++round) {
            settle();
            ASSERT_EQ(word(), quiet_word());
            std::atomic<bool> done{false};
            std::thread setter([&] {
                s.set();
                done.store(true);
            });
            while (!done.load())
                runtime_fast_gate_refresh();
            setter.join();
            ASSERT_NE(word() & RUNTIME_GATE_BREAK, 0u) << "round " << round;
            s.clear();
        }
    }
}

TEST_F(GateSwitches, TheCountdownRunsThroughWithNothingOn) {
    settle();
    ASSERT_EQ(word(), quiet_word());
    countdown(100);
    EXPECT_EQ(g_cpu.R[0], 0u);
    EXPECT_EQ(g_cpu.R[15], kHostReturn);
}

TEST_F(GateSwitches, TheCountdownStopsAtABreakPcInsideItsRun) {
    settle();
    runtime_set_break_pc(kCountdownBranch);
    countdown(100);
    EXPECT_EQ(g_cpu.R[15], kCountdownBranch);
    EXPECT_EQ(g_cpu.R[0], 99u) << "the break PC is honoured at its first pass";
}

TEST_F(GateSwitches, TheCountdownRecordsEveryInstructionWithTheTraceOn) {
    settle();
    runtime_set_insn_trace(1);
    countdown(100);
    EXPECT_EQ(g_cpu.R[0], 0u);
    EXPECT_EQ(runtime_insn_fp_count(), 2u * 100u + 1u) << "subs and bne each round, then bx";
}

TEST_F(GateSwitches, TheCountdownRecordsEveryBranchWithTheEventTraceOn) {
    settle();
    runtime_set_event_trace(1);
    countdown(100);
    EXPECT_EQ(g_cpu.R[0], 0u);
    std::vector<RuntimeTraceEntry> events(runtime_trace_count());
    events.resize(runtime_trace_copy(events.data(), static_cast<std::uint32_t>(events.size())));
    const auto branches = std::count_if(events.begin(), events.end(), [](const auto& e) {
        return e.type == kTraceBranch && e.pc == kCountdownBranch;
    });
    EXPECT_EQ(branches, 99) << "one a taken backward branch";
}

// A countdown far longer than a test: only the stop ends it early. The
// request comes once the function has been entered.
TEST_F(GateSwitches, TheCountdownStopsAtAStopFromAnotherThread) {
    runtime_set_present_callback([] { return false; }); // frames go on in place
    static std::atomic<bool> entered;
    entered = false;
    g_runtime_fn_entry_hook = [](std::uint32_t) { entered = true; };
    settle();
    std::thread requester([] {
        while (!entered.load())
            std::this_thread::yield();
        runtime_request_stop();
    });
    countdown(0xFFFFFFFFu);
    requester.join();
    EXPECT_NE(g_cpu.R[0], 0u) << "the loop ran to its end";
    EXPECT_TRUE(g_cpu.R[15] == kCountdown || g_cpu.R[15] == kCountdownBranch)
        << "left at 0x" << std::hex << g_cpu.R[15];
}

} // namespace
