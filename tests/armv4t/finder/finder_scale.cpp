// Finder at the scale of a whole game: find_functions over the synthetic
// image of 60,000 Thumb functions, seeded as the offline translator seeds a
// cartridge (the entry, no function limit, a resume point at every
// instruction), and as self-heal does (one seed, limit 256). Reports time and
// what was found; a program, not a test.
#include "armv4t/finder/function_finder.hpp"
#include "support/synthetic_rom.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <limits>

namespace {

using halvane::test::SyntheticRom;

const SyntheticRom& rom_of(std::size_t functions) {
    static std::size_t made = 0;
    static SyntheticRom rom;
    if (made != functions) {
        rom = halvane::test::make_synthetic_rom(functions);
        made = functions;
    }
    return rom;
}

void report(benchmark::State& state, const SyntheticRom& rom, const armv4t::FunctionFinder& f) {
    state.counters["functions"] = double(rom.functions.size());
    state.counters["instructions"] = double(rom.instructions);
    state.counters["records"] = double(f.functions.size());
    state.counters["jump_tables"] = double(f.jump_tables.size());
    state.counters["resume_points"] = double(f.stats.resume_points_total);
}

void BM_WholeImage(benchmark::State& state) {
    const SyntheticRom& rom = rom_of(std::size_t(state.range(0)));
    for (auto _ : state) {
        armv4t::FunctionFinder f(rom.bytes.data(), rom.bytes.size(), rom.kBase);
        f.add_seed({rom.entry, 0, "", 0, 0, 0});
        f.resume_at_every_instruction = 1;
        f.find_functions(std::numeric_limits<std::size_t>::max());
        benchmark::DoNotOptimize(f.functions.data());
        state.PauseTiming();
        report(state, rom, f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeImage)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

// One seed in the last tenth of the image: the BL chain from there on is
// reachable and scanned whatever the limit.
void BM_HealOneSeed(benchmark::State& state) {
    const SyntheticRom& rom = rom_of(std::size_t(state.range(0)));
    const std::uint32_t pc = rom.functions[rom.functions.size() * 9 / 10];
    for (auto _ : state) {
        armv4t::FunctionFinder f(rom.bytes.data(), rom.bytes.size(), rom.kBase);
        f.add_seed({pc, 1, "", 0, 0, 0});
        f.find_functions(256);
        benchmark::DoNotOptimize(f.functions.data());
        state.PauseTiming();
        report(state, rom, f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HealOneSeed)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
