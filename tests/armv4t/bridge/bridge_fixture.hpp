// A real bus and picture chip attached to the runtime, a small ROM the test
// writes ARM or Thumb code into, the translated fixtures in the dispatch
// tables, and the post-boot registers.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "support/guest_runner.hpp"

namespace halvane::test {

// The SWI vector is the one BIOS address with translated code here. The zeros make it an ARM entry
// row.
inline constexpr DispatchEntry kFxbBiosRows[] = {{0x08, 0, 0, 0, fxb_bios_swi_vector}};
// Two ARM entry rows. Code that a test writes elsewhere in the ROM has no row, so dispatching to
// it misses and reaches the bridge.
inline constexpr DispatchEntry kFxbGameRows[] = {{FXB_ENTRY, 0, 0, 0, fxb_entry_done},
                                                 {FXB_NATIVE, 0, 0, 0, fxb_native}};

// ARM encodings the tests use.
namespace arm {
inline constexpr std::uint32_t kBxLr = 0xE12FFF1E, kPushLr = 0xE92D4000, kPopPc = 0xE8BD8000,
                               kMovPcR1 = 0xE1A0F001, kSubsPcLr4 = 0xE25EF004,
                               kSelfBranch = 0xEAFFFFFE, kUndefined = 0xE7F000F0,
                               kStrR1R0 = 0xE5801000, kStrbR1R0 = 0xE5C01000;
// The immediate must fit 8 bits, since higher bits would run into the rotate field. mov_r0(42)
// gives 0xE3A0002A.
constexpr std::uint32_t mov_r0(std::uint32_t imm) {
    return 0xE3A00000u | imm;
}
// ARM reads PC as the instruction's address plus 8, and the field counts words. From 0x08000104 to
// 0x08000200 that is 0xF4 / 4 = 0x3D, so a BL is 0xEB00003D. The mask keeps backward offsets to 24
// bits: a branch to itself gives 0xFFFFFE.
constexpr std::uint32_t branch(std::uint32_t from, std::uint32_t to, bool link) {
    return (link ? 0xEB000000u : 0xEA000000u) | (((to - (from + 8)) >> 2) & 0xFFFFFFu);
}
// The number lands in bits 16 to 23, so it must be below 0x100.
constexpr std::uint32_t swi(std::uint32_t number) {
    return 0xEF000000u | (number << 16);
}
} // namespace arm

// Each test gets a fresh machine. Derived fixtures that override SetUp call this one first.
class BridgeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_reset_for_tests();
        std::memset(&g_fxb_swi, 0, sizeof g_fxb_swi);
        g_fxb_native_runs = 0;
        bus = std::make_unique<gba::GbaBus>();
        ppu = std::make_unique<gba::GbaPpu>();
        attach_machine(*bus, *ppu, rom);
        // Replaces the linked tables with the fixture rows; TearDown takes them out again so that
        // later tests do not dispatch into them.
        runtime_set_dispatch_tables_for_test(kFxbGameRows, std::size(kFxbGameRows), kFxbBiosRows,
                                             std::size(kFxbBiosRows));
        set_post_boot_registers(g_cpu);
    }
    void TearDown() override {
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        runtime_reset_for_tests();
    }

    // Little-endian words into the ROM from `address` on.
    void put(std::uint32_t address, std::initializer_list<std::uint32_t> words) {
        // The address must be in the ROM window, and the words must end within the 0x2000 bytes of
        // rom.
        std::uint32_t at = address - 0x08000000u;
        for (std::uint32_t w : words) {
            std::memcpy(rom.data() + at, &w, sizeof w);
            at += 4;
        }
    }
    void put16(std::uint32_t address, std::initializer_list<std::uint16_t> halves) {
        std::uint32_t at = address - 0x08000000u;
        for (std::uint16_t h : halves) {
            std::memcpy(rom.data() + at, &h, sizeof h);
            at += 2;
        }
    }
    // Replaces the whole stack. The first entry is the outermost frame, and call_stack() returns a
    // copy in the same order.
    static void set_call_stack(std::initializer_list<std::uint32_t> entries) {
        std::vector<std::uint32_t> v(entries);
        runtime_call_stack_restore(v.data(), static_cast<std::uint32_t>(v.size()));
    }
    static std::vector<std::uint32_t> call_stack() {
        const std::uint32_t* d = runtime_call_stack_data();
        return {d, d + runtime_call_stack_depth()};
    }

    // Declared before the bus and picture chip, so it is destroyed after them.
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x2000, 0);
    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
};

} // namespace halvane::test
