// Transfer costs per unit on the paths games use most: ROM or EWRAM to video
// memory by immediate and HBlank transfers, and sound-FIFO bursts.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "gba/bus/bus.hpp"

namespace {

// Times DMA by driving a real bus through its registers. Machine wires the bus to a zeroed 1 MiB
// ROM, and its program method writes the control last because that write can start the transfer.
// The immediate benchmark programs the channel on each pass, while the HBlank and FIFO ones
// program it once and then repeat the trigger or request.
struct Machine {
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(1 << 20);
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    Machine() {
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        bus->io.dma_bus = bus.get();
    }
    void program(std::uint32_t n, std::uint32_t src, std::uint32_t dst, std::uint16_t count,
                 std::uint16_t control) {
        const std::uint32_t base = 0x040000B0 + 12 * n;
        bus->write32(base, src);
        bus->write32(base + 4, dst);
        bus->write16(base + 8, count);
        bus->write16(base + 10, control);
    }
};

void BM_DmaImmediateRomToVram(benchmark::State& state) {
    Machine m;
    // 0x2000 units are 16 KiB as halfwords (argument 0) or 32 KiB as words (argument 1).
    const auto word = static_cast<std::uint16_t>(state.range(0) != 0 ? 0x0400 : 0);
    for (auto _ : state)
        m.program(3, 0x08000000, 0x06000000, 0x2000, static_cast<std::uint16_t>(0x8000 | word));
    state.SetItemsProcessed(state.iterations() * 0x2000);
}
BENCHMARK(BM_DmaImmediateRomToVram)->Arg(0)->Arg(1);

void BM_DmaHblankLine(benchmark::State& state) {
    Machine m;
    m.program(0, 0x02000000, 0x04000020, 4, 0xA000 | 0x0200 | 0x0060 | 0x0400);
    for (auto _ : state)
        m.bus->io.dma_trigger(2);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_DmaHblankLine);

void BM_DmaFifoBurst(benchmark::State& state) {
    Machine m;
    m.program(1, 0x02000000, 0x040000A0, 0, 0xB600);
    for (auto _ : state) {
        // Rewinds the source latch, which would otherwise move on 16 bytes per burst and leave
        // EWRAM in a long run.
        m.bus->io.dma_src[1] = 0x02000000;
        m.bus->io.dma_fifo_request(1);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_DmaFifoBurst);

} // namespace

BENCHMARK_MAIN();
