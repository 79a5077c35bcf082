// PSR access, the register banks and exception return with its bookkeeping.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"

namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Works on registers and bookkeeping alone, with no bus or dispatch table. R[i] starts as 0x100 +
// i, so an untouched R13 reads 0x10D. Tests assign g_cpu.cpsr directly to choose a starting mode;
// that moves no banks, unlike a mode change made through the runtime.
class Psr : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        for (std::uint32_t i = 0; i < 16; ++i)
            g_cpu.R[i] = 0x100 + i;
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

TEST_F(Psr, MsrCpsrMasksByFieldAndMode) {
    struct Case {
        const char* what;
        std::uint32_t cpsr, value, fields, want;
    };
    // Field bits 1, 2, 4 and 8 select the CPSR bytes from low to high, but only bits 0-7 and 28-31
    // exist, and User mode may change only the latter. In the second row 0xFF000000 loses bits
    // 24-27, leaving 0xF0000000, and the old 0x10 stays, giving 0xF0000010.
    const Case cases[] = {
        {"User c: mode, I, F, T stay", 0x00000010, 0x000000FF, 0x1, 0x00000010},
        {"User f: flags change, bits 24-27 are not kept", 0x00000010, 0xFF000000, 0x8, 0xF0000010},
        {"User all fields: still only the flags", 0x40000030, 0x9FFFFF1F, 0xF, 0x90000030},
        {"System f", 0x0000001F, 0xA0000000, 0x8, 0xA000001F},
        {"System c sets T like any control bit", 0xF000001F, 0x0000003F, 0x1, 0xF000003F},
        {"System x and s: no bits there", 0x0000001F, 0x0FFFFF00, 0x6, 0x0000001F},
        {"IRQ c to System", 0x00000092, 0x0000001F, 0x1, 0x0000001F},
        {"no fields", 0x0000001F, 0xFFFFFFFF, 0x0, 0x0000001F},
    };
    for (const Case& c : cases) {
        g_cpu.cpsr = c.cpsr;
        runtime_msr_cpsr(c.value, c.fields);
        EXPECT_EQ(g_cpu.cpsr, c.want) << c.what << ": got " << hex(g_cpu.cpsr);
        EXPECT_EQ(runtime_mrs_cpsr(), c.want) << c.what;
    }
}

// Bank 0 belongs to User and System, bank 2 to IRQ. A switch stores the live R13 and R14 in the
// bank of the mode being left, then loads those of the new mode.
TEST_F(Psr, IrqToSystemAndBackSwapsR13AndR14) {
    g_cpu.cpsr = 0x92;
    g_cpu.r13_bank[0] = 0x03007F00;
    g_cpu.r14_bank[0] = 0x08000123;
    g_cpu.R[13] = 0x03007FA0;
    g_cpu.R[14] = 0x08000456;
    runtime_msr_cpsr(0x9F, 0x1);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r14_bank[2], 0x08000456u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], 0x08000123u);
    EXPECT_EQ(g_cpu.R[8], 0x108u) << "R8-R12 are shared outside FIQ";

    // While a mode is active its bank entry is out of date. The new value lives only in R[13]
    // until the next switch writes it to bank 0.
    g_cpu.R[13] = 0x03007E00; // System's SP moves
    runtime_msr_cpsr(0x92, 0x1);
    EXPECT_EQ(g_cpu.R[13], 0x03007FA0u);
    EXPECT_EQ(g_cpu.R[14], 0x08000456u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007E00u);
}

// FIQ alone has its own R8-R12. Leaving it stores the live five in fiq_r8_r12 and loads
// usr_r8_r12, which the other modes share; entering it does the opposite.
TEST_F(Psr, FiqToSupervisorSwapsR8ToR12) {
    g_cpu.cpsr = 0xD1;
    for (int i = 0; i < 5; ++i) {
        g_cpu.R[8 + i] = 0xF10 + i;
        g_cpu.usr_r8_r12[i] = 0x510 + i;
    }
    runtime_msr_cpsr(0xD3, 0x1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_cpu.fiq_r8_r12[i], 0xF10u + i) << "R" << 8 + i << " saved as FIQ's";
        EXPECT_EQ(g_cpu.R[8 + i], 0x510u + i) << "R" << 8 + i << " loaded from the User copy";
    }
    // Changed in Supervisor mode, so the new value must land in the shared copy and not in FIQ's.
    g_cpu.R[9] = 0x999;
    runtime_msr_cpsr(0xD1, 0x1);
    EXPECT_EQ(g_cpu.usr_r8_r12[1], 0x999u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g_cpu.R[8 + i], 0xF10u + i) << "R" << 8 + i << " back to FIQ's";
}

// 0x15 is not a defined mode. The CPSR still takes it, and it uses bank 0 like User and System, so
// coming from System neither R13 nor the bank entry changes.
TEST_F(Psr, InvalidModesShareBankZero) {
    g_cpu.cpsr = 0x1F;
    g_cpu.r13_bank[0] = 0xAAAA;
    runtime_msr_cpsr(0x15, 0x1);
    EXPECT_EQ(g_cpu.cpsr, 0x15u);
    EXPECT_EQ(g_cpu.R[13], 0x10Du) << "System to an invalid mode moves nothing";
    EXPECT_EQ(g_cpu.r13_bank[0], 0xAAAAu);

    // R13 still holds 0x10D, now as Supervisor's. This switch does cross banks, so it is saved in
    // bank 3 and 0xAAAA is loaded.
    g_cpu.cpsr = 0x13;
    runtime_msr_cpsr(0x15, 0x1);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x10Du) << "Supervisor's SP banked";
    EXPECT_EQ(g_cpu.R[13], 0xAAAAu) << "the invalid mode sees the User SP";
}

// User and System have no SPSR: a write is dropped and a read gives entry 0. In an exception mode,
// the mode's own entry is used.
TEST_F(Psr, SpsrOnlyInExceptionModes) {
    g_cpu.cpsr = 0x1F;
    g_cpu.spsr_bank[0] = 0x60000010;
    runtime_msr_spsr(0xFFFFFFFF, 0xF);
    EXPECT_EQ(g_cpu.spsr_bank[0], 0x60000010u) << "MSR SPSR in System changes nothing";
    EXPECT_EQ(runtime_mrs_spsr(), 0x60000010u) << "MRS SPSR in System reads entry 0";

    g_cpu.cpsr = 0x92;
    g_cpu.spsr_bank[2] = 0x0000001F;
    // Fields 9 is the lowest and highest byte. The value 0xFFFFFF30 becomes 0xF0000030, and the
    // flags-only write after it clears just the top, leaving 0x30.
    runtime_msr_spsr(0xFFFFFF30, 0x9);
    EXPECT_EQ(g_cpu.spsr_bank[2], 0xF0000030u)
        << "bits 8-27 dropped, got " << hex(g_cpu.spsr_bank[2]);
    runtime_msr_spsr(0x00000000, 0x8);
    EXPECT_EQ(runtime_mrs_spsr(), 0x00000030u);

    // Stored straight into the bank, past the mask that MSR applies, so this shows that reading
    // masks as well.
    g_cpu.spsr_bank[2] = 0x0F00FF1F; // loaded from elsewhere: unimplemented bits never read back
    EXPECT_EQ(runtime_mrs_spsr(), 0x0000001Fu);
}

TEST_F(Psr, UserBankRegisters) {
    struct Case {
        std::uint32_t mode, reg;
        std::uint32_t* where;
    };
    // Where the User register lives depends on the current mode: in FIQ, R8-R14 are in the saved
    // copies; in IRQ only R13 and R14 are; in User and System the live register is used. The last
    // row shows that only the low four bits of the number count: 0x1D selects R13.
    const Case cases[] = {
        {0x11, 8, &g_cpu.usr_r8_r12[0]}, {0x11, 12, &g_cpu.usr_r8_r12[4]},
        {0x11, 13, &g_cpu.r13_bank[0]},  {0x11, 7, &g_cpu.R[7]},
        {0x12, 8, &g_cpu.R[8]},          {0x12, 14, &g_cpu.r14_bank[0]},
        {0x10, 13, &g_cpu.R[13]},        {0x1F, 14, &g_cpu.R[14]},
        {0x13, 15, &g_cpu.R[15]},        {0x13, 0x1D, &g_cpu.r13_bank[0]},
    };
    for (const Case& c : cases) {
        g_cpu.cpsr = c.mode;
        *c.where = 0x5EED0000 + c.reg;
        EXPECT_EQ(runtime_read_user_reg(c.reg), 0x5EED0000u + c.reg)
            << "mode " << hex(c.mode) << " reg " << c.reg;
        runtime_write_user_reg(c.reg, 0xC0DE);
        EXPECT_EQ(*c.where, 0xC0DEu) << "mode " << hex(c.mode) << " reg " << c.reg;
    }
}

// A return refills the pipeline with one non-sequential and one sequential fetch at the target.
// The width comes from the state being returned to, so T in the SPSR picks the 16-bit waits and T
// clear the 32-bit ones.
TEST_F(Psr, RefillAtTheReturnTarget) {
    g_cpu.cpsr = 0x93;
    g_cpu.spsr_bank[3] = 0x3F;
    // The first address past the sixteen 16 MB regions costs nothing.
    EXPECT_EQ(runtime_exception_return_refill(0x10000000), 0u);
    EXPECT_EQ(runtime_exception_return_refill(0x08000000),
              std::uint32_t{g_runtime_waits.n16[8]} + g_runtime_waits.s16[8]);
    g_cpu.spsr_bank[3] = 0x1F;
    EXPECT_EQ(runtime_exception_return_refill(0x08000000),
              std::uint32_t{g_runtime_waits.n32[8]} + g_runtime_waits.s32[8]);
    g_cpu.cpsr = 0x3F; // System: the CPSR's state
    EXPECT_EQ(runtime_exception_return_refill(0x02000000),
              std::uint32_t{g_runtime_waits.n16[2]} + g_runtime_waits.s16[2]);
}

// Returning from IRQ mode writes the current IRQ depth to the iret marker, by which the wait for a
// handler knows that its own level has returned and not a nested one.
TEST_F(Psr, IrqReturnSetsTheIretMarker) {
    g_cpu.cpsr = 0x92;
    g_cpu.spsr_bank[2] = 0x3F;
    g_cpu.r13_bank[0] = 0x03007F00;
    g_runtime_irq_depth = 2;
    runtime_exception_return(0x08000200);
    EXPECT_EQ(g_cpu.cpsr, 0x3Fu);
    EXPECT_EQ(g_cpu.R[15], 0x08000200u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    // IRQ's live R13, 0x10D, was saved before System's was loaded.
    EXPECT_EQ(g_cpu.r13_bank[2], 0x10Du);
    EXPECT_EQ(g_runtime_iret_depth, 2u);

    // In User or System an exception return is a plain branch.
    runtime_exception_return(0x08000300);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(g_cpu.cpsr, 0x3Fu);
}

// Leaving FIQ with an undefined mode in the SPSR must load the shared R8-R12 as well as R13 and
// R14 of bank 0.
TEST_F(Psr, InvalidModeInTheSpsrRestoresBankZero) {
    g_cpu.cpsr = 0xD1;
    g_cpu.spsr_bank[1] = 0x15;
    g_cpu.r13_bank[0] = 0x03007F00;
    g_cpu.r14_bank[0] = 0x08000111;
    for (int i = 0; i < 5; ++i)
        g_cpu.usr_r8_r12[i] = 0x510 + i;
    runtime_exception_return(0x08000400);
    EXPECT_EQ(g_cpu.cpsr, 0x15u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], 0x08000111u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g_cpu.R[8 + i], 0x510u + i) << "R" << 8 + i;
    EXPECT_EQ(g_cpu.R[15], 0x08000400u);
}

// The return address is compared with the ledger without bit 0. On a match the pc is used as
// given, so 0x08000105 stays odd; otherwise the recorded 0x08000105 is used with bit 0 cleared.
TEST_F(Psr, SupervisorReturnFollowsTheLedger) {
    struct Case {
        const char* what;
        std::uint32_t pc, want_r15;
        bool override_line;
    };
    const Case cases[] = {
        {"the recorded continuation", 0x08000104, 0x08000104, false},
        {"differs only in bit 0", 0x08000105, 0x08000105, false},
        {"elsewhere: the continuation wins", 0x08000200, 0x08000104, true},
    };
    for (const Case& c : cases) {
        // Set again in each pass, because the return before it restored 0x3F from the SPSR.
        g_cpu.cpsr = 0x93;
        g_cpu.spsr_bank[3] = 0x3F;
        runtime_swi_ledger_push(0x08000105, 0x08000102);
        ::testing::internal::CaptureStderr();
        runtime_exception_return(c.pc);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_cpu.R[15], c.want_r15) << c.what << ": got " << hex(g_cpu.R[15]);
        EXPECT_EQ(g_runtime_swi_ledger.count, 0u) << c.what;
        EXPECT_EQ(err, c.override_line
                           ? "runtime_arm: SWI-return ledger override: SVC return wants "
                             "pc=0x08000200 but the SWI at 0x08000102 recorded continuation "
                             "0x08000105 \xE2\x80\x94 keeping the recorded continuation (issue "
                             "#30 R1)\n"
                           : "")
            << c.what;
    }
    // The loop's returns have popped what was pushed, so this one finds the ledger empty.
    g_cpu.cpsr = 0x93;
    runtime_exception_return(0x08000700);
    EXPECT_EQ(g_cpu.R[15], 0x08000700u) << "an empty ledger keeps the pc";
}

// With 65 pushes into 64 places the entries move down by one. Entry 0 is then push 1, at
// 0x08001004, and entry 63 is push 64, at 0x08001000 + 256 = 0x08001100.
TEST_F(Psr, LedgerKeepsTheNewest64) {
    for (std::uint32_t i = 0; i < 65; ++i)
        runtime_swi_ledger_push(0x08001000 + 4 * i, 0x08000FFE + 4 * i);
    ASSERT_EQ(g_runtime_swi_ledger.count, 64u);
    EXPECT_EQ(g_runtime_swi_ledger.entries[0].continuation, 0x08001004u) << "the oldest went";
    EXPECT_EQ(g_runtime_swi_ledger.entries[63].continuation, 0x08001100u);
    EXPECT_EQ(g_runtime_swi_ledger.entries[63].swi_pc, 0x080010FEu);
    runtime_swi_ledger_clear();
    EXPECT_EQ(g_runtime_swi_ledger.count, 0u);
}

// Here only the bookkeeping of a return is done, chosen by the mode passed in: 0x12 sets the iret
// marker, while 0x13 pops the ledger and may correct R15.
TEST_F(Psr, InterpreterReturnsKeepTheBooks) {
    g_runtime_irq_depth = 3;
    runtime_note_exception_return(0x12);
    EXPECT_EQ(g_runtime_iret_depth, 3u);

    runtime_swi_ledger_push(0x08000104, 0x08000102);
    g_cpu.R[15] = 0x08000500;
    ::testing::internal::CaptureStderr();
    runtime_note_exception_return(0x13);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_NE(err.find("SWI-return ledger override"), std::string::npos) << err;
    EXPECT_EQ(g_runtime_swi_ledger.count, 0u);

    runtime_swi_ledger_push(0x08000104, 0x08000102);
    // Differs from the 3 noted earlier, so a marker wrongly written for System mode would show.
    g_runtime_irq_depth = 5;
    runtime_note_exception_return(0x1F);
    EXPECT_EQ(g_runtime_iret_depth, 3u);
    EXPECT_EQ(g_runtime_swi_ledger.count, 1u) << "other modes leave the ledger";
}

// This restores the CPSR and the banks and nothing else. Going from Supervisor to IRQ loads R13
// from bank 2, but R15 and the ledger stay, unlike in runtime_exception_return.
TEST_F(Psr, RestoreCpsrFromSpsr) {
    g_cpu.cpsr = 0x1F;
    g_cpu.spsr_bank[0] = 0x12;
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu) << "nothing in System";

    g_cpu.cpsr = 0x93;
    g_cpu.spsr_bank[3] = 0xF0000092;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.R[15] = 0x1234;
    runtime_swi_ledger_push(0x08000104, 0x08000102);
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(g_cpu.cpsr, 0xF0000092u);
    EXPECT_EQ(g_cpu.R[13], 0x03007FA0u);
    EXPECT_EQ(g_cpu.R[15], 0x1234u);
    EXPECT_EQ(g_runtime_swi_ledger.count, 1u) << "no ledger bookkeeping";
}

} // namespace
