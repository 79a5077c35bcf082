// A direct-sound FIFO: a ring of eight 32-bit words fed by the CPU or DMA,
// played one signed byte per timer overflow.
#pragma once

#include <cstdint>

namespace gba {

struct DirectSoundFifo {
    std::uint32_t words[8];
    std::uint8_t write_index; // 0..7
    std::uint8_t read_index;  // 0..7
    std::uint8_t count;       // 0..8
    std::uint32_t held_word;  // the word being played
    std::uint8_t bytes_left;  // bytes of held_word still to play, 0..4
    // The sample each output slot of the current block plays.
    std::int8_t slot_samples[16];

    // A full FIFO keeps the eight newest words.
    void push(std::uint32_t word);
    // Empties the ring; the word being played finishes.
    void clear();
    void reset();
};

static_assert(sizeof(DirectSoundFifo) == 60, "FIFO record");

// What the remote-control audio status shows of one FIFO.
struct ApuFifoSnapshot {
    std::uint8_t write_index;
    std::uint8_t read_index;
    std::uint8_t count;
    std::uint32_t held_word;
    std::uint8_t bytes_left;
    std::int8_t slot_samples[16];
};

// SOUNDCNT_H's bits for one FIFO.
struct DirectSoundControl {
    std::uint8_t enable_bit_hi; // bit 9 (A) / 13 (B)
    std::uint8_t enable_bit_lo; // bit 8 (A) / 12 (B)
    std::uint8_t timer_select;  // bit 10 (A) / 14 (B): 0 timer 0, 1 timer 1
    std::uint8_t full_volume;   // bit 2 (A) / 3 (B)
};

} // namespace gba
