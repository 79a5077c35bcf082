// The translator at the scale of a whole game: the synthetic 60,000-function
// image through discovery and C emission. Reports each phase's time, the peak
// resident memory, and the C text per instruction and per file. A program,
// never a timed test: run it by hand (--benchmark_filter, --functions=N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "armv4t/aot/translate.hpp"
#include "support/synthetic_rom.hpp"

namespace {

using namespace armv4t::aot;

// main may replace this before the benchmark runs; the image is built from it at the start of the
// run.
std::size_t g_functions = 60000;
constexpr unsigned kSplit = 64;

// Counts what it is given and keeps nothing, so the disk is not measured.
class CountingSink : public OutputSink {
public:
    bool begin(const std::string&, std::string*) override { return true; }
    bool append(const std::string& text, std::string*) override {
        // The sum runs across files, since begin does not reset it.
        bytes += text.size();
        return true;
    }
    bool end(std::string*) override { return true; }
    std::uint64_t bytes = 0;
};

// The high-water mark of the whole process, which never falls: it covers building the image as
// well as both phases, and cannot be split between them.
double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // KiB on Linux
}

// Uses the steady clock, so a change of the system time cannot distort a phase.
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The image is built before the loop, which keeps its cost out of both phase times. Discovery
// fills d, emission reads it, and the counters are taken from d and stats once the loop is over.
void BM_TranslateSyntheticGame(benchmark::State& state) {
    const halvane::test::SyntheticRom rom = halvane::test::make_synthetic_rom(g_functions);
    double find_s = 0, emit_s = 0;
    EmitStats stats;
    Discovery d;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        std::string error;
        if (!discover(rom.bytes.data(), rom.bytes.size(), ImageKind::kRom, {}, d, &error)) {
            // SkipWithError only marks the run as failed; the return is what leaves the function,
            // before counters are computed from a partial result.
            state.SkipWithError(error.c_str());
            return;
        }
        find_s += seconds_since(t);
        // Restarts the clock so that emission is not charged with discovery's time.
        t = std::chrono::steady_clock::now();
        CountingSink sink;
        if (!emit_translation(d, rom.bytes.data(), rom.bytes.size(), kSplit, sink, &stats,
                              &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        emit_s += seconds_since(t);
    }
    // The phase times are sums over the iterations, so they are divided by this to give means.
    const double n = static_cast<double>(state.iterations());
    state.counters["functions"] = static_cast<double>(d.functions.size());
    state.counters["instructions"] = static_cast<double>(d.instructions);
    state.counters["dispatch_rows"] = static_cast<double>(d.rows.size());
    state.counters["discover_s"] = find_s / n;
    state.counters["emit_s"] = emit_s / n;
    state.counters["peak_MiB"] = peak_mib();
    state.counters["C_bytes"] = static_cast<double>(stats.c_bytes);
    state.counters["C_bytes_per_insn"] =
        d.instructions == 0
            ? 0.0
            : static_cast<double>(stats.c_bytes) / static_cast<double>(d.instructions);
    // With no files, minmax_element would return end iterators, which must not be dereferenced,
    // and the mean would divide by zero.
    if (!stats.file_bytes.empty()) {
        const auto [lo, hi] = std::minmax_element(stats.file_bytes.begin(), stats.file_bytes.end());
        state.counters["file_bytes_min"] = static_cast<double>(*lo);
        state.counters["file_bytes_max"] = static_cast<double>(*hi);
        state.counters["file_bytes_mean"] =
            static_cast<double>(stats.c_bytes) / static_cast<double>(stats.file_bytes.size());
    }
}
// One iteration is fixed so that the library does not repeat so large a run to steady its timing.
BENCHMARK(BM_TranslateSyntheticGame)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Read before the benchmarks run, because the image size is taken from g_functions then. The
    // prefix is 12 characters long, so the number starts at argv[i] + 12; if the option is
    // repeated, the last one counts.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--functions=", 12) == 0)
            g_functions = std::strtoul(argv[i] + 12, nullptr, 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
