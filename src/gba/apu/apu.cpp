#include "gba/apu/apu.hpp"

namespace gba {

GbaApu::GbaApu() {
    reset();
}

void GbaApu::reset() {
    square1 = SquareSweepChannel{};
    square1.duty = 2;
    square1.length = 64;
    square2 = SquareChannel{};
    square2.duty = 2;
    square2.length = 64;
    wave = WaveChannel{};
    wave.length = 256;
    noise = NoiseChannel{};
    noise.length = 64;
    noise.lfsr = 0x7FFF;
    master_enabled = 0;
    volume_hi = 7;
    volume_lo = 7;
    for (std::uint32_t n = 0; n < 4; ++n) {
        side_enable_hi[n] = 0;
        side_enable_lo[n] = 0;
    }
    psg_ratio = 1;
    for (std::uint32_t f = 0; f < 2; ++f) {
        fifo[f].reset();
        fifo_control[f] = {};
    }
    set_soundbias(0x200);
    block_cycles = kBlockCycles;
}

void GbaApu::set_soundbias(std::uint16_t value) {
    soundbias = value;
    cycles_per_sample = 512u >> (value >> 14);
}

PsgSample GbaApu::step_channels() {
    if (!master_enabled)
        return {0, 0, 0, 0};
    const SampleClock clock = SampleClock::for_rate(cycles_per_sample);
    return {square1.step(clock), square2.step(clock), wave.step(clock), noise.step(clock)};
}

std::uint32_t GbaApu::samples_per_block() const {
    if (cycles_per_sample > kBlockCycles)
        return 1;
    const std::uint32_t spb = kBlockCycles / cycles_per_sample;
    return spb < 16 ? spb : 16;
}

void GbaApu::advance(std::uint32_t cycles) {
    std::uint64_t position = static_cast<std::uint64_t>(block_cycles) + cycles;
    while (position >= kBlockCycles) {
        position -= kBlockCycles;
        mix_block();
    }
    block_cycles = static_cast<std::uint32_t>(position);
}

std::uint32_t GbaApu::cycles_to_next_event() const {
    return block_cycles >= kBlockCycles ? 1 : kBlockCycles - block_cycles;
}

// The block mixer mixes every slot at the block's end for now, so there is
// nothing due to mix early.
void GbaApu::catch_up() {}

// Closes a block: each FIFO holds its last slot's sample into the next block
// until a timer overflow writes a new one.
void GbaApu::mix_block() {
    const std::uint32_t last = samples_per_block() - 1;
    for (DirectSoundFifo& q : fifo) {
        const std::int8_t held = q.slot_samples[last];
        for (std::int8_t& s : q.slot_samples)
            s = held;
    }
}

} // namespace gba
