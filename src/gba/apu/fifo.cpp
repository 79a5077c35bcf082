// Direct-sound FIFOs: pushes from the CPU or DMA, pops on timer overflows.
#include "gba/apu/fifo.hpp"

#include "gba/apu/apu.hpp"

#include <cstring>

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

// Byte for byte: the savestate stores the record as an image.
void DirectSoundFifo::reset() {
    std::memset(this, 0, sizeof *this);
}

void GbaApu::on_timer_overflow(std::uint32_t timer) {
    if (timer > 1)
        return;
    for (std::uint32_t f = 0; f < 2; ++f)
        if (fifo_control[f].timer_select == timer)
            pop_fifo(f);
}

bool GbaApu::fifo_needs_refill(std::uint32_t f) const {
    return fifo[f == 0 ? 0 : 1].count <= 3;
}

ApuFifoSnapshot GbaApu::fifo_snapshot(std::uint32_t f) const {
    const DirectSoundFifo& q = fifo[f == 0 ? 0 : 1];
    ApuFifoSnapshot snapshot{q.write_index, q.read_index, q.count, q.held_word, q.bytes_left, {}};
    for (std::uint32_t slot = 0; slot < 16; ++slot)
        snapshot.slot_samples[slot] = q.slot_samples[slot];
    return snapshot;
}

// One byte per overflow. The sample plays from the first slot that starts at
// or after the overflow to the end of the block, and on into the next block
// until another overflow replaces it. An empty FIFO plays its last word
// shifted down to 0.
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
    if (apu_fifo_trace_enabled())
        trace_pop(f, remaining, spb - due, spb, q.bytes_left, sample);
    if (q.bytes_left > 0) {
        q.held_word >>= 8;
        --q.bytes_left;
    }
}

} // namespace gba
