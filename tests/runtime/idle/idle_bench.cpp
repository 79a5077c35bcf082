// What a loop-head visit costs among many known sites, learning and
// skipping, and what the break check pays with the watchdog's byte clear
// (a program, never a timed test).
#include <cstdint>

#include <benchmark/benchmark.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"

namespace {

// Visits cycle through `sites` heads; each head sees 12 cycles a period, so
// from its third visit on every visit skips.
void BM_IdleVisit(benchmark::State& state) {
    halvane::runtime_reset_for_tests();
    const std::uint32_t sites = static_cast<std::uint32_t>(state.range(0));
    std::uint32_t i = 0;
    for (auto _ : state) {
        g_runtime_clk += 12;
        g_runtime_budget = 1000;
        runtime_idle_backedge(0x08000000u + 4 * (i++ % sites));
    }
    halvane::runtime_reset_for_tests();
}
BENCHMARK(BM_IdleVisit)->Arg(1)->Arg(64)->Arg(4096);

void BM_BreakCommonPath(benchmark::State& state) {
    halvane::runtime_reset_for_tests();
    g_cpu.cpsr = 0x1F;
    g_cpu.R[15] = 0x08000100;
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime_break());
    halvane::runtime_reset_for_tests();
}
BENCHMARK(BM_BreakCommonPath);

} // namespace

BENCHMARK_MAIN();
