// Records of the mixer's diagnostics: what each output sample was made of,
// what each FIFO pop did, and a sound driver's location in the ROM.
#pragma once

#include <cstdint>

namespace gba {

// The six inputs of one output sample; the FIFO values are 0 when the direct
// sound was not mixed.
struct ApuChannelTap {
    std::int16_t square1;
    std::int16_t square2;
    std::int16_t wave;
    std::int16_t noise;
    std::int16_t fifo_a;
    std::int16_t fifo_b;
};

struct ApuSampleLogEntry {
    std::int16_t sample;
    ApuChannelTap tap;
};

static_assert(sizeof(ApuSampleLogEntry) == 14, "log entries are copied 14 bytes apiece");

// One FIFO pop at a timer overflow. An entry never written is all zero.
struct ApuFifoTraceEntry {
    std::uint64_t samples_generated;
    std::uint8_t fifo; // 0 A, 1 B
    std::uint32_t cycles_remaining;
    std::uint32_t first_slot;
    std::uint32_t slots_per_block;
    std::uint8_t words_left;
    std::uint8_t bytes_left; // before the shift
    std::int8_t sample;
};

// A sound-driver candidate: where its signature sits and its state record.
struct Mp2kDriverMatch {
    std::uint64_t rom_offset;
    std::uint64_t sound_info;
};

} // namespace gba
