// What a guest transfer pays: a dispatch that the cache answers, one that
// needs the binary search over a game-sized table, and a call and its native
// return through the call-return stack (a program, never a timed test).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/dispatch/dispatch.hpp"

namespace {

void nothing() {}

struct GameSizedTable {
    GameSizedTable() {
        halvane::runtime_reset_for_tests();
        rows.reserve(kRows);
        for (std::uint32_t i = 0; i < kRows; ++i)
            rows.push_back(DispatchEntry{
                0x08000000 + 2 * i, 1, i % 8 != 0 ? std::uint8_t{1} : std::uint8_t{0}, 0, nothing});
        runtime_set_dispatch_tables_for_test(rows.data(), kRows, nullptr, 0);
        g_cpu.cpsr = CPSR_T_BIT;
    }
    ~GameSizedTable() {
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    static constexpr std::uint32_t kRows = 500000;
    std::vector<DispatchEntry> rows;
};

void BM_DispatchCacheHit(benchmark::State& state) {
    GameSizedTable table;
    for (auto _ : state)
        runtime_dispatch(0x08012344);
}
BENCHMARK(BM_DispatchCacheHit);

// Strides through the table so every slot keeps being replaced.
void BM_DispatchSearch(benchmark::State& state) {
    GameSizedTable table;
    std::uint32_t i = 0;
    for (auto _ : state) {
        runtime_dispatch(0x08000000 + 2 * (i % GameSizedTable::kRows));
        i += 4099;
    }
}
BENCHMARK(BM_DispatchSearch);

void BM_CallAndNativeReturn(benchmark::State& state) {
    halvane::runtime_reset_for_tests();
    for (auto _ : state) {
        runtime_call_push_return(0x08000451);
        benchmark::DoNotOptimize(runtime_call_should_return(0x08000450));
    }
}
BENCHMARK(BM_CallAndNativeReturn);

} // namespace

BENCHMARK_MAIN();
