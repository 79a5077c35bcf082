// The catch-up's per-slice cost for the timers and the serial port: the two
// distance queries and the two steps, with all four timers running.
#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include "gba/bus/bus.hpp"

namespace {

void BM_TimerSlices(benchmark::State& state) {
    auto bus = std::make_unique<gba::GbaBus>();
    gba::GbaIo& io = bus->io;
    io.write16(0x100, 0xFF00, true); // timer 0: an overflow every 256 cycles
    io.write16(0x102, 0x0080, true);
    io.write16(0x106, 0x0084, true); // timer 1 counts timer 0's overflows
    io.write16(0x10A, 0x0081, true);
    io.write16(0x10E, 0x00C3, true);
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        const std::uint32_t d =
            std::min({io.cycles_to_timer_overflow(), io.cycles_to_sio_event(), std::uint32_t{100}});
        io.timers_step(d);
        io.sio_step(d);
        cycles += d;
    }
    benchmark::DoNotOptimize(io.timer_counter[1]);
    state.SetItemsProcessed(state.iterations());
    state.counters["cycles_per_slice"] =
        static_cast<double>(cycles) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TimerSlices);

} // namespace

BENCHMARK_MAIN();
