// PSR transfers, mode switches with banked registers, exception returns and
// the PSR bits that exist.
#include "armv4t/bridge/interp_state.hpp"
#include "interp_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace interp_test {
namespace {

using armv4t::kModeFiq;
using armv4t::kModeIrq;
using armv4t::kModeSupervisor;
using armv4t::kModeSystem;
using armv4t::kModeUser;
using armv4t::StepResult;

// Bits 16-19 of an MSR word choose the fields written: 1 is the control byte, 8 the flags byte, 9
// both and F all four. Bit 22 selects the SPSR instead of the CPSR, which is the difference
// between 0xE129F000 and 0xE169F000.
constexpr std::uint32_t kMsrCpsrC_R0 = 0xE121F000;
constexpr std::uint32_t kMsrCpsrF_R0 = 0xE128F000;
constexpr std::uint32_t kMsrCpsrFc_R0 = 0xE129F000;
constexpr std::uint32_t kMsrCpsrAll_R0 = 0xE12FF000;
constexpr std::uint32_t kMsrSpsrFc_R0 = 0xE169F000;
constexpr std::uint32_t kMrsR1Cpsr = 0xE10F1000;
constexpr std::uint32_t kMrsR1Spsr = 0xE14F1000;

class PsrTest : public InterpTest {
public:
    // Replaces the whole control byte, so I, F and T are cleared along with the mode change. It
    // overwrites R0 and puts R15 back to kPc, so callers must load R0 again afterwards.
    void msr_control(std::uint32_t mode) {
        cpu.r[0] = mode;
        cpu.r[15] = kPc;
        arm(kMsrCpsrC_R0);
    }
};

// The live R13 and R14 sit in cpu.r, and a mode switch saves them to the old bank before loading
// the new one. The banks seen here are 0 for System, 2 for IRQ and 3 for Supervisor.
TEST_F(PsrTest, MsrSwitchesBanksSvcIrqSys) {
    cpu.r[13] = 0x5500;
    cpu.r[14] = 0x5514;
    msr_control(kModeSupervisor);
    EXPECT_EQ(cpu.current_mode(), kModeSupervisor);
    cpu.r[13] = 0x3300;
    cpu.r[14] = 0x3314;
    msr_control(kModeIrq);
    // Supervisor's values reach bank 3 only now, when the switch to IRQ leaves that mode.
    EXPECT_EQ(cpu.banked_r13[3], 0x3300u);
    EXPECT_EQ(cpu.banked_r14[3], 0x3314u);
    cpu.r[13] = 0x2200;
    cpu.r[14] = 0x2214;
    msr_control(kModeSystem); // from IRQ: R13/R14 into bank 2, bank 0 loaded
    EXPECT_EQ(cpu.banked_r13[2], 0x2200u);
    EXPECT_EQ(cpu.banked_r14[2], 0x2214u);
    EXPECT_EQ(cpu.r[13], 0x5500u);
    EXPECT_EQ(cpu.r[14], 0x5514u);
    msr_control(kModeSupervisor);
    EXPECT_EQ(cpu.r[13], 0x3300u);
    EXPECT_EQ(cpu.r[14], 0x3314u);
}

TEST_F(PsrTest, FiqBanksR8ToR12) {
    for (int i = 8; i <= 12; ++i)
        cpu.r[i] = 0x100u + i;
    msr_control(kModeFiq);
    // Entering FIQ parks the shared R8-R12 in usr_r8_r12, so R8 is kept there as 0x108. The new
    // values written here must not leak into other modes.
    for (int i = 8; i <= 12; ++i) {
        EXPECT_EQ(cpu.usr_r8_r12[i - 8], 0x100u + i) << "r" << i;
        cpu.r[i] = 0xF00u + i;
    }
    // Leaving FIQ for a mode other than User still brings the shared registers back, since only
    // FIQ has its own R8-R12.
    msr_control(kModeSupervisor);
    for (int i = 8; i <= 12; ++i) {
        EXPECT_EQ(cpu.r[i], 0x100u + i) << "r" << i;
        EXPECT_EQ(cpu.fiq_r8_r12[i - 8], 0xF00u + i) << "r" << i;
    }
    msr_control(kModeFiq);
    EXPECT_EQ(cpu.r[8], 0xF08u);
}

TEST_F(PsrTest, SpsrRoundTripKeepsOnlyImplementedBits) {
    msr_control(kModeIrq);
    cpu.r[0] = 0xFFFFFFFF;
    arm(kMsrSpsrFc_R0);
    arm(kMrsR1Spsr);
    // Only the four condition flags and the low byte survive: 0xFFFFFFFF reads back as 0xF00000FF.
    // In the next write, 0x0A5A5A13 has a zero top nibble, so just 0x13 remains.
    EXPECT_EQ(cpu.r[1], 0xF00000FFu);
    cpu.r[0] = 0x0A5A5A13;
    arm(kMsrSpsrFc_R0);
    arm(kMrsR1Spsr);
    EXPECT_EQ(cpu.r[1], 0x00000013u);
    // The CPSR drops the same bits.
    cpu.r[0] = 0x5FFFFF1F;
    arm(kMsrCpsrAll_R0);
    arm(kMrsR1Cpsr);
    EXPECT_EQ(cpu.r[1], 0x5000001Fu);
}

// Bank 0 belongs to modes without an SPSR. A write must leave its entry alone, while a read still
// returns what the entry holds.
TEST_F(PsrTest, SpsrWritesInUserAndSystemGoNowhere) {
    cpu.spsr[0] = 0x10;
    cpu.r[0] = 0xF000001F;
    arm(kMsrSpsrFc_R0);
    EXPECT_EQ(cpu.spsr[0], 0x10u);
    arm(kMrsR1Spsr); // reads the bank-0 entry
    EXPECT_EQ(cpu.r[1], 0x10u);
}

TEST_F(PsrTest, UserModeMsrChangesFlagsOnly) {
    msr_control(kModeUser);
    cpu.r[0] = 0xF00000DF; // flags, I, F, T and System
    arm(kMsrCpsrFc_R0);
    // User mode may write the flags byte but not the control byte. From 0xF00000DF only 0xF0000000
    // is taken, and the mode bits stay 0x10.
    EXPECT_EQ(cpu.current_mode(), kModeUser);
    EXPECT_EQ(cpu.packed_cpsr(), 0xF0000010u);
    cpu.r[0] = 0;
    arm(kMsrCpsrF_R0);
    EXPECT_EQ(cpu.packed_cpsr(), 0x00000010u);
}

TEST_F(PsrTest, FlagSettingWriteToPcIsAnExceptionReturnOutsideUserSystem) {
    cpu.r[13] = 0x5500;
    msr_control(kModeIrq);
    cpu.r[13] = 0x2200;
    cpu.spsr[2] = 0x6000001F; // System, Z and C
    cpu.r[14] = 0x08000103;
    // With Rd = R15 and the S bit set, the SPSR replaces the whole CPSR. The mode goes from IRQ to
    // System, so R13 must be banked as well: 0x2200 goes to bank 2 and 0x5500 comes back.
    EXPECT_EQ(arm(0xE1B0F00E), StepResult::ExceptionReturn); // movs pc, lr
    EXPECT_EQ(cpu.r[15], 0x08000103u) << "not aligned";
    EXPECT_EQ(cpu.packed_cpsr(), 0x6000001Fu);
    EXPECT_EQ(cpu.r[13], 0x5500u);
    EXPECT_EQ(cpu.banked_r13[2], 0x2200u);

    // In System the same instruction only branches and sets flags.
    cpu.r[15] = kPc;
    cpu.r[14] = 0;
    // The return above left the CPU in System mode, where there is no SPSR to restore. Moving zero
    // therefore sets Z from the result.
    EXPECT_EQ(arm(0xE1B0F00E), StepResult::Branch);
    EXPECT_EQ(cpu.r[15], 0u);
    EXPECT_EQ(flags_text(cpu.flags), "-ZC-"); // C from the SPSR, kept by LSL #0

    // subs pc, lr, #4 back to Thumb code.
    msr_control(kModeIrq);
    // 0x3F is System mode with T set. The target is 0x08000206 - 4 = 0x08000202, and execution
    // state must follow the restored T bit.
    cpu.spsr[2] = 0x3F;
    cpu.r[14] = 0x08000206;
    EXPECT_EQ(arm(0xE25EF004), StepResult::ExceptionReturn);
    EXPECT_EQ(cpu.r[15], 0x08000202u);
    EXPECT_EQ(cpu.thumb, 1);
}

TEST_F(PsrTest, CompareWithPcDestinationRestoresTheSpsr) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint32_t word;
    };
    const Case cases[] = {
        {"cmp in IRQ", kModeIrq, 0xE150F001},
        {"teq in SVC", kModeSupervisor, 0xE130F001},
    };
    // Each case gives System and the exception mode different stack pointers. Seeing 0x7700
    // afterwards proves that the restore switched banks and did not merely copy the CPSR bits.
    for (const Case& c : cases) {
        set_mode(kModeSystem);
        cpu.r[13] = 0x7700;
        set_mode(c.mode);
        cpu.r[13] = 0x1100;
        cpu.spsr[armv4t::bank_of_mode(c.mode)] = 0x9000001F; // N V, System
        cpu.r[0] = 1;
        cpu.r[1] = 1; // the ALU would say Z and C
        cpu.r[15] = kPc;
        EXPECT_EQ(arm(c.word), StepResult::Next) << c.name;
        EXPECT_EQ(cpu.packed_cpsr(), 0x9000001Fu) << c.name;
        EXPECT_EQ(cpu.r[13], 0x7700u) << c.name;
        // A compare writes no result, so naming R15 as destination does not branch: R15 just moves
        // on by 4.
        EXPECT_EQ(cpu.r[15], kPc + 4) << c.name;
    }
    // In System: an ordinary compare.
    cpu.r[15] = kPc;
    // The last case returned to System with N and V set and R0 equal to R1. The compare now sets Z
    // and C and clears N and V, giving 0x6000001F.
    EXPECT_EQ(arm(0xE150F001), StepResult::Next);
    EXPECT_EQ(cpu.packed_cpsr(), 0x6000001Fu);
    // Thumb CMP PC, r0 in IRQ only sets flags.
    set_mode(kModeIrq);
    cpu.r[15] = kPc;
    // R15 reads as the instruction address plus 4 in Thumb state, so this value makes both
    // operands equal.
    cpu.r[0] = kPc + 4;
    EXPECT_EQ(thumb(0x4587), StepResult::Next);
    EXPECT_EQ(cpu.current_mode(), kModeIrq);
    EXPECT_EQ(flags_text(cpu.flags), "-ZC-");
}

TEST_F(PsrTest, ExceptionEntryAndReturnHelpers) {
    cpu.r[13] = 0x5500;
    cpu.r[14] = 0x5514;
    cpu.flags = armv4t::kFlagC | armv4t::kFlagT;
    cpu.thumb = 1;
    cpu.enter_irq(0x08000100);
    EXPECT_EQ(cpu.current_mode(), kModeIrq);
    EXPECT_EQ(cpu.spsr[2], 0x2000003Fu);
    EXPECT_EQ(cpu.r[14], 0x08000104u);
    EXPECT_EQ(cpu.r[15], 0x18u);
    EXPECT_EQ(cpu.thumb, 0);
    EXPECT_EQ(cpu.packed_cpsr(), 0x20000092u);
    cpu.return_from_exception(0x08000101);
    EXPECT_EQ(cpu.r[15], 0x08000101u);
    EXPECT_EQ(cpu.packed_cpsr(), 0x2000003Fu);
    EXPECT_EQ(cpu.r[13], 0x5500u);

    cpu.enter_swi(0x08000200);
    EXPECT_EQ(cpu.current_mode(), kModeSupervisor);
    // enter_swi stores the given address in R14 unchanged, whereas enter_irq adds 4. A SWI handler
    // returns with movs pc, lr and an interrupt handler with subs pc, lr, #4.
    EXPECT_EQ(cpu.r[14], 0x08000200u);
    EXPECT_EQ(cpu.r[15], 0x08u);
    // An SPSR with an invalid mode restores bank 0 and the User R8-R12.
    cpu.spsr[3] = 0x00000005;
    cpu.restore_cpsr_from_spsr();
    EXPECT_EQ(cpu.r[13], 0x5500u);
    EXPECT_EQ(cpu.current_bank(), 0);
    // User and System have nothing to restore.
    set_mode(kModeSystem);
    std::uint32_t before = cpu.packed_cpsr();
    cpu.restore_cpsr_from_spsr();
    EXPECT_EQ(cpu.packed_cpsr(), before);
}

TEST(InterpState, RoundTripThroughTheRuntimeRecord) {
    GbaCpuState record{};
    for (int i = 0; i < 16; ++i)
        record.R[i] = 0x1000u + i;
    // In the low byte, 0x71 is F (0x40), T (0x20) and FIQ mode (0x11). The 5 in bits 24-27 and the
    // FFFF below it are there to show that these bits are dropped.
    record.cpsr = 0xA5FFFF71; // N C, bits 8-27 set, F, T, FIQ
    for (int i = 0; i < 6; ++i) {
        record.r13_bank[i] = 0x1300u + i;
        record.r14_bank[i] = 0x1400u + i;
        record.spsr_bank[i] = 0x50u + i;
    }
    for (int i = 0; i < 5; ++i) {
        record.usr_r8_r12[i] = 0x800u + i;
        record.fiq_r8_r12[i] = 0xF80u + i;
    }
    armv4t::CpuState cpu;
    cpu.flags = 0x80; // a bit without meaning, kept
    armv4t::load_interp_state(record, cpu);
    EXPECT_EQ(cpu.current_mode(), kModeFiq);
    EXPECT_EQ(cpu.thumb, 1);
    EXPECT_EQ(cpu.flags, 0x80 | armv4t::kFlagN | armv4t::kFlagC | armv4t::kFlagF | armv4t::kFlagT);
    // The record's R[] already holds the live registers of its mode. Swapping in the FIQ copies on
    // load would replace 0x1008 with 0xF80.
    EXPECT_EQ(cpu.r[8], 0x1008u) << "no bank switch on load";
    EXPECT_EQ(cpu.r[13], 0x100Du);
    EXPECT_EQ(cpu.spsr[1], 0x51u);
    EXPECT_EQ(cpu.usr_r8_r12[0], 0x800u);

    GbaCpuState back{};
    armv4t::store_interp_state(cpu, back);
    EXPECT_EQ(back.cpsr, 0xA0000071u) << "bits 8-27 do not exist";
    // Only the CPSR may differ after the round trip, so it is set to its reduced form before the
    // records are compared byte for byte.
    record.cpsr = 0xA0000071;
    EXPECT_EQ(std::memcmp(&back, &record, sizeof back), 0);
}

} // namespace
} // namespace interp_test
