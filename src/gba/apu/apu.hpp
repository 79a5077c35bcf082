// The sound chip, a value member of the bus: four PSG channels (two squares,
// wave, noise), the mixing controls, SOUNDBIAS and the two direct-sound
// FIFOs. Time runs in blocks of 1,024 cycles, each holding a fixed number of
// output slots (2 to 16, from SOUNDBIAS's sample rate). The IO block
// forwards writes to 0x60-0xAF here (it keeps the bytes for reads itself);
// timers 0 and 1 feed the FIFOs on overflow.
#pragma once

#include <cstdint>

#include "gba/apu/channels/channels.hpp"
#include "gba/apu/fifo.hpp"

namespace gba {

// The four PSG values of one output sample.
struct PsgSample {
    std::int16_t square1;
    std::int16_t square2;
    std::int16_t wave;
    std::int16_t noise;
};

class GbaApu {
public:
    static constexpr std::uint32_t kBlockCycles = 1024;

    GbaApu();
    GbaApu(const GbaApu&) = delete;
    GbaApu& operator=(const GbaApu&) = delete;

    // The power-on state; the constructor ends with it.
    void reset();

    // Offsets from 0x04000000, 0x60-0xAF; others are ignored. Byte and
    // halfword stores to the FIFO registers push nothing; only write32 at
    // 0xA0 / 0xA4 does.
    void write8(std::uint32_t offset, std::uint8_t value);
    void write16(std::uint32_t offset, std::uint16_t value);
    void write32(std::uint32_t offset, std::uint32_t value);
    // Stores SOUNDBIAS and takes the sample rate from its bits 14-15.
    void set_soundbias(std::uint16_t value);

    void restart_square1() { square1.restart(); }
    void restart_square2() { square2.restart(); }
    void restart_wave() { wave.restart(); }
    void restart_noise() { noise.restart(); }

    // Advances every PSG channel by one output-sample period; all four are
    // 0 and nothing moves while the master enable is off.
    PsgSample step_channels();

    // Timer 0 or 1 overflowed: each FIFO that follows it plays its next byte.
    void on_timer_overflow(std::uint32_t timer);
    // fifo 0 is A, any other B: true once it holds 3 words or fewer.
    bool fifo_needs_refill(std::uint32_t fifo) const;
    FifoSnapshot fifo_snapshot(std::uint32_t fifo) const;

    void advance(std::uint32_t cycles);
    // 1,024 less the cycles already in the block; at least 1.
    std::uint32_t cycles_to_next_event() const;
    std::uint32_t samples_per_block() const;
    // Mixes the slots of the block already due, before a write changes the state.
    void catch_up();

    SquareSweepChannel square1;
    SquareChannel square2;
    WaveChannel wave;
    NoiseChannel noise;
    std::uint8_t master_enabled;        // SOUNDCNT_X bit 7
    std::uint8_t volume_hi;             // SOUNDCNT_L bits 4-6
    std::uint8_t volume_lo;             // SOUNDCNT_L bits 0-2
    std::uint8_t side_enable_hi[4];     // SOUNDCNT_L bit 12 + n, PSG channel n + 1
    std::uint8_t side_enable_lo[4];     // SOUNDCNT_L bit 8 + n
    std::uint8_t psg_ratio;             // SOUNDCNT_H bits 0-1
    DirectSoundFifo fifo[2];            // A, B
    DirectSoundControl fifo_control[2]; // A, B
    std::uint16_t soundbias;
    std::uint32_t cycles_per_sample; // 512 >> SOUNDBIAS bits 14-15
    std::uint32_t block_cycles;      // 1,024 after reset: a block is due at once

private:
    void pop_fifo(std::uint32_t f);
    void mix_block();
};

} // namespace gba
