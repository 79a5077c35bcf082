// SWI entry: declined by the software BIOS (Supervisor mode, the BIOS
// handler, its exception return through the ledger), taken by it, and from
// Supervisor mode itself.
#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/psr/psr.hpp"

namespace halvane::test {
namespace {

// Copied at the handler's first instruction, because the exception return has already popped the
// entry when run_from comes back.
SwiLedger g_ledger_at_handler;
// All ones means the hook was not called; the SWI numbers expected here are 5 and 0x0B.
std::uint32_t g_hook_number = 0xFFFFFFFF;

class Swi : public GuestFixture {
protected:
    void SetUp() override {
        GuestFixture::SetUp();
        g_ledger_at_handler = {};
        g_hook_number = 0xFFFFFFFF;
        // The hook is a plain function pointer, so the lambda cannot capture the fixture. That is
        // why the copy goes into a file-level variable.
        g_fx_on_swi = [] { g_ledger_at_handler = g_runtime_swi_ledger; };
    }
    void run_from(std::uint32_t pc) {
        on_guest([pc] { runtime_dispatch(pc); });
    }
};

TEST_F(Swi, ThumbSwiDeclinedEntersSupervisorAndReturnsThroughTheLedger) {
    // This is 0x6000007F. Entry turns mode 0x1F into 0x13, adds I (0x80), drops T (0x20) and keeps
    // F (0x40), which gives 0x600000D3.
    const std::uint32_t old = 0x60000000 | 0x40 | CPSR_T_BIT | kSystem; // Z C, F, Thumb
    g_cpu.cpsr = old;
    run_from(FX_THUMB_SWI);
    ASSERT_EQ(g_fx_swi.runs, 1u);
    EXPECT_EQ(g_fx_swi.r14, 0x08000104u) << "LR";
    EXPECT_EQ(g_fx_swi.spsr, old) << "SPSR_svc " << hex(g_fx_swi.spsr);
    EXPECT_EQ(g_fx_swi.cpsr, 0x600000D3u)
        << "mode 0x13, I set, T clear, F and flags kept, got " << hex(g_fx_swi.cpsr);
    EXPECT_EQ(g_fx_swi.r13, 0x03007FE0u) << "Supervisor stack";
    EXPECT_EQ(g_fx_swi.r15_on_entry, 0x08u);
    // The fixture's first instruction costs 1; the SWI 3 + s16 of the ROM, before the handler.
    EXPECT_EQ(g_fx_swi.clk, 1u + 3u + g_runtime_waits.s16[8]);
    ASSERT_EQ(g_ledger_at_handler.count, 1u);
    EXPECT_EQ(g_ledger_at_handler.entries[0].continuation, 0x08000104u);
    EXPECT_EQ(g_ledger_at_handler.entries[0].swi_pc, 0x08000102u);

    EXPECT_EQ(g_cpu.R[15], 0x08000104u) << "continuation";
    EXPECT_EQ(g_cpu.cpsr, old) << hex(g_cpu.cpsr);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_runtime_swi_ledger.count, 0u) << "popped by the return";
}

// A hook result of 1 means the call was handled, so the guest goes on behind the SWI with no
// ledger entry. The SWI then costs 1 + s16 instead of 3 + s16.
TEST_F(Swi, SwiTakenBySoftwareBiosChargesOneAndAFetchAndChangesNoMode) {
    g_runtime_swi_hook = [](std::uint32_t n) {
        g_hook_number = n;
        return 1;
    };
    const std::uint32_t old = CPSR_T_BIT | kSystem;
    g_cpu.cpsr = old;
    run_from(FX_THUMB_SWI);
    EXPECT_EQ(g_hook_number, 5u);
    EXPECT_EQ(g_fx_swi.runs, 0u) << "no BIOS handler";
    EXPECT_EQ(g_cpu.cpsr, old);
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_EQ(g_runtime_swi_ledger.count, 0u);
    EXPECT_EQ(g_runtime_clk, 1u + 1u + g_runtime_waits.s16[8]);
}

// Old and new mode are both Supervisor, so no bank is swapped: R13 stays 0x03007F40, while R14 is
// replaced by the return address and 0x11111111 is lost.
TEST_F(Swi, ArmSwiFromSupervisorKeepsR13AndOverwritesR14) {
    g_cpu.cpsr = 0x13;
    g_cpu.R[13] = 0x03007F40;
    g_cpu.R[14] = 0x11111111;
    g_cpu.r13_bank[3] = 0xDEADBEEF; // stale: must not be loaded
    // The hook is asked first even when it declines; its 0 sends the SWI on to the BIOS handler.
    g_runtime_swi_hook = [](std::uint32_t n) {
        g_hook_number = n;
        return 0;
    };
    run_from(FX_ARM_SWI);
    EXPECT_EQ(g_hook_number, 0x0Bu) << "ARM: bits 16-23 of the comment field";
    ASSERT_EQ(g_fx_swi.runs, 1u);
    EXPECT_EQ(g_fx_swi.r13, 0x03007F40u);
    EXPECT_EQ(g_fx_swi.r14, FX_ARM_SWI + 4);
    EXPECT_EQ(g_fx_swi.spsr, 0x13u);
    EXPECT_EQ(g_fx_swi.clk, 3u + g_runtime_waits.s32[8]);
    ASSERT_EQ(g_ledger_at_handler.count, 1u);
    EXPECT_EQ(g_ledger_at_handler.entries[0].swi_pc, FX_ARM_SWI);
    EXPECT_EQ(g_cpu.cpsr, 0x13u);
    EXPECT_EQ(g_cpu.R[15], FX_ARM_SWI + 4);
}

} // namespace
} // namespace halvane::test
