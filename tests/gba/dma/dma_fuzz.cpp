// DMA registers and latches come from guest code and from savestates: from
// any IO_0 payload, enabling the channels, triggering them and asking for
// FIFO bursts stays in bounds and ends.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gba/bus/bus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto bus = [] {
        auto b = std::make_unique<gba::GbaBus>();
        b->io.dma_bus = b.get();
        return b;
    }();
    gba::SnapshotReader in{data, data + size};
    bus->io.load_state(in);
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint32_t control = 0x040000BA + 12 * n;
        const std::uint16_t value = bus->read16(control);
        bus->write16(control, 0);
        bus->write16(control, value);
    }
    for (std::uint32_t t = 0; t < 4; ++t)
        bus->io.dma_trigger(t);
    bus->io.dma_fifo_request(1);
    bus->io.dma_fifo_request(2);
    bus->io.dma_stall_cycles = 0;
    return 0;
}
