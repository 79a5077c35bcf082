// Accessor costs on the paths translated code takes most: RAM, ROM and IO.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "gba/bus/bus.hpp"

namespace {

// The bus gets a raw pointer into the vector, so rom must outlive the bus and must not grow or
// shrink while it is in use. Both size fields are set to the vector's length.
std::unique_ptr<gba::GbaBus> make_bus(std::vector<std::uint8_t>& rom) {
    auto bus = std::make_unique<gba::GbaBus>();
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->rom_remap.rom_size = rom.size();
    return bus;
}

// span must be a power of two, because the mask wraps the offset and keeps it word-aligned: with
// 0x8000 it is 0x7FFC, so the read at offset 0x7FFC is followed by one at 0.
void read_region(benchmark::State& state, std::uint32_t base, std::uint32_t span) {
    std::vector<std::uint8_t> rom(1 << 20);
    auto bus = make_bus(rom);
    std::uint32_t a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus->read32(base + (a & (span - 4))));
        a += 4;
    }
}

void BM_ReadEwram(benchmark::State& s) {
    read_region(s, 0x02000000, 0x40000);
}
void BM_ReadIwram(benchmark::State& s) {
    read_region(s, 0x03000000, 0x8000);
}
void BM_ReadRom(benchmark::State& s) {
    read_region(s, 0x08000000, 1 << 20);
}
void BM_ReadIo(benchmark::State& s) {
    read_region(s, 0x04000000, 0x400);
}

void BM_WriteIwram(benchmark::State& state) {
    std::vector<std::uint8_t> rom(256);
    auto bus = make_bus(rom);
    std::uint32_t a = 0;
    for (auto _ : state) {
        bus->write32(0x03000000 + (a & 0x7FFC), a);
        a += 4;
    }
    benchmark::DoNotOptimize(bus->iwram[0]);
}

void BM_AccessCycles(benchmark::State& state) {
    std::vector<std::uint8_t> rom(256);
    auto bus = make_bus(rom);
    std::uint32_t a = 0;
    for (auto _ : state) {
        // a runs from 0 to 7, so the addresses step through 0x02000000 to 0x09000000, and the last
        // flag is set for the odd steps only.
        benchmark::DoNotOptimize(bus->access_cycles(0x02000000 + (a << 24), 4, a & 1));
        a = (a + 1) & 7;
    }
}

BENCHMARK(BM_ReadEwram);
BENCHMARK(BM_ReadIwram);
BENCHMARK(BM_ReadRom);
BENCHMARK(BM_ReadIo);
BENCHMARK(BM_WriteIwram);
BENCHMARK(BM_AccessCycles);

} // namespace

BENCHMARK_MAIN();
