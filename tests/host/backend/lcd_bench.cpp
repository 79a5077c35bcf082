/*
 * Times two steps: building a colour table for a profile, and running a 240x160 RGB frame through
 * a finished table. The profile number arrives through Arg, and the second benchmark builds its
 * table before the timed loop, so only the conversion counts.
 */
#include "host/backend/lcd_profile.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_BuildLcdTable(benchmark::State& state) {
    const halvane::LcdConfig config{static_cast<int>(state.range(0)), -1.0, 0};
    for (auto _ : state) {
        halvane::LcdTable t = halvane::build_lcd_table(config);
        benchmark::DoNotOptimize(t.table.get());
    }
}
BENCHMARK(BM_BuildLcdTable)
    ->Arg(halvane::kLcdUnlit)
    ->Arg(halvane::kLcdBacklit)
    ->Arg(halvane::kLcdClassic)
    ->Unit(benchmark::kMillisecond);

void BM_ApplyLcdTable(benchmark::State& state) {
    constexpr int kW = 240, kH = 160;
    const halvane::LcdTable t =
        halvane::build_lcd_table({static_cast<int>(state.range(0)), -1.0, 0});
    std::vector<std::uint8_t> src(kW * kH * 3), dst(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        // The cast wraps at 256, and because 37 is odd the bytes pass through all 256 values
        // before repeating.
        src[i] = static_cast<std::uint8_t>(i * 37);
    }
    for (auto _ : state) {
        halvane::apply_lcd_table(t, src.data(), dst.data(), kW, kH);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ApplyLcdTable)->Arg(halvane::kLcdRaw)->Arg(halvane::kLcdUnlit);

} // namespace

BENCHMARK_MAIN();
