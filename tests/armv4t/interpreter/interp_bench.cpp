// Interpreter throughput on the bare machine: the conformance program from
// reset to its done marker, per iteration.
#include "results.h"
#include "support/bare_machine.hpp"
#include "support/test_files.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_ConformanceProgram(benchmark::State& state) {
    auto machine = std::make_unique<halvane::test::BareMachine>();
    std::string error;
    if (!machine->load_rom_file(halvane::test::gba_program("cpu_conformance.gba"), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::uint64_t steps = 0;
    for (auto _ : state) {
        machine->reset_registers();
        machine->bus().write32(RESULTS_ADDR + 4, 0); // clear "done"
        steps += machine->run_until_done(5'000'000).steps;
    }
    state.counters["insn/s"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConformanceProgram);

} // namespace

BENCHMARK_MAIN();
