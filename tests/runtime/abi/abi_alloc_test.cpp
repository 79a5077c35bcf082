// The ABI functions run for every guest instruction and access: none of them
// may allocate. This program replaces the global allocator to count, so it is
// its own test executable.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "support/alloc_counter.hpp"

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/pc_hooks.h"

namespace {

// Attaches a bus and a PPU, registers this hook, then runs the memory, timing, flag, shift and
// hook calls for four rounds between two readings of the allocation counter. The hook writes R0
// and returns 0.
int declining_hook(std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
    cpu->R[0] = 1;
    return 0;
}

TEST(AbiAlloc, PerAccessAndPerInstructionPathsDoNotAllocate) {
    halvane::runtime_reset_for_tests();
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    static std::uint8_t rom[0x400];
    bus->rom = rom;
    bus->rom_size = sizeof rom;
    bus->rom_remap.rom_size = sizeof rom;
    runtime_attach_bus(bus.get());
    runtime_attach_ppu(ppu.get());
    gba_mod_register_pc_hook("alloc", 0x08000100, 1, declining_hook);
    gba_mod_enable_plugin_hooks("alloc", 1);
    const std::uint32_t addresses[] = {0x00000010, 0x02000010, 0x03000010, 0x04000006, 0x05000010,
                                       0x06000010, 0x08000010, 0x080000C4, 0x0E000010, 0x10000000};
    // Read only after setup, because make_unique allocates and must not count against the measured
    // calls.
    const long before = halvane::test::allocation_count();
    std::uint32_t sink = 0;
    for (int round = 0; round < 4; ++round) {
        // Even rounds put the PC in cartridge ROM and odd ones at 0x100 in the BIOS, so the access
        // to 0x00000010 is tried from both sides.
        g_cpu.R[15] = round & 1 ? 0x00000100 : 0x08000100;
        for (std::uint32_t a : addresses) {
            sink += bus_read_u8(a) + bus_read_u16(a) + bus_read_u32(a);
            bus_write_u8(a, 1);
            bus_write_u16(a, 2);
            bus_write_u32(a, 3);
            sink += runtime_mem_cycles(a, 4, round & 1) + runtime_prefetch_adjust3(3, a, 1);
            sink += runtime_prefetch_adjust(3, 0x02000000, a, 1) + runtime_mul_cycles(a, 1, 0);
        }
        // Covers all 16 condition codes, while c * 5 takes the rotate amount from 0 to 75, past
        // the 32-bit width.
        for (std::uint32_t c = 0; c < 16; ++c)
            sink += arm_cond_passes(c) + arm_shift_ror(sink, c * 5, 1) + arm_shift_asr(sink, c, 1);
        arm_set_nzcv_add(sink, 1, sink + 1);
        arm_set_nzcv_sbc(sink, 3, cpsr_c(), sink - 3);
        sink += gba_mod_function_entry(0x08000100, 1, &g_cpu);
    }
    // EXPECT lets the test go on after a mismatch, so the reset below still runs while bus and ppu
    // are alive.
    EXPECT_EQ(halvane::test::allocation_count(), before) << "allocations (sink " << sink << ")";
    halvane::runtime_reset_for_tests();
}

} // namespace
