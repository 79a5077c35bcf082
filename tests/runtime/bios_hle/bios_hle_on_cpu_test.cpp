// The software BIOS on a register record shaped like the guest CPU's.
#include "runtime/bios_hle/on_cpu.hpp"

#include "bios_test_memory.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using halvane::test::BiosTestMemory;

// A plain register record that run_on_cpu and reset_registers work on directly, so their effect on
// registers, banks and memory can be checked without the runtime's global CPU or bus. Tests fill
// it with distinct values, run one operation, then compare both what had to change and what had to
// stay.
struct FakeCpu {
    std::uint32_t R[16];
    std::uint32_t cpsr;
    std::uint32_t r13_bank[6];
    std::uint32_t r14_bank[6];
    std::uint32_t spsr_bank[6];
};

// Every slot gets its own value, so a write to the wrong register or bank shows up. With 0x100,
// R[2] is 0x102, r13_bank[0] is 0x111 and spsr_bank[5] is 0x122.
FakeCpu filled_cpu(std::uint32_t value) {
    FakeCpu cpu;
    for (std::uint32_t i = 0; i < 16; ++i)
        cpu.R[i] = value + i;
    cpu.cpsr = value + 16;
    for (std::uint32_t i = 0; i < 6; ++i) {
        cpu.r13_bank[i] = value + 17 + i;
        cpu.r14_bank[i] = value + 23 + i;
        cpu.spsr_bank[i] = value + 29 + i;
    }
    return cpu;
}

TEST(BiosHleOnCpu, TakenCallUpdatesResultRegistersAndChargesItsCost) {
    FakeCpu cpu = filled_cpu(0x100);
    const FakeCpu before = cpu;
    cpu.R[0] = 7;
    cpu.R[1] = 0xFFFFFFFE; // 7 / -2
    BiosTestMemory memory;
    std::vector<std::uint32_t> ticks;
    EXPECT_TRUE(halvane::bios_hle::run_on_cpu(cpu, 0x06, memory,
                                              [&](std::uint32_t n) { ticks.push_back(n); }));
    // Division truncates toward zero: 7 / -2 gives -3 (0xFFFFFFFD) in R0, the remainder 7 - 6 = 1
    // in R1 and the absolute quotient 3 in R3.
    EXPECT_EQ(cpu.R[0], 0xFFFFFFFDu);
    EXPECT_EQ(cpu.R[1], 1u);
    EXPECT_EQ(cpu.R[3], 3u);
    // Comparing the whole list requires the cost to arrive as one charge of 24, not as several
    // that add up to it.
    EXPECT_EQ(ticks, std::vector<std::uint32_t>{24});
    EXPECT_EQ(cpu.R[2], before.R[2]);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(cpu.R[i], before.R[i]) << "R" << i;
    EXPECT_EQ(cpu.cpsr, before.cpsr) << "mode must not change";
}

TEST(BiosHleOnCpu, DeclinedCallChangesAndChargesNothing) {
    for (std::uint32_t n : {0x00u, 0x05u, 0x1Au, 0x1Eu, 0x20u}) {
        FakeCpu cpu = filled_cpu(0x200);
        BiosTestMemory memory;
        int ticks = 0;
        EXPECT_FALSE(halvane::bios_hle::run_on_cpu(cpu, n, memory, [&](std::uint32_t) { ++ticks; }))
            << std::hex << n;
        EXPECT_EQ(ticks, 0);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(cpu.R[i], 0x200u + i) << "R" << i << " after SWI 0x" << std::hex << n;
    }
}

TEST(BiosHleOnCpu, ResetGivesTheBootedStateAndClearsTheInterruptVector) {
    FakeCpu cpu = filled_cpu(0x300);
    const FakeCpu before = cpu;
    BiosTestMemory memory;
    // The nonzero pattern covers the vector word at 0x03007FFC and the word below it, so the check
    // further down proves that exactly the upper four bytes are cleared.
    memory.load(0x03007FF8, {1, 2, 3, 4, 5, 6, 7, 8});
    halvane::bios_hle::reset_registers(cpu, 0x08000000, memory);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(cpu.R[i], 0u) << "R" << i;
    EXPECT_EQ(cpu.R[13], 0x03007F00u);
    EXPECT_EQ(cpu.R[14], 0u);
    EXPECT_EQ(cpu.R[15], 0x08000000u);
    EXPECT_EQ(cpu.cpsr, 0x1Fu);
    EXPECT_EQ(cpu.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(cpu.r14_bank[2], 0u);
    EXPECT_EQ(cpu.r14_bank[3], 0u);
    // These banks must keep their fill values, for example 0x312 in bank 1.
    for (int bank : {1, 4, 5})
        EXPECT_EQ(cpu.r13_bank[bank], before.r13_bank[bank]) << "bank " << bank;
    const std::uint8_t expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(*memory.byte(0x03007FF8 + i), expected[i])
            << "byte 0x" << std::hex << (0x03007FF8 + i);
    // BG2 and BG3 PA and PD are 1.0, PB and PC stay 0.
    for (const std::uint32_t reg : {0x04000020u, 0x04000030u}) {
        // The parameters are fixed point with eight fraction bits, so 1.0 reads as 0x100.
        EXPECT_EQ(memory.read16(reg), 0x100u) << "PA at 0x" << std::hex << reg;
        EXPECT_EQ(memory.read16(reg + 2), 0u) << "PB at 0x" << std::hex << reg + 2;
        EXPECT_EQ(memory.read16(reg + 4), 0u) << "PC at 0x" << std::hex << reg + 4;
        EXPECT_EQ(memory.read16(reg + 6), 0x100u) << "PD at 0x" << std::hex << reg + 6;
    }
}

// Six access functions over one test memory, as the runtime's bus functions would be.
BiosTestMemory* g_memory = nullptr;
// These functions take only an address and a value, so they find their memory through g_memory,
// which must be set before the first access.
std::uint8_t r8(std::uint32_t a) {
    return g_memory->read8(a);
}
std::uint16_t r16(std::uint32_t a) {
    return g_memory->read16(a);
}
std::uint32_t r32(std::uint32_t a) {
    return g_memory->read32(a);
}
void w8(std::uint32_t a, std::uint8_t v) {
    g_memory->write8(a, v);
}
void w16(std::uint32_t a, std::uint16_t v) {
    g_memory->write16(a, v);
}
void w32(std::uint32_t a, std::uint32_t v) {
    g_memory->write32(a, v);
}

TEST(BiosHleOnCpu, FunctionMemoryForwardsEveryWidth) {
    BiosTestMemory backing;
    g_memory = &backing;
    halvane::bios_hle::FunctionMemory memory({r8, r16, r32, w8, w16, w32});
    memory.write32(0x02000000, 0x11223344);
    memory.write16(0x02000004, 0x5566);
    memory.write8(0x02000006, 0x77);
    EXPECT_EQ(memory.read32(0x02000000), 0x11223344u);
    EXPECT_EQ(memory.read16(0x02000004), 0x5566u);
    EXPECT_EQ(memory.read8(0x02000006), 0x77u);
    // Reading the backing memory directly shows that the writes really reached it. The bytes from
    // 0x02000004 are 66 55 77 and an untouched 00, which little-endian order joins into
    // 0x00775566.
    EXPECT_EQ(backing.read32(0x02000004), 0x00775566u);
    // The backing memory is local to this test, so the global pointer must not outlive it.
    g_memory = nullptr;
}

} // namespace
