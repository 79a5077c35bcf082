// An IO_0 payload comes from a savestate file: whatever it holds, loading it
// and then running guest accesses against the block stays in bounds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto bus = std::make_unique<gba::GbaBus>();
    static gba::GbaPpu ppu;
    bus->io.ppu = &ppu;
    gba::SnapshotReader in{data, data + size};
    bus->io.load_state(in);
    ppu.line = bus->io.regs[0x3F0] % gba::GbaPpu::kLinesPerFrame;
    ppu.dot = bus->io.regs[0x3F1];
    std::uint32_t sink = static_cast<std::uint32_t>(bus->io.state_digest());
    for (std::uint32_t off = 0; off < 0x420; off += 2) {
        const std::uint32_t a = 0x04000000 + off;
        sink = sink * 31 + bus->read8(a) + bus->read16(a) + bus->read32(a & ~3u);
        bus->write8(a + 1, static_cast<std::uint8_t>(sink));
        bus->write16(a, static_cast<std::uint16_t>(sink >> 8));
        if ((off & 3) == 0)
            bus->write32(a, sink);
    }
    bus->io.raise_irq(static_cast<std::uint16_t>(sink));
    char line[64];
    bus->io.format_debug_line(line, sizeof line);
    (void)bus->io.irq_pending();
    return 0;
}
