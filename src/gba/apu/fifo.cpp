#include "gba/apu/fifo.hpp"

#include <cstring>

#include "gba/apu/apu.hpp"

namespace gba {

void DirectSoundFifo::push(std::uint32_t word) {
    words[write_index] = word;
    write_index = (write_index + 1) & 7;
    if (count < 8)
        ++count;
    else
        read_index = (read_index + 1) & 7; // the oldest word is dropped
}

void DirectSoundFifo::clear() {
    write_index = 0;
    read_index = 0;
    count = 0;
}

void DirectSoundFifo::reset() {
    std::memset(this, 0, sizeof *this);
}

// One byte per overflow. The sample plays from the first slot that starts at
// or after the overflow to the end of the block, and on into the next block
// until another overflow replaces it.
void GbaApu::pop_fifo(std::uint32_t f) {
    DirectSoundFifo& q = fifo[f];
    if (q.bytes_left == 0 && q.count > 0) {
        q.held_word = q.words[q.read_index];
        q.read_index = (q.read_index + 1) & 7;
        --q.count;
        q.bytes_left = 4;
    }
    const std::int8_t sample = static_cast<std::int8_t>(q.held_word & 0xFF);
    const std::uint32_t spb = samples_per_block();
    const std::uint32_t remaining = block_cycles >= kBlockCycles ? 1 : kBlockCycles - block_cycles;
    std::uint32_t due = (remaining + cycles_per_sample - 1) / cycles_per_sample;
    if (due > spb)
        due = spb;
    for (std::uint32_t slot = spb - due; slot < spb; ++slot)
        q.slot_samples[slot] = sample;
    if (q.bytes_left > 0) {
        q.held_word >>= 8;
        --q.bytes_left;
    }
}

} // namespace gba
