// Delivery from the cycle accounting: a charge that finds an enabled
// interrupt pending enters the handler through the mini BIOS, waking a
// halted CPU first; a masked request only ends the halt.
#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kNextPc = 0x08000104;

class Delivery : public GuestFixture {
protected:
    void SetUp() override {
        GuestFixture::SetUp();
        bus->write32(kUserVector, FX_IWRAM_HANDLER);
        g_cpu.R[15] = kNextPc;
        g_runtime_budget = 1'000'000;
    }
    void pend_vblank_irq() {
        bus->write16(kIoIe, 1);
        bus->write16(kIoIme, 1);
        bus->io.raise_irq(1);
    }
    IrqLogRecord only_record() {
        EXPECT_EQ(runtime_irq_log_count(), 1u);
        IrqLogRecord rec{};
        runtime_irq_log_copy(&rec, 1);
        return rec;
    }
    void tick_on_guest(std::uint32_t cycles) {
        on_guest([cycles] { runtime_tick(cycles); });
    }
};

TEST_F(Delivery, RunningCpuRunsTheHandlerAndComesBackToTheNextInstruction) {
    pend_vblank_irq();
    tick_on_guest(4);
    EXPECT_EQ(g_fx_handler_runs, 1u);
    EXPECT_EQ(bus->io.irq_flags(), 0u) << "acknowledged";
    EXPECT_EQ(g_runtime_irq_from_halt, 0u);
    EXPECT_EQ(g_runtime_irq_depth, 0u);
    EXPECT_EQ(g_cpu.cpsr, kSystem) << hex(g_cpu.cpsr);
    EXPECT_EQ(g_cpu.R[15], kNextPc);
    const IrqLogRecord rec = only_record();
    EXPECT_EQ(rec.ret, kNextPc);
    EXPECT_EQ(rec.src, 1u);
    EXPECT_EQ(rec.from_halt, 0u);
    EXPECT_EQ(rec.cycles, 4u) << "no wake-up cycles";
}

TEST_F(Delivery, HaltedCpuWakesSevenCyclesLaterAndEntersTheInterrupt) {
    pend_vblank_irq();
    bus->io.halted = 1;
    tick_on_guest(4);
    EXPECT_EQ(bus->io.halted, 0);
    EXPECT_EQ(g_runtime_irq_from_halt, 1u);
    EXPECT_EQ(g_fx_handler_runs, 1u);
    const IrqLogRecord rec = only_record();
    EXPECT_EQ(rec.from_halt, 1u);
    EXPECT_EQ(rec.cycles, 4u + 7u);
}

// A halt ends on any enabled request even when the interrupt is masked: the
// CPU then runs on after the halting instruction, nothing is delivered and
// no wake-up cycles are charged.
TEST_F(Delivery, MaskedRequestEndsTheHaltWithoutDelivering) {
    struct Case {
        const char* name;
        std::uint16_t ime;
        std::uint32_t cpsr;
    };
    const Case cases[] = {
        {"IME off", 0, kSystem},
        {"CPSR.I set", 1, kSystem | 0x80},
        {"both", 0, kSystem | 0x80},
    };
    for (const Case& c : cases) {
        catch_up_reset_for_tests();
        g_fx_handler_runs = 0;
        g_runtime_budget = 1'000'000;
        pend_vblank_irq();
        bus->write16(kIoIme, c.ime);
        g_cpu.cpsr = c.cpsr;
        bus->io.halted = 1;
        tick_on_guest(4);
        EXPECT_EQ(bus->io.halted, 0) << c.name;
        EXPECT_EQ(g_runtime_clk, 4u) << c.name << ": no wake-up cycles";
        EXPECT_EQ(g_runtime_irq_entries, 0u) << c.name;
        EXPECT_EQ(g_fx_handler_runs, 0u) << c.name;
        EXPECT_EQ(g_cpu.R[15], kNextPc) << c.name;
        EXPECT_EQ(bus->io.irq_flags(), 1u) << c.name << ": still requested";
    }
}

TEST_F(Delivery, HaltLastsWithoutAnEnabledRequestOrWithAZeroCharge) {
    bus->write16(kIoIme, 1);
    bus->write16(kIoIe, 2);
    bus->io.raise_irq(1); // requested but not enabled
    bus->io.halted = 1;
    tick_on_guest(4);
    EXPECT_EQ(bus->io.halted, 1) << "IF 1, IE 2";
    bus->write16(kIoIe, 1);
    tick_on_guest(0);
    EXPECT_EQ(bus->io.halted, 1) << "a zero charge";
    EXPECT_EQ(g_runtime_clk, 4u);
    EXPECT_EQ(g_runtime_irq_entries, 0u);
    EXPECT_EQ(runtime_irq_log_count(), 0u);
    EXPECT_EQ(g_fx_handler_runs, 0u);
}

} // namespace
} // namespace halvane::test
