// The software BIOS reached the way a game reaches it: a translated SWI
// instruction calls runtime_swi, which offers the number to the installed
// hook. A taken SWI costs the call's own cycles plus 1 and the sequential
// fetch wait of the SWI's address, and never enters Supervisor mode.
#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/bios_hle/runtime_hooks.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/psr/psr.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kWaitcnt = 0x04000204u;
constexpr std::uint64_t kDivCost = 24; // 7 / -2

class SwiTakenBySoftwareBios : public GuestFixture {};

TEST_F(SwiTakenBySoftwareBios, ChargesOnePlusTheFetchWaitAndChangesNoMode) {
    struct Case {
        const char* what;
        std::uint32_t pc;
        bool thumb;
        std::uint16_t waitcnt;
        std::uint64_t w; // the sequential fetch wait of the SWI's own address
    };
    const Case cases[] = {
        {"thumb in ROM, power-on waits (s16 of wait state 0)", FX_THUMB_DIV, true, 0x0000, 2},
        {"arm in ROM, power-on waits (s32 of wait state 0)", FX_ARM_DIV, false, 0x0000, 5},
        {"thumb in ROM, one-cycle second access", FX_THUMB_DIV, true, 0x0010, 1},
        {"arm in ROM, one-cycle second access", FX_ARM_DIV, false, 0x0010, 3},
        {"arm in ROM, slow first access leaves the sequential wait", FX_ARM_DIV, false, 0x000C, 5},
        {"thumb in IWRAM", FX_IWRAM_THUMB_DIV, true, 0x0000, 0},
    };
    for (const Case& c : cases) {
        SetUp(); // a fresh machine for each case
        const std::uint32_t old = 0x20000000u | (c.thumb ? CPSR_T_BIT : 0u) | kSystem;
        g_cpu.cpsr = old;
        g_cpu.R[0] = 7;
        g_cpu.R[1] = static_cast<std::uint32_t>(-2);
        g_cpu.R[3] = 0xA3;
        g_cpu.R[14] = 0x0800AAAA;
        g_cpu.spsr_bank[3] = 0x1234001F;
        bios_hle_set_mode(1);
        std::uint64_t before = 0, after = 0;
        on_guest([&] {
            bus_write_u16(kWaitcnt, c.waitcnt);
            before = g_runtime_clk;
            runtime_dispatch(c.pc);
            after = g_runtime_clk;
        });
        const std::uint32_t ret = c.pc + (c.thumb ? 2u : 4u);

        EXPECT_EQ(g_cpu.R[0], static_cast<std::uint32_t>(-3)) << c.what << ": quotient";
        EXPECT_EQ(g_cpu.R[1], 1u) << c.what << ": remainder";
        EXPECT_EQ(g_cpu.R[3], 3u) << c.what << ": absolute quotient";
        EXPECT_EQ(after - before, kDivCost + 1 + c.w)
            << c.what << ": cycles, expected Div " << kDivCost << " + 1 + w " << c.w;
        EXPECT_EQ(g_cpu.cpsr, old) << c.what << ": CPSR " << hex(g_cpu.cpsr);
        EXPECT_EQ(g_cpu.R[15], ret) << c.what << ": R15 " << hex(g_cpu.R[15]);
        EXPECT_EQ(g_cpu.R[13], 0x03007F00u) << c.what << ": System stack";
        EXPECT_EQ(g_cpu.R[14], 0x0800AAAAu) << c.what << ": LR " << hex(g_cpu.R[14]);
        EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u) << c.what << ": Supervisor stack";
        EXPECT_EQ(g_cpu.spsr_bank[3], 0x1234001Fu) << c.what << ": SPSR_svc";
        EXPECT_EQ(g_fx_swi.runs, 0u) << c.what << ": the BIOS SWI vector ran";
        EXPECT_EQ(g_runtime_swi_ledger.count, 0u) << c.what << ": ledger entries";
    }
}

TEST_F(SwiTakenBySoftwareBios, TranslatedBiosModeSendsTheSameSwiToTheVector) {
    bios_hle_set_mode(0);
    g_cpu.cpsr = CPSR_T_BIT | kSystem;
    on_guest([] { runtime_dispatch(FX_THUMB_DIV); });
    EXPECT_EQ(g_fx_swi.runs, 1u) << "the BIOS SWI vector runs";
    EXPECT_EQ(g_fx_swi.r14, FX_THUMB_DIV + 2u) << hex(g_fx_swi.r14);
    EXPECT_EQ(g_cpu.cpsr, CPSR_T_BIT | kSystem) << hex(g_cpu.cpsr);
}

} // namespace
} // namespace halvane::test
