/*
 * Keeps the sound chip's power-on state and its block clock. advance() adds cycles to the open
 * block and mixes each block that fills, or hands a whole run to the silent path when nothing can
 * sound. set_soundbias() fixes the cycles per sample, from which step_channels() builds the clock
 * shared by the four channels.
 */
#include "gba/apu/apu.hpp"

#include "gba/host_fast.hpp"

#include <algorithm>
#include <cstring>

namespace gba {

// The ring and the log are the only allocations besides the trace's.
GbaApu::GbaApu() : ring(kRingSize, 0), sample_log(kLogSize, ApuSampleLogEntry{}) {
    reset();
}

// The records are cleared byte for byte first: the savestate stores them as
// images, reserved bytes included.
void GbaApu::reset() {
    std::memset(&square1, 0, sizeof square1);
    square1.duty = 2;
    square1.length = 64;
    std::memset(&square2, 0, sizeof square2);
    square2.duty = 2;
    square2.length = 64;
    reset_wave_and_noise();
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
    // A full count makes the next advance close a block at once, even one of zero cycles.
    block_cycles = kBlockCycles;
    std::fill(ring.begin(), ring.end(), std::int16_t{0});
    ring_write = 0;
    ring_read = 0;
    samples_generated = 0;
    std::memset(block_samples, 0, sizeof block_samples);
    std::memset(block_log_, 0, sizeof block_log_);
    slot_index = 0;
    trace_index = 0;
    trace_count = 0;
}

void GbaApu::reset_wave_and_noise() {
    wave = WaveChannel{};
    wave.length = 256;
    noise = NoiseChannel{};
    noise.length = 64;
    // All 15 bits start set, because an XOR-fed shift register holding zero would stay at zero.
    noise.lfsr = 0x7FFF;
}

void GbaApu::set_soundbias(std::uint16_t value) {
    soundbias = value;
    // The top two bits halve the period: 0x8200 gives 512 >> 2 = 128 cycles. The result is 64 to
    // 512, so dividing by it is defined.
    cycles_per_sample = 512u >> (value >> 14);
}

PsgSample GbaApu::step_channels() {
    if (!master_enabled)
        return {0, 0, 0, 0};
    const SampleClock clock = SampleClock::for_rate(cycles_per_sample);
    return {square1.step(clock), square2.step(clock), wave.step(clock), noise.step(clock)};
}

bool GbaApu::mixes_silence() const {
    return g_host_fast_forms && !master_enabled && !shadow_armed;
}

void GbaApu::advance(std::uint32_t cycles) {
    // Widened so that a large `cycles` cannot wrap: 1024 + 2500 = 3524 closes three blocks and
    // leaves 452.
    std::uint64_t position = static_cast<std::uint64_t>(block_cycles) + cycles;
    while (position >= kBlockCycles) {
        // A block with slots already mixed must finish through mix_block, so the shortcut waits
        // for an untouched one.
        if (slot_index == 0 && mixes_silence()) {
            const std::uint64_t blocks = position / kBlockCycles;
            mix_silent_blocks(blocks);
            position -= blocks * kBlockCycles;
            break;
        }
        position -= kBlockCycles;
        mix_block();
    }
    block_cycles = static_cast<std::uint32_t>(position);
}

std::uint32_t GbaApu::cycles_to_next_event() const {
    // A block already due answers 1, not 0, so a stepper still moves forward.
    return block_cycles >= kBlockCycles ? 1 : kBlockCycles - block_cycles;
}

} // namespace gba
