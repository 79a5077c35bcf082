// Cost of a charge: the common path of runtime_tick (budget left, no stall,
// nothing pending) and a frame's worth of charges with their catch-ups.
#include <memory>

#include <benchmark/benchmark.h>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/catchup/catch_up.hpp"

namespace {

// A bus and picture chip attached to a freshly reset runtime, without the test fixture. The
// destructor's body runs before the members are destroyed, so the reset happens while both devices
// still exist.
struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    Machine() {
        halvane::runtime_reset_for_tests();
        bus->io.ppu = ppu.get();
        bus->io.dma_bus = bus.get();
        runtime_attach_bus(bus.get());
        runtime_attach_ppu(ppu.get());
        g_cpu.cpsr = 0x1F;
    }
    ~Machine() { halvane::runtime_reset_for_tests(); }
};

void BM_TickWithinBudget(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        // Renewed every round: 1,000 charges of one cycle cannot use it up, so no catch-up enters
        // the measurement.
        g_runtime_budget = 1'000'000'000;
        for (int i = 0; i < 1000; ++i)
            runtime_tick(1);
        // Drops the 1,000 cycles unstepped, so they do not pile up over the rounds.
        g_runtime_pending = 0;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TickWithinBudget);

void BM_FrameOfThumbCharges(benchmark::State& state) {
    Machine m;
    // Keeps the cost of composing lines out of the result.
    m.ppu->set_rendering_enabled(false);
    for (auto _ : state) {
        // 140,448 charges make one frame; the next round carries on from there.
        for (int i = 0; i < 280896 / 2; ++i)
            runtime_tick(2);
    }
    state.SetItemsProcessed(state.iterations() * (280896 / 2));
}
BENCHMARK(BM_FrameOfThumbCharges);

} // namespace

BENCHMARK_MAIN();
