// A GBA program and our BIOS, both translated ahead of time and linked in,
// run from reset on the real bus and picture chip: the host loop dispatches
// R15 until the program reports. Built once per program; with
// HALVANE_STRICT_STATIC=1 any PC the translation missed aborts the run.
//
// HALVANE_AOT_PROGRAM names the image; HALVANE_AOT_RESULTS_BLOCK set means the
// program reports through the results block, otherwise it parks in a branch to
// itself with R12 = 0 on success.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/arm_decoder.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "gba/bios_image.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/guest_thread.hpp"
#include "results.h"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "support/bios_files.hpp"

namespace {

constexpr std::uint32_t kResetCpsr = 0xD3; // Supervisor, IRQ and FIQ masked, ARM
constexpr std::uint64_t kFrameLimit = 600;

struct Machine {
    gba::BiosImage bios;
    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
};

[[maybe_unused]] bool at_self_branch(gba::GbaBus& bus) {
    const std::uint32_t pc = g_cpu.R[15];
    const armv4t::DecodedInsn d = (g_cpu.cpsr & CPSR_T_BIT) != 0
                                      ? armv4t::decode_thumb(bus.read16(pc), pc)
                                      : armv4t::decode_arm(bus.read32(pc), pc);
    return d.is_branch != 0 && d.link == 0 && d.target == pc && d.cond == armv4t::kCondAlways;
}

bool reported(gba::GbaBus& bus) {
#ifdef HALVANE_AOT_RESULTS_BLOCK
    return bus.read32(RESULTS_ADDR) == RESULTS_MAGIC &&
           bus.read32(RESULTS_ADDR + 4) == RESULTS_DONE;
#else
    return at_self_branch(bus);
#endif
}

TEST(TranslatedProgram, RunsFromResetToItsReport) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    Machine m;
    std::string error;
    ASSERT_TRUE(m.bios.load(halvane::test::bios_image_path(), "", &error)) << error;
    std::ifstream in(HALVANE_AOT_PROGRAM, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << HALVANE_AOT_PROGRAM;
    m.rom.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(m.rom.empty());

    halvane::runtime_reset_for_tests();
    m.bus->bios = &m.bios;
    m.bus->rom = m.rom.data();
    m.bus->rom_size = m.rom.size();
    m.bus->rom_remap.rom_size = m.rom.size();
    m.bus->io.ppu = m.ppu.get();
    m.bus->io.dma_bus = m.bus.get();
    runtime_attach_bus(m.bus.get());
    runtime_attach_ppu(m.ppu.get());
    g_cpu.cpsr = kResetCpsr;
    g_cpu.R[15] = 0;

    bool done = false;
    std::uint64_t rounds = 0;
    halvane::platform::run_on_guest_thread([&] {
        while (!done && g_runtime_vblank_starts < kFrameLimit) {
            if (m.bus->io.halted != 0) {
                runtime_tick(16); // time runs on until an interrupt wakes the CPU
                continue;
            }
            runtime_dispatch(g_cpu.R[15]);
            ++rounds;
            done = reported(*m.bus);
        }
    });
    ASSERT_TRUE(done) << "no report after " << g_runtime_vblank_starts << " frames (" << rounds
                      << " host rounds), pc=0x" << std::hex << g_cpu.R[15];
#ifdef HALVANE_AOT_RESULTS_BLOCK
    const std::uint32_t count = m.bus->read32(RESULTS_ADDR + 12);
    const std::uint32_t failures = m.bus->read32(RESULTS_ADDR + 16);
    EXPECT_GT(count, 100u) << "too few records: the program stopped early";
    EXPECT_EQ(failures, 0u) << "cases failed (the interpreter's run lists them)";
    std::printf("%s: %u checks, %u failed, %llu frames\n", HALVANE_AOT_PROGRAM, count, failures,
                static_cast<unsigned long long>(g_runtime_vblank_starts));
#else
    EXPECT_EQ(g_cpu.R[12], 0u) << "first failed test";
    std::printf("%s: parked at 0x%08X with r12=%u after %llu frames\n", HALVANE_AOT_PROGRAM,
                g_cpu.R[15], g_cpu.R[12], static_cast<unsigned long long>(g_runtime_vblank_starts));
#endif
    halvane::runtime_reset_for_tests();
}

} // namespace
