// The cycle budget and the catch-up on a real bus with the IO block, DMA and
// the picture chip's timing: frames, lines, hooks and their order, the budget,
// IO flushes, DMA stall, interrupt delivery and the pump interval.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catchup_fixture.hpp"
#include "platform/clock.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane::test {
namespace {

// DISPSTAT enables, written at offset 4. Each lets its event raise a request in IF: VBlank as bit
// 0, HBlank as bit 1.
constexpr std::uint16_t kDispstatVblankIrq = 0x0008;
constexpr std::uint16_t kDispstatHblankIrq = 0x0010;
constexpr std::uint32_t kIe = 0x200;
constexpr std::uint32_t kIf = 0x202;
constexpr std::uint32_t kIme = 0x208;

using CatchUp = CatchUpFixture;

// Puts each entry on an indented line of its own for a failure message; an empty log gives an
// empty string.
std::string joined(const std::vector<std::string>& log) {
    std::string out;
    for (const std::string& line : log)
        out += "  " + line + "\n";
    return out;
}

// Runs 70,224 charges of 4 cycles, exactly 280,896, with DMA0 repeating at HBlank and DMA1 at
// VBlank. The observer and both hooks write to one log, so comparing it checks their order as well
// as their number.
TEST_F(CatchUp, OneFrameOfTicksGivesOneVblankLinesHblankDmaAndHooksInOrder) {
    std::vector<std::string> log;
    watch.log = &log;
    io16(4, kDispstatVblankIrq);
    program_dma(0, kDmaEnable | kDmaRepeat | dma_timing(2));
    program_dma(1, kDmaEnable | kDmaRepeat | dma_timing(1));
    std::uint32_t line_hooks = 0;
    runtime_set_vblank_hook([&] {
        log.push_back("vblank_hook vblank_starts=" + std::to_string(g_runtime_vblank_starts) +
                      " vblank_dma=" + std::to_string(bus->io.dma_runs[1]) +
                      " if_vblank=" + std::to_string(if_bits() & 1));
    });
    runtime_set_line_hook([&] {
        ++line_hooks;
        log.push_back("line_hook line=" + std::to_string(ppu->line) + " dot=" +
                      std::to_string(ppu->dot) + " frames=" + std::to_string(ppu->frame_count));
    });

    ticks(kFrameCycles / 4, 4);

    const std::vector<std::string> expected = {
        "end_frame vblank_starts=0",
        "vblank_hook vblank_starts=1 vblank_dma=1 if_vblank=0",
        "line_hook line=0 dot=0 frames=1",
    };
    EXPECT_EQ(log, expected) << "got:\n" << joined(log);
    EXPECT_EQ(g_runtime_vblank_starts, 1u);
    EXPECT_EQ(watch.lines, 160u) << "lines rendered";
    EXPECT_EQ(bus->io.dma_runs[0], 160u) << "HBlank DMA transfers";
    EXPECT_EQ(bus->io.dma_runs[1], 1u) << "VBlank DMA transfers";
    EXPECT_EQ(if_bits() & 1, 1) << "VBlank request raised after the hooks";
    EXPECT_EQ(line_hooks, 1u);
    const std::uint64_t stall = 161ull * one_unit_dma_cycles();
    EXPECT_EQ(g_runtime_clk, kFrameCycles + stall) << "charged plus DMA stall";
    expect_clock_accounted("after one frame");
}

TEST_F(CatchUp, BudgetSpentByTheThirdTickCatchesUpOnceOverAllPending) {
    // Pending totals of 4 and 8 fit in a budget of 10; the third charge makes 12 and does not.
    g_runtime_budget = 10;
    const std::uint64_t activity = g_runtime_io_accesses;
    runtime_tick(4);
    runtime_tick(4);
    EXPECT_EQ(g_runtime_pending, 8) << "still within the budget";
    EXPECT_EQ(g_runtime_io_accesses, activity) << "no catch-up yet";
    EXPECT_EQ(chip_cycles(), 0u);
    runtime_tick(4);
    EXPECT_EQ(g_runtime_io_accesses, activity + 1) << "one catch-up";
    EXPECT_EQ(g_runtime_pending, 0);
    EXPECT_EQ(chip_cycles(), 12u) << "over the 12 pending cycles";
    EXPECT_EQ(g_runtime_budget, 252 * 4 - 12) << "new budget: to the HBlank start";
}

TEST_F(CatchUp, ZeroChargeChangesNothing) {
    g_runtime_budget = 1;
    runtime_tick(0);
    EXPECT_EQ(g_runtime_clk, 0u);
    EXPECT_EQ(g_runtime_pending, 0);
    EXPECT_EQ(g_runtime_budget, 1);
}

// Detaches the chip and the bus in turn, since either one missing is enough to keep the clock
// still.
TEST_F(CatchUp, NothingAttachedChargesNothing) {
    runtime_attach_ppu(nullptr);
    runtime_tick(4);
    EXPECT_EQ(g_runtime_clk, 0u) << "without a picture chip";
    runtime_attach_ppu(ppu.get());
    runtime_attach_bus(nullptr);
    runtime_tick(4);
    EXPECT_EQ(g_runtime_clk, 0u) << "without a bus";
}

TEST_F(CatchUp, VcountLoadStepsThePendingCyclesFirst) {
    runtime_advance_hardware(1000); // line 0, dot 250
    // Far more than the 500 cycles set below, so a spent budget cannot be what steps them; the
    // load has to.
    g_runtime_budget = 1'000'000;
    g_runtime_pending = 500;
    const std::uint16_t vcount = bus_read_u16(kIo + 6);
    EXPECT_EQ(vcount, 1) << "1,500 cycles in: line 1";
    EXPECT_EQ(g_runtime_pending, 0);
    EXPECT_EQ(chip_cycles(), 1500u);
    EXPECT_EQ(g_runtime_last_io.pc, kRomPc);
    EXPECT_EQ(g_runtime_last_io.size, 2u);
    EXPECT_EQ(g_runtime_last_io.addr, 0x04000006u);
}

// A speculative charge goes to a counter of its own and leaves the clock alone. A bridge charge
// moves the clock with nothing pending, so expect_clock_accounted would not hold after it.
TEST_F(CatchUp, SpeculativeAndBridgeChargesStepNothing) {
    g_runtime_speculative = 1;
    runtime_tick(4);
    EXPECT_EQ(g_runtime_speculative_cycles, 4);
    EXPECT_EQ(g_runtime_clk, 0u);
    g_runtime_speculative = 0;
    g_runtime_bridge_mode = 1;
    runtime_tick(4);
    EXPECT_EQ(g_runtime_clk, 4u) << "bridge mode only moves the clock";
    EXPECT_EQ(g_runtime_pending, 0);
    g_runtime_bridge_mode = 0;
}

TEST_F(CatchUp, ImmediateDmaStallIsClockedAndSteppedBeforeTheNextInstruction) {
    g_runtime_budget = 1'000'000;
    runtime_tick(4);
    runtime_tick(4);
    ASSERT_EQ(g_runtime_pending, 8);
    const std::uint32_t d = one_unit_dma_cycles();
    ASSERT_GT(d, 0u);
    bus->write32(kIo + 0xD4, kIwram + 0x100);
    bus->write32(kIo + 0xD8, kIwram + 0x200);
    bus->write16(kIo + 0xDC, 1);
    // The setup writes above go straight to the bus. This one goes through the runtime, which
    // steps the 8 pending cycles and then the stall before it returns.
    bus_write_u16(kIo + 0xDE, kDmaEnable); // DMA3, immediate
    EXPECT_EQ(bus->io.dma_runs[3], 1u);
    EXPECT_EQ(g_runtime_clk, 8u + d) << "the stall, d = " << d;
    EXPECT_EQ(g_runtime_pending, 0);
    EXPECT_EQ(chip_cycles(), 8u + d) << "pending, then the stall, stepped";
    EXPECT_EQ(bus->io.dma_stall_cycles, 0u);
}

TEST_F(CatchUp, StallFromAHookInsideTheCatchUpWaitsForTheNextOne) {
    const std::uint32_t d = one_unit_dma_cycles();
    bus->write32(kIo + 0xD4, kIwram + 0x100);
    bus->write32(kIo + 0xD8, kIwram + 0x200);
    bus->write16(kIo + 0xDC, 1);
    bool fired = false;
    runtime_set_vblank_hook([&] {
        fired = true;
        // Clearing the enable bit first makes the next write a rising edge, which is what starts
        // an immediate DMA.
        bus_write_u16(kIo + 0xDE, 0);
        bus_write_u16(kIo + 0xDE, kDmaEnable);
    });
    while (!fired)
        runtime_tick(4);
    EXPECT_EQ(bus->io.dma_runs[3], 1u);
    // The hook writes while a catch-up is already running, so the stall is added to the clock and
    // left pending instead of being stepped from inside it.
    EXPECT_EQ(g_runtime_pending, static_cast<std::int64_t>(d)) << "deferred, d = " << d;
    expect_clock_accounted("stall deferred");
    runtime_flush_pending();
    EXPECT_EQ(g_runtime_pending, 0);
    expect_clock_accounted("stall stepped at the next catch-up");
}

TEST_F(CatchUp, HblankOfLine200RaisesItsRequestButRendersAndTransfersNothing) {
    runtime_advance_hardware(200 * kLineCycles);
    ASSERT_EQ(ppu->line, 200u);
    io16(4, kDispstatHblankIrq);
    io16(kIf, 0xFFFF); // acknowledge everything so far
    program_dma(0, kDmaEnable | kDmaRepeat | dma_timing(2));
    const std::uint32_t lines = watch.lines;
    ticks(252, 4);
    EXPECT_EQ(ppu->line, 200u);
    EXPECT_EQ(ppu->dot, 252u) << "at the HBlank start";
    EXPECT_EQ(if_bits() & 2, 2) << "HBlank request";
    EXPECT_EQ(watch.lines, lines) << "no line rendered";
    EXPECT_EQ(bus->io.dma_runs[0], 0u) << "no HBlank DMA";
}

TEST_F(CatchUp, HookReplacingItselfKeepsTheReplacement) {
    std::vector<int> calls;
    runtime_set_vblank_hook([&] {
        calls.push_back(1);
        // Installed while the first hook is still running. Putting the old hook back after its
        // call would give {1, 1} instead of {1, 2}.
        runtime_set_vblank_hook([&] { calls.push_back(2); });
    });
    runtime_advance_hardware(2 * kFrameCycles);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    runtime_set_vblank_hook(nullptr);
    runtime_advance_hardware(kFrameCycles);
    EXPECT_EQ(calls.size(), 2u) << "cleared";
}

// Time moves only through advance_ns, so the 8 ms interval does not depend on how fast the charges
// run.
class PumpHook : public ClockedCatchUpFixture<platform::ManualClock> {};

TEST_F(PumpHook, RunsAtTheNext16384thChargeOnce8MsPassed) {
    std::uint32_t pumps = 0;
    runtime_set_pump_hook([&] { ++pumps; });
    ticks(16384, 1);
    EXPECT_EQ(pumps, 0u) << "the first reading only starts the interval";
    clock.advance_ns(9'000'000);
    ticks(16383, 1);
    EXPECT_EQ(pumps, 0u) << "not before the 16,384th charge";
    runtime_tick(1);
    EXPECT_EQ(pumps, 1u) << "at the 16,384th charge";

    // A reading that comes 1 ns short must not restart the interval: the next one, 1 ns later, has
    // to measure 8,000,000 ns from the last pump.
    clock.advance_ns(7'999'999);
    ticks(16384, 1);
    EXPECT_EQ(pumps, 1u) << "7.999999 ms is not enough";
    clock.advance_ns(1);
    ticks(16384, 1);
    EXPECT_EQ(pumps, 2u) << "8 ms since the last pump";
    runtime_tick(0);
    clock.advance_ns(9'000'000);
    ticks(16384, 1);
    EXPECT_EQ(pumps, 3u) << "zero charges do not count";
}

} // namespace
} // namespace halvane::test
