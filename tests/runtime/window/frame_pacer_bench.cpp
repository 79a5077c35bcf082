// How late the pacer wakes on the system clock: the time from each deadline to
// the return of wait, without and with a yielding tick.
#include "runtime/window/frame_pacer.hpp"

#include "platform/clock.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

void run(benchmark::State& state, bool with_tick) {
    halvane::platform::Clock& clock = halvane::platform::default_clock();
    halvane::FramePacer pacer;
    pacer.start(state.range(0) == 0 ? halvane::FramePacer::kGbaFrameHz
                                    : static_cast<double>(state.range(0)));
    double total_us = 0.0, worst_us = 0.0;
    for (auto _ : state) {
        const std::int64_t deadline = pacer.next_deadline_ns;
        if (with_tick)
            pacer.wait(1, [&](std::int64_t) { clock.yield(); });
        else
            pacer.wait(1);
        const double late_us =
            static_cast<double>(static_cast<std::int64_t>(clock.now_ns()) - deadline) / 1000.0;
        total_us += late_us;
        worst_us = std::max(worst_us, late_us);
    }
    pacer.stop();
    state.counters["mean_late_us"] = total_us / static_cast<double>(state.iterations());
    state.counters["worst_late_us"] = worst_us;
}

void BM_PacerWakeSleeping(benchmark::State& state) {
    run(state, false);
}
void BM_PacerWakeTicking(benchmark::State& state) {
    run(state, true);
}

// 0: the GBA's rate.
BENCHMARK(BM_PacerWakeSleeping)->Arg(0)->Arg(1000)->Iterations(120)->UseRealTime();
BENCHMARK(BM_PacerWakeTicking)->Arg(0)->Arg(1000)->Iterations(120)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
