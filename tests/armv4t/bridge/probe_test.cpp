// The instruction probe's answers, its decode cache, and the bridge-mode
// slicing check that asks it.
#include <gtest/gtest.h>

#include "armv4t/bridge/insn_probe.hpp"
#include "bridge_fixture.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/irq/context.hpp"

namespace halvane::test {
namespace {

class Probe : public BridgeMachine {
protected:
    // The instruction at `pc` in IWRAM (ARM) with R1 and R2 as given.
    bool arm_at_iwram(std::uint32_t word, std::uint32_t r1, std::uint32_t r2 = 0) {
        std::memcpy(bus->iwram + 0x100, &word, sizeof word);
        // The registers are changed in a copy, so a run of probes leaves g_cpu as it was.
        GbaCpuState cpu = g_cpu;
        cpu.cpsr = 0x1F;
        cpu.R[15] = 0x03000100;
        cpu.R[1] = r1;
        cpu.R[2] = r2;
        return runtime_insn_yield_safe(*bus, cpu);
    }
};

TEST_F(Probe, Table) {
    struct Case {
        const char* what;
        std::uint32_t word, r1, r2;
        bool safe;
    };
    // Loads and stores are judged by the address they would reach: [r1, #-4] from 0x02000000 is
    // 0x01FFFFFC, outside EWRAM, so the answer is no. The shifted forms also depend on the shift:
    // lsl #2 gives 0x02000010 and is accepted, while lsr #1 (0x02000002) and lsl #5 (0x02000080)
    // are refused although both lie in EWRAM.
    const Case cases[] = {
        {"mov r0, #1", arm::mov_r0(1), 0, 0, true},
        {"ARM bx lr", arm::kBxLr, 0, 0, false},
        {"swi", arm::swi(5), 0, 0, false},
        {"swp", 0xE1010092, 0x03000000, 0, false},
        {"undefined", arm::kUndefined, 0, 0, false},
        {"ldr from the cartridge GPIO", 0xE5910000, 0x080000C4, 0, false},
        {"ldr from ROM past its header", 0xE5910000, 0x08000100, 0, true},
        {"str to ROM", 0xE5810000, 0x08000100, 0, false},
        {"ldr from IWRAM", 0xE5910000, 0x03007F00, 0, true},
        {"str to VRAM", 0xE5810000, 0x06000000, 0, true},
        {"str to IO", 0xE5810000, 0x04000000, 0, false},
        {"ldr from the BIOS", 0xE5910000, 0x00000100, 0, false},
        {"ldr [r1, r2, lsl #2] in EWRAM", 0xE7910102, 0x02000000, 4, true},
        {"ldr [r1, r2, lsr #1]", 0xE79100A2, 0x02000000, 4, false},
        {"ldr [r1, r2, lsl #5]", 0xE7910282, 0x02000000, 4, false},
        {"ldr [r1, #-4] just below EWRAM", 0xE5110004, 0x02000000, 0, false},
        {"stm base 0x03007F00", 0xE8810001, 0x03007F00, 0, true},
        {"stm base 0x04000010", 0xE8810001, 0x04000010, 0, false},
        {"stm base 0x0000003F", 0xE8810001, 0x0000003F, 0, false},
        {"ldm from ROM", 0xE8910001, 0x08000200, 0, true},
        {"stm to ROM", 0xE8810001, 0x08000200, 0, false},
        {"mrs", 0xE10F0000, 0, 0, true},
        {"mul", 0xE0000291, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arm_at_iwram(c.word, c.r1, c.r2), c.safe)
            << c.what << " (0x" << std::hex << c.word << ", r1=0x" << c.r1 << ")";
}

// Three halfwords are probed in place by moving R15 over them, then R15 goes where no instruction
// can be probed. Unlike the ARM form in the table, Thumb bx lr is expected to be safe.
TEST_F(Probe, ThumbAndWhereTheInstructionIs) {
    GbaCpuState cpu = g_cpu;
    cpu.cpsr = 0x1F | CPSR_T_BIT;
    put16(0x08000100, {0x4770, 0xDF01, 0x6808}); // bx lr; swi 1; ldr r0, [r1]
    cpu.R[15] = 0x08000100;
    EXPECT_TRUE(runtime_insn_yield_safe(*bus, cpu)) << "Thumb bx lr";
    cpu.R[15] = 0x08000102;
    EXPECT_FALSE(runtime_insn_yield_safe(*bus, cpu)) << "Thumb swi";
    cpu.R[15] = 0x08000104;
    cpu.R[1] = 0x04000000;
    EXPECT_FALSE(runtime_insn_yield_safe(*bus, cpu)) << "Thumb ldr from IO";
    // Same instruction, new base: the answer has to follow the register values and not just the
    // opcode.
    cpu.R[1] = 0x03000000;
    EXPECT_TRUE(runtime_insn_yield_safe(*bus, cpu)) << "Thumb ldr from IWRAM";
    cpu.R[15] = 0x08000101;
    EXPECT_FALSE(runtime_insn_yield_safe(*bus, cpu)) << "misaligned";
    // The first address after the image, so this checks the exact end of the ROM.
    cpu.R[15] = 0x08000000 + static_cast<std::uint32_t>(rom.size());
    EXPECT_FALSE(runtime_insn_yield_safe(*bus, cpu)) << "past the ROM";
    cpu.R[15] = 0x100;
    EXPECT_FALSE(runtime_insn_yield_safe(*bus, cpu)) << "BIOS without an image";
    cpu.R[15] = 0x04000000;
    EXPECT_FALSE(runtime_insn_yield_safe(*bus, cpu)) << "IO";
}

TEST_F(Probe, ArmCacheStartsAgainAfter16385Words) {
    std::uint32_t largest = 0, after_drop = 0;
    for (std::uint32_t i = 0; i < 40000; ++i) {
        // The low 12 bits of i fill the immediate field and the rest select Rn, so i = 4096 gives
        // Rn = 1 with immediate 0. Up to i = 39999 Rn stays at 9 or below, so no word repeats and
        // each one is new to the cache.
        arm_at_iwram(0xE2800000u | (i & 0xFFF) | ((i >> 12) << 16), 0); // add rN, rM, #imm
        const std::uint32_t size = bridge::insn_probe_arm_cache_size();
        // Only the first drop is kept, and it is tested before largest is updated. A size of 1
        // right after 16385 means the cache was emptied and then took the current word.
        if (size < largest && after_drop == 0)
            after_drop = size;
        largest = std::max(largest, size);
    }
    EXPECT_EQ(largest, 16385u);
    EXPECT_EQ(after_drop, 1u);
}

TEST_F(Probe, ArmedStopInBridgeModeUnwindsOnlyAtASafeInstruction) {
    // Both stores go through R0 to IO and are unsafe to yield at; the mov at 0x08000108 is the
    // first safe instruction.
    put(0x08000100, {arm::kStrR1R0, arm::kStrR1R0, arm::mov_r0(1)});
    g_cpu.R[0] = 0x04000000;
    runtime_set_yield_allowed(1);
    runtime_set_bridge_mode(1);
    runtime_arm_bridge_stop(0);
    // The stop is armed once, before the loop, so it has to stay armed through both refusals for
    // the mov to take it.
    for (std::uint32_t pc : {0x08000100u, 0x08000104u}) {
        g_cpu.R[15] = pc;
        EXPECT_EQ(runtime_break() & 0xFFu, 0u) << "unsafe instruction at 0x" << std::hex << pc;
        EXPECT_FALSE(runtime_unwinding());
    }
    g_cpu.R[15] = 0x08000108;
    EXPECT_EQ(runtime_break() & 0xFFu, 1u) << "the safe instruction takes the stop";
    EXPECT_TRUE(runtime_unwinding());
    // Bridge mode is switched off again so that it does not carry over into later tests.
    runtime_set_bridge_mode(0);
}

} // namespace
} // namespace halvane::test
