// Mixing: each slot of a block becomes one mono sample from the four PSG
// channels and the two FIFO samples; a closed block goes to the output ring
// and the sample log.
#include "gba/apu/apu.hpp"

#include <cstring>

namespace gba {
namespace {

constexpr std::int32_t kClamp = 32767;
constexpr std::int32_t kPsgDivisor[3] = {4, 2, 1};

std::int16_t clamp_sample(std::int32_t v) {
    if (v > kClamp)
        return kClamp;
    if (v < -kClamp)
        return -kClamp;
    return static_cast<std::int16_t>(v);
}

} // namespace

std::int16_t GbaApu::mix_psg_sample(std::uint32_t slot, bool with_direct_sound,
                                    ApuChannelTap* tap) {
    if (!master_enabled)
        return 0;
    const PsgSample q = step_channels();
    const std::int16_t values[4] = {q.square1, q.square2, q.wave, q.noise};
    std::int32_t sum = 0;
    for (std::uint32_t n = 0; n < 4; ++n)
        if (side_enable_hi[n] || side_enable_lo[n])
            sum += values[n];
    std::int32_t psg = 0;
    if (psg_ratio <= 2)
        psg = sum * (volume_hi + volume_lo) / 14 / kPsgDivisor[psg_ratio];
    std::int32_t out = psg * 600;
    std::int16_t samples[2] = {0, 0};
    if (with_direct_sound) {
        for (std::uint32_t f = 0; f < 2; ++f) {
            const DirectSoundControl& c = fifo_control[f];
            samples[f] = fifo[f].slot_samples[slot & 15];
            const std::int32_t v = samples[f] * (c.full_volume ? 4 : 2) * 24;
            // Each enabled side adds the FIFO once to this mono sum.
            out += (c.enable_bit_hi ? v : 0) + (c.enable_bit_lo ? v : 0);
        }
    }
    if (tap != nullptr)
        *tap = {q.square1, q.square2, q.wave, q.noise, samples[0], samples[1]};
    return clamp_sample(out);
}

void GbaApu::catch_up() {
    const std::uint32_t spb = samples_per_block();
    std::uint32_t due = block_cycles / cycles_per_sample;
    if (due > spb)
        due = spb;
    for (; slot_index < due; ++slot_index) {
        ApuSampleLogEntry& entry = block_log_[slot_index];
        entry.tap = {};
        entry.sample = mix_psg_sample(slot_index, true, &entry.tap);
        block_samples[slot_index] = entry.sample;
    }
}

// Closes a block: the slots not yet mixed are mixed, the block goes out, and
// each FIFO holds its last slot's sample into the next block until a timer
// overflow writes a new one.
void GbaApu::mix_block() {
    const std::uint32_t spb = samples_per_block();
    for (; slot_index < spb; ++slot_index) {
        ApuSampleLogEntry& entry = block_log_[slot_index];
        entry.tap = {};
        entry.sample = shadow_armed ? mix_shadow_slot(slot_index, &entry.tap)
                                    : mix_psg_sample(slot_index, true, &entry.tap);
        block_samples[slot_index] = entry.sample;
    }
    for (std::uint32_t k = 0; k < spb; ++k) {
        log_sample(block_log_[k]);
        push_output_sample(block_samples[k]);
    }
    slot_index = 0;
    std::memset(block_log_, 0, sizeof block_log_);
    for (DirectSoundFifo& q : fifo) {
        const std::int8_t held = q.slot_samples[spb - 1];
        for (std::int8_t& s : q.slot_samples)
            s = held;
    }
}

void GbaApu::mix_silent_blocks(std::uint64_t blocks) {
    const std::uint32_t spb = samples_per_block();
    const std::uint64_t total = blocks * spb;
    // The log: every entry written is zero.
    const std::uint64_t logged = total < kLogSize ? total : kLogSize;
    for (std::uint64_t k = total - logged; k < total; ++k)
        sample_log[(samples_generated + k) & (kLogSize - 1)] = ApuSampleLogEntry{};
    // The ring: the newest samples are zeros, the unread count grows to at
    // most a ring less one (push_output_sample drops the oldest).
    const std::uint64_t unread = (ring_write - ring_read) & (kRingSize - 1);
    const std::uint64_t queued = total < kRingSize ? total : kRingSize;
    for (std::uint64_t k = total - queued; k < total; ++k)
        ring[(ring_write + k) & (kRingSize - 1)] = 0;
    ring_write = (ring_write + total) & (kRingSize - 1);
    const std::uint64_t kept = unread + total < kRingSize - 1 ? unread + total : kRingSize - 1;
    ring_read = (ring_write - kept) & (kRingSize - 1);
    samples_generated += total;
    silent_blocks_in_bulk += blocks;

    // The block's log entries are still zero: nothing was mixed into it.
    std::memset(block_samples, 0, spb * sizeof block_samples[0]);
    for (DirectSoundFifo& q : fifo)
        std::memset(q.slot_samples, static_cast<std::uint8_t>(q.slot_samples[spb - 1]),
                    sizeof q.slot_samples);
}

void GbaApu::log_sample(const ApuSampleLogEntry& entry) {
    sample_log[samples_generated & (kLogSize - 1)] = entry;
}

void GbaApu::push_output_sample(std::int16_t s) {
    ring[ring_write] = s;
    ring_write = (ring_write + 1) & (kRingSize - 1);
    if (ring_write == ring_read)
        ring_read = (ring_read + 1) & (kRingSize - 1); // the oldest is dropped
    ++samples_generated;
}

std::size_t GbaApu::pop_samples(std::int16_t* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max && ring_read != ring_write) {
        out[n++] = ring[ring_read];
        ring_read = (ring_read + 1) & (kRingSize - 1);
    }
    return n;
}

std::size_t GbaApu::copy_sample_log(std::uint64_t from, std::size_t max, ApuSampleLogEntry* out,
                                    std::uint64_t* first) const {
    if (sample_log.empty() || max == 0) {
        *first = from;
        return 0;
    }
    const std::uint64_t oldest = samples_generated > kLogSize ? samples_generated - kLogSize : 0;
    const std::uint64_t start = from > oldest ? from : oldest;
    *first = start;
    if (start >= samples_generated)
        return 0;
    std::uint64_t n = samples_generated - start;
    if (n > max)
        n = max;
    for (std::uint64_t k = 0; k < n; ++k)
        out[k] = sample_log[(start + k) & (kLogSize - 1)];
    return static_cast<std::size_t>(n);
}

} // namespace gba
