// The sound chip, a value member of the bus. Time runs in blocks of 1,024
// cycles, each holding a fixed number of output slots (2 to 16, from
// SOUNDBIAS's sample rate). The IO block forwards writes to 0x60-0xAF here;
// timers 0 and 1 feed the direct-sound FIFOs on overflow.
#pragma once

#include <cstdint>

#include "gba/apu/fifo.hpp"

namespace gba {

class GbaApu {
public:
    static constexpr std::uint32_t kBlockCycles = 1024;

    GbaApu();
    GbaApu(const GbaApu&) = delete;
    GbaApu& operator=(const GbaApu&) = delete;

    void reset();

    // Offsets from 0x04000000, 0x60-0xAF. Byte and halfword stores to the
    // FIFO registers push nothing; only write32 at 0xA0 / 0xA4 does.
    void write8(std::uint32_t offset, std::uint8_t value);
    void write16(std::uint32_t offset, std::uint16_t value);
    void write32(std::uint32_t offset, std::uint32_t value);

    // Timer 0 or 1 overflowed: each FIFO that follows it plays its next byte.
    void on_timer_overflow(std::uint32_t timer);
    // fifo 0 is A, any other B: true once it holds 3 words or fewer.
    bool fifo_needs_refill(std::uint32_t fifo) const;

    void advance(std::uint32_t cycles);
    // 1,024 less the cycles already in the block; at least 1.
    std::uint32_t cycles_to_next_event() const;
    std::uint32_t samples_per_block() const;

    std::uint8_t psg_ratio;
    DirectSoundFifo fifo[2];            // A, B
    DirectSoundControl fifo_control[2]; // A, B
    std::uint16_t soundbias;
    std::uint32_t cycles_per_sample; // 512 >> SOUNDBIAS bits 14-15
    std::uint32_t block_cycles;      // 1,024 after reset: a block is due at once

private:
    void pop_fifo(std::uint32_t f);
    void mix_block();
    void set_soundbias(std::uint16_t value);
};

} // namespace gba
