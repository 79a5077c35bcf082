// A real bus and picture chip attached to the runtime, the mini BIOS and the
// IWRAM and ROM fixtures in the dispatch tables, and the power-on banks.
// Guest code runs on a guest thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/guest_thread.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/dispatch/dispatch.hpp"

namespace halvane::test {

// System mode with I, F and T clear: ARM state, IRQs enabled.
inline constexpr std::uint32_t kSystem = 0x1F;
// Mode 0x12 with bit 7 (I) set and T clear, the CPSR expected just after an IRQ entry.
inline constexpr std::uint32_t kIrqMode = 0x92;
inline constexpr std::uint32_t kUserVector = 0x03007FFC;
inline constexpr std::uint32_t kIoIe = 0x04000200, kIoIf = 0x04000202, kIoIme = 0x04000208;

inline std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
    return buf;
}

// A 1 in the third field marks an address inside a function that another row enters at its start:
// 0x28 shares the function of 0x18, as the runaway loop does in the game rows.
inline constexpr DispatchEntry kBiosRows[] = {
    {0x08, 0, 0, 0, fx_bios_swi_vector},
    {0x18, 0, 0, 0, fx_bios_irq_vector},
    {0x28, 0, 1, 0, fx_bios_irq_vector},
    {FX_BIOS_DETOUR, 0, 0, 0, fx_bios_detour},
};
inline constexpr DispatchEntry kGameRows[] = {
    {FX_IWRAM_HANDLER, 0, 0, 0, fx_iwram_handler},
    {FX_RUNAWAY, 0, 0, 0, fx_runaway},
    {FX_RUNAWAY_LOOP, 0, 1, 0, fx_runaway},
    {FX_IWRAM_THUMB_DIV, 1, 0, 0, fx_iwram_thumb_div},
    {FX_THUMB_SWI, 1, 0, 0, fx_thumb_swi},
    {FX_ARM_SWI, 0, 0, 0, fx_arm_swi},
    {FX_THUMB_DIV, 1, 0, 0, fx_thumb_div},
    {FX_ARM_DIV, 0, 0, 0, fx_arm_div},
};

// The runtime and the fx_ values are process globals, so both are reset before and after a test;
// otherwise one test's counts, hooks or banks would show up in the next.
class GuestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        reset_fixtures();
        bus = std::make_unique<gba::GbaBus>();
        ppu = std::make_unique<gba::GbaPpu>();
        // The bus takes plain pointers to the picture chip, to itself and to the ROM bytes. The
        // fixture keeps ownership, so these objects must stay put while the bus is used.
        bus->io.ppu = ppu.get();
        bus->io.dma_bus = bus.get();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
        runtime_attach_ppu(ppu.get());
        runtime_set_dispatch_tables_for_test(kGameRows, std::size(kGameRows), kBiosRows,
                                             std::size(kBiosRows));
        // R[13] is the live System stack pointer. Banks 2 (IRQ) and 3 (Supervisor) only become R13
        // when the mode changes, so without them a handler would push at whatever the reset left
        // there.
        g_cpu.cpsr = kSystem;
        g_cpu.R[13] = 0x03007F00;
        g_cpu.r13_bank[2] = 0x03007FA0;
        g_cpu.r13_bank[3] = 0x03007FE0;
        g_cpu.R[15] = 0x08000100;
    }
    void TearDown() override {
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
        reset_fixtures();
    }
    // The two hooks matter as much as the counters: a leftover one would be called by the next
    // test's guest code.
    static void reset_fixtures() {
        std::memset(&g_fx_swi, 0, sizeof g_fx_swi);
        std::memset(g_fx_irq, 0, sizeof g_fx_irq);
        g_fx_handler_runs = g_fx_nest_once = 0;
        g_fx_runaway_runs = g_fx_detour_at = g_fx_bios_detour_runs = 0;
        g_fx_on_runaway_run = nullptr;
        g_fx_on_swi = nullptr;
        g_fx_runaway_spoils = g_fx_stay_in_bios = 0;
    }
    static void on_guest(const std::function<void()>& fn) { platform::run_on_guest_thread(fn); }

    // Declared before the bus, so destroyed after it. Do not resize it after SetUp: a reallocation
    // would leave bus->rom dangling.
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x400, 0);
    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
};

} // namespace halvane::test
