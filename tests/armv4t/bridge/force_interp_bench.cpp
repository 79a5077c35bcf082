// Forced-interpreter steps and the instruction probe on a small ROM loop;
// a program, never a timed test.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "armv4t/bridge/insn_probe.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/break_check/break_state.hpp"
#include "support/guest_runner.hpp"

namespace {

struct Machine {
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x1000, 0);
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();

    Machine() {
        // add r0, r0, #1; str r0, [r1]; b 0x08000000
        const std::uint32_t code[] = {0xE2800001, 0xE5810000, 0xEAFFFFFC};
        // The branch sits at 0x08000008 and its offset is -4 words: 0x08000008 + 8 - 16 gives
        // 0x08000000, so the loop stays within these three instructions.
        std::memcpy(rom.data(), code, sizeof code);
        halvane::runtime_reset_for_tests();
        halvane::test::attach_machine(*bus, *ppu, rom);
        halvane::test::set_post_boot_registers(g_cpu);
        // R1 is the target of the loop's str, so each pass writes to the start of IWRAM and not to
        // ROM or IO.
        g_cpu.R[1] = 0x03000000;
    }
    // The destructor body runs before the members are destroyed, so the runtime is reset while
    // rom, bus and ppu still exist.
    ~Machine() { halvane::runtime_reset_for_tests(); }
};

void BM_ForceInterpStep(benchmark::State& state) {
    Machine m;
    for (auto _ : state)
        runtime_force_interp_step();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ForceInterpStep);

void BM_InsnYieldSafe(benchmark::State& state) {
    Machine m;
    std::uint32_t pc = 0;
    for (auto _ : state) {
        // R15 is set by hand to +0, +4, +8 and round again, so the probe meets the add, the str
        // and the branch in turn.
        g_cpu.R[15] = 0x08000000u + 4 * (pc++ % 3);
        benchmark::DoNotOptimize(runtime_insn_yield_safe(*m.bus, g_cpu));
    }
}
BENCHMARK(BM_InsnYieldSafe);

} // namespace

BENCHMARK_MAIN();
