// What translated code pays per access and per flag update (a program, never
// a timed test).
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"

namespace {

// Times single guest loads, stores, flag updates and condition checks with Google Benchmark. The
// memory benchmarks build this fixture before their timed loop, so attaching the bus is not
// measured; the flag and condition ones work without a bus.
struct AttachedBus {
    AttachedBus() {
        halvane::runtime_reset_for_tests();
        bus->rom = rom;
        bus->rom_size = sizeof rom;
        bus->rom_remap.rom_size = sizeof rom;
        runtime_attach_bus(bus.get());
        g_cpu.R[15] = 0x08000100;
    }
    // The destructor body runs before the members are destroyed, so the runtime is reset while bus
    // and rom still exist.
    ~AttachedBus() { halvane::runtime_reset_for_tests(); }
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::uint8_t rom[0x1000] = {};
};

void load_loop(benchmark::State& state, std::uint32_t base) {
    AttachedBus attached;
    std::uint32_t a = 0;
    for (auto _ : state) {
        // The mask keeps offsets word-aligned and inside the 0x1000-byte rom: after 0xFFC, a
        // becomes 0x1000 and the offset returns to 0.
        benchmark::DoNotOptimize(bus_read_u32(base + (a & 0xFFC)));
        a += 4;
    }
}

void BM_LoadEwram(benchmark::State& state) {
    load_loop(state, 0x02000000);
}
void BM_LoadRom(benchmark::State& state) {
    load_loop(state, 0x08000000);
}
void BM_StoreIwram(benchmark::State& state) {
    AttachedBus attached;
    std::uint32_t a = 0;
    for (auto _ : state) {
        bus_write_u32(0x03000000 + (a & 0xFFC), a);
        a += 4;
    }
}
void BM_SetNzcvSub(benchmark::State& state) {
    std::uint32_t a = 1;
    for (auto _ : state) {
        arm_set_nzcv_sub(a, 3, a - 3);
        // Scrambles the operand so the flags vary: the first pass computes 1 - 3 = 0xFFFFFFFE, a
        // negative result with a borrow.
        a = a * 1664525u + 1013904223u;
    }
    benchmark::DoNotOptimize(g_cpu.cpsr);
}
void BM_CondPasses(benchmark::State& state) {
    std::uint32_t c = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(arm_cond_passes(c++));
}

BENCHMARK(BM_LoadEwram);
BENCHMARK(BM_LoadRom);
BENCHMARK(BM_StoreIwram);
BENCHMARK(BM_SetNzcvSub);
BENCHMARK(BM_CondPasses);

} // namespace

BENCHMARK_MAIN();
