// The IO register block at 0x04000000-0x040003FF, a value member of the bus.
// For now it is the register array as the guest sees it, with the power-on
// values; register side effects (interrupts, DMA, timers, keypad, serial)
// attach to these same calls.
#pragma once

#include <cstdint>

namespace armv4t {
class Bus;
}

namespace gba {

class GbaApu;
class GbaPpu;
class GbaSerialDevice;

class GbaIo {
public:
    static constexpr std::uint32_t kSize = 0x400;
    static constexpr std::uint32_t kKeyInput = 0x130;
    static constexpr std::uint32_t kSoundBias = 0x088;
    static constexpr std::uint32_t kWaitcnt = 0x204;

    GbaIo();
    GbaIo(const GbaIo&) = delete;
    GbaIo& operator=(const GbaIo&) = delete;

    // Offsets from 0x04000000; anything past 0x3FF reads 0 and is not stored.
    std::uint8_t read8(std::uint32_t offset);
    std::uint16_t read16(std::uint32_t offset);
    std::uint32_t read32(std::uint32_t offset);
    void write8(std::uint32_t offset, std::uint8_t value);
    // `capture`: whether the write enters the MMIO capture ring; the bus passes true.
    void write16(std::uint32_t offset, std::uint16_t value, bool capture);
    void write32(std::uint32_t offset, std::uint32_t value);

    GbaSerialDevice* serial = nullptr;
    GbaPpu* ppu = nullptr;
    armv4t::Bus* dma_bus = nullptr;
    GbaApu* apu = nullptr; // set by the owning bus
    std::uint8_t regs[kSize] = {};
};

} // namespace gba
