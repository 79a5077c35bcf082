// Translated code's inline break check and charge against the ABI's full
// functions: the same straight run of instructions, once through each, must
// see the same answers, clock, budget, requests, halts, deliveries and
// presents at every instruction, whatever changes the state on the way (IO
// stores, DMA, timers, VBlank, a break PC, a present callback).
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_entry.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kCodePc = 0x08000100;
constexpr std::uint32_t kIo = 0x04000000;
constexpr std::uint32_t kIrqDisable = 0x80;

struct Record {
    std::uint32_t answer;
    std::uint64_t clk;
    std::int64_t budget, pending;
    std::uint32_t halted, ie, if_bits, cpsr;
    std::uint64_t irqs, vblanks;
    std::uint32_t presents;

    bool operator==(const Record&) const = default;
    std::string text() const {
        std::ostringstream o;
        o << "answer " << answer << " clk " << clk << " budget " << budget << " pending " << pending
          << " halted " << halted << " IE " << ie << " IF " << if_bits << " cpsr " << std::hex
          << cpsr << std::dec << " irqs " << irqs << " vblanks " << vblanks << " presents "
          << presents;
        return o.str();
    }
};

// Instruction i of the run, before its charge: the guest's own stores, or a
// tool's change of the state.
using Action = std::function<void(std::uint32_t i)>;

struct Case {
    const char* name;
    std::uint32_t count;  // instructions
    std::uint32_t cycles; // each
    std::uint32_t cpsr;
    Action action;
    bool present_callback = false;
};

void store16(std::uint32_t offset, std::uint16_t v) {
    bus_write_u16(kIo + offset, v);
}

class FastGate : public GuestFixture {
protected:
    // The run through the inline paths (fast) or the ABI functions.
    std::vector<Record> run(const Case& c, bool fast) {
        TearDown();
        SetUp();
        bus->write32(kUserVector, FX_IWRAM_HANDLER);
        g_cpu.cpsr = c.cpsr;
        std::uint32_t presents = 0;
        if (c.present_callback)
            runtime_set_present_callback([&presents] {
                ++presents;
                return false;
            });
        std::vector<Record> out;
        out.reserve(c.count);
        on_guest([&] {
            for (std::uint32_t i = 0; i < c.count; ++i) {
                g_cpu.R[15] = kCodePc + 4 * (i % 64);
                const std::uint32_t answer = fast ? runtime_break_fast() : runtime_break();
                if (c.action)
                    c.action(i);
                g_cpu.R[15] += 4;
                if (fast)
                    runtime_tick_fast(c.cycles);
                else
                    runtime_tick(c.cycles);
                out.push_back({answer & 0xFF, g_runtime_clk, g_runtime_budget, g_runtime_pending,
                               bus->io.halted, bus->io.irq_enable(), bus->io.irq_flags(),
                               g_cpu.cpsr, g_runtime_irq_entries, g_runtime_vblank_starts,
                               presents});
            }
        });
        runtime_set_present_callback(nullptr);
        return out;
    }
};

// The VBlank and timer requests, enabled and taken.
void enable_vblank_irq(std::uint32_t i) {
    if (i == 3) {
        store16(0x004, 0x0008); // DISPSTAT: VBlank request
        store16(0x200, 0x0001); // IE
        store16(0x208, 0x0001); // IME
    }
}

void timer0_irq(std::uint32_t i) {
    if (i == 2) {
        store16(0x200, 0x0008);
        store16(0x208, 0x0001);
        store16(0x100, 0xFF00); // reload: 256 ticks to overflow
        store16(0x102, 0x00C0); // start, request on overflow, prescaler 1
    }
}

// HALTCNT by the guest: the check answers "halted" at once, a VBlank wakes it.
void halt_until_vblank(std::uint32_t i) {
    enable_vblank_irq(i);
    if (i == 10)
        bus_write_u8(kIo + 0x301, 0);
}

// An immediate halfword DMA: its stall is charged to this instruction.
void immediate_dma(std::uint32_t i) {
    if (i == 4) {
        bus_write_u32(kIo + 0xB0, 0x03000400);
        bus_write_u32(kIo + 0xB4, 0x03000600);
        store16(0x0B8, 16);
        store16(0x0BA, 0x8000);
    }
}

// A tool sets the break PC between two instructions and clears it later.
void break_pc_by_a_tool(std::uint32_t i) {
    if (i == 5)
        runtime_set_break_pc(kCodePc + 4 * 8);
    if (i == 9)
        runtime_set_break_pc(0);
}

// The guest masks and unmasks IME while a request waits.
void masked_then_unmasked(std::uint32_t i) {
    enable_vblank_irq(i);
    if (i == 4)
        store16(0x208, 0);
    if (i == 75000)
        store16(0x208, 1);
}

// A request waits behind CPSR.I until an MSR clears it.
void unmasked_by_msr(std::uint32_t i) {
    enable_vblank_irq(i);
    if (i == 75000)
        runtime_msr_cpsr(g_cpu.cpsr & ~kIrqDisable, 1);
}

const Case kCases[] = {
    {"vblank_delivered", 75000, 4, kSystem, enable_vblank_irq},
    {"vblank_masked_by_cpsr", 75000, 4, kSystem | kIrqDisable, enable_vblank_irq},
    {"timer_overflow_delivered", 400, 1, kSystem, timer0_irq},
    {"halt_ended_by_vblank", 75000, 4, kSystem, halt_until_vblank},
    {"halt_ended_masked", 75000, 4, kSystem | kIrqDisable, halt_until_vblank},
    {"immediate_dma_stall", 40, 2, kSystem, immediate_dma},
    {"break_pc_from_a_tool", 20, 3, kSystem, break_pc_by_a_tool},
    {"ime_off_then_on", 76000, 4, kSystem, masked_then_unmasked},
    {"present_after_vblank", 150000, 4, kSystem, nullptr, true},
    {"unmasked_by_msr", 76000, 4, kSystem | kIrqDisable, unmasked_by_msr},
};

TEST_F(FastGate, InlinePathsSeeWhatTheFullFunctionsSee) {
    for (const Case& c : kCases) {
        const std::vector<Record> full = run(c, false);
        const std::vector<Record> fast = run(c, true);
        ASSERT_EQ(full.size(), fast.size()) << c.name;
        for (std::size_t i = 0; i < full.size(); ++i) {
            if (full[i] == fast[i])
                continue;
            ADD_FAILURE() << c.name << ": first difference after instruction " << i
                          << "\n  full:   " << full[i].text() << "\n  inline: " << fast[i].text();
            break;
        }
    }
}

// The cases above only mean something if they reach what they are named for.
TEST_F(FastGate, TheCasesReachTheirEvents) {
    const auto last = [&](std::size_t k) { return run(kCases[k], true).back(); };
    EXPECT_EQ(last(0).irqs, 1u) << "VBlank taken";
    EXPECT_EQ(last(1).irqs, 0u) << "masked by CPSR.I";
    EXPECT_GE(last(2).irqs, 1u) << "timer overflow taken";
    EXPECT_EQ(last(3).irqs, 1u) << "halt woken and taken";
    EXPECT_EQ(last(4).halted, 0u) << "masked request ends the halt";
    const std::vector<Record> dma = run(kCases[5], true);
    EXPECT_GT(dma[4].clk - dma[3].clk, 2u) << "the transfer's stall charged";
    const std::vector<Record> brk = run(kCases[6], true);
    EXPECT_EQ(brk[8].answer, 1u) << "break PC hit";
    EXPECT_EQ(brk[7].answer + brk[9].answer, 0u) << "only at the break PC";
    EXPECT_EQ(last(7).irqs, 1u) << "taken once IME is back";
    EXPECT_GE(last(8).presents, 2u) << "presented in place";
    EXPECT_EQ(last(9).irqs, 1u) << "taken once CPSR.I is clear";
}

// Something that changes the state without the runtime's knowledge marks the
// word; until then a clear word keeps the inline paths on their short way.
TEST_F(FastGate, ClearWordAfterTheFullChecksAndSetByStores) {
    runtime_fast_gate_dirty();
    g_cpu.R[15] = kCodePc;
    on_guest([] {
        (void)runtime_break_fast();
        runtime_tick_fast(1);
    });
    EXPECT_EQ(g_runtime_fast_gate, 0u) << "nothing to watch on a quiet machine";
    store16(0x200, 1);
    EXPECT_EQ(g_runtime_fast_gate, RUNTIME_GATE_ALL) << "an IO store";
    on_guest([] { runtime_tick_fast(1); });
    EXPECT_EQ(g_runtime_fast_gate, 0u) << "IE alone requests nothing";
    bus->io.raise_irq(1);
    bus->write16(kIo + 0x208, 1); // the bus itself, as another engine would
    on_guest([] { runtime_tick(1); });
    EXPECT_EQ(g_runtime_fast_gate, RUNTIME_GATE_ALL) << "a charge by another engine";
}

} // namespace
} // namespace halvane::test
