// The "AUD0" payload: the square records, the mixing controls, the FIFOs,
// the rate, the block position and the output ring. The wave and noise
// channels are not stored; a load puts them back to their reset values.
// A payload is read into a staging copy and brought within the chip's limits
// before anything is taken, so a hostile one cannot index outside the ring,
// the FIFOs or the block, nor stall the block clock.
#include "gba/apu/apu.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace gba {
namespace {

// Holds a payload while it is checked. Callers zero it first, so parts that are not read stay 0.
struct Staged {
    SquareSweepChannel square1;
    SquareChannel square2;
    std::uint8_t master_enabled;
    std::uint8_t volume_hi;
    std::uint8_t volume_lo;
    std::uint8_t side_hi[2];
    std::uint8_t side_lo[2];
    std::uint8_t psg_ratio;
    DirectSoundFifo fifo[2];
    DirectSoundControl control[2];
    std::uint16_t soundbias;
    std::uint32_t cycles_per_sample;
    std::uint32_t block_cycles;
    bool ring_present; // N was the ring's size
    std::uint64_t ring_write;
    std::uint64_t ring_read;
    std::uint64_t samples_generated;
    std::int16_t block_samples[16];
    std::uint32_t slot_index;
};

// Each answers true when it had to change the value.
template <class T> bool limit(T& v, T max) {
    // Clips to the maximum, while mask below drops high bits: 10 becomes 7 under limit with 7, but
    // 2 under mask with 7.
    if (v <= max)
        return false;
    v = max;
    return true;
}

template <class T> bool mask(T& v, T bits) {
    if ((v & ~bits) == 0)
        return false;
    v = static_cast<T>(v & bits);
    return true;
}

bool flag(std::uint8_t& v) {
    return limit(v, std::uint8_t{1});
}

bool reduce_square(SquareChannel& ch) {
    bool changed = flag(ch.enabled);
    // The |= form calls the helper every time; a short-circuiting || would skip the remaining
    // fields after the first change.
    changed |= mask(ch.duty, std::uint8_t{3});
    changed |= limit(ch.length, std::uint8_t{64});
    changed |= flag(ch.length_enabled);
    changed |= mask(ch.envelope_initial, std::uint8_t{15});
    changed |= flag(ch.envelope_increase);
    changed |= mask(ch.envelope_step, std::uint8_t{7});
    changed |= mask(ch.volume, std::uint8_t{15});
    changed |= mask(ch.frequency, std::uint16_t{0x7FF});
    // Needs the frequency masked first. It is then at most 2047, so the period lies between 16 and
    // 32768 and the modulo below cannot divide by zero. With frequency 2047, a stored 40 becomes
    // 40 % 16 = 8.
    const std::uint32_t period = (2048u - ch.frequency) * 16u;
    if (ch.period_cycles >= period) {
        ch.period_cycles %= period;
        changed = true;
    }
    changed |= mask(ch.duty_position, std::uint8_t{7});
    return changed;
}

bool reduce_fifo(DirectSoundFifo& q) {
    // The indices wrap within eight words, but the count may be 8 itself, meaning a full queue.
    bool changed = mask(q.write_index, std::uint8_t{7});
    changed |= mask(q.read_index, std::uint8_t{7});
    changed |= limit(q.count, std::uint8_t{8});
    changed |= limit(q.bytes_left, std::uint8_t{4});
    return changed;
}

bool valid_rate(std::uint32_t cycles_per_sample) {
    return cycles_per_sample == 64 || cycles_per_sample == 128 || cycles_per_sample == 256 ||
           cycles_per_sample == 512;
}

// A block has at most 16 stored samples, so the slot count is capped there even when the rate
// would give more.
std::uint32_t slots_for(std::uint32_t cycles_per_sample) {
    const std::uint32_t spb = GbaApu::kBlockCycles / cycles_per_sample;
    return spb < 16 ? spb : 16;
}

bool reduce(Staged& s) {
    bool changed = reduce_square(s.square1);
    changed |= mask(s.square1.sweep_shift, std::uint8_t{7});
    changed |= flag(s.square1.sweep_decrease);
    changed |= mask(s.square1.sweep_time, std::uint8_t{7});
    changed |= reduce_square(s.square2);
    changed |= mask(s.volume_hi, std::uint8_t{7});
    changed |= mask(s.volume_lo, std::uint8_t{7});
    changed |= mask(s.psg_ratio, std::uint8_t{3});
    changed |= reduce_fifo(s.fifo[0]);
    changed |= reduce_fifo(s.fifo[1]);
    // The rate is repaired before the slot limit because slots_for divides by it. The top two bias
    // bits select 512, 256, 128 or 64, so the replacement is valid whatever the bias. A valid
    // stored rate is kept even if the bias bits would give another.
    if (!valid_rate(s.cycles_per_sample)) {
        s.cycles_per_sample = 512u >> (s.soundbias >> 14);
        changed = true;
    }
    changed |= limit(s.block_cycles, GbaApu::kBlockCycles);
    // Using size - 1 as a mask works only while kRingSize is a power of two.
    changed |= mask(s.ring_write, std::uint64_t{GbaApu::kRingSize - 1});
    changed |= mask(s.ring_read, std::uint64_t{GbaApu::kRingSize - 1});
    // The slot count itself is allowed and means that every slot of the block is already mixed.
    changed |= limit(s.slot_index, slots_for(s.cycles_per_sample));
    return changed;
}

// Any nonzero byte becomes 1 without marking the load as failed, unlike flag, which reports the
// change. Flags inside the raw square records go through flag instead.
std::uint8_t get_flag(SnapshotReader& in) {
    return get_u8(in) != 0 ? 1 : 0;
}

// get_control must read these four bytes in the same order.
void put_control(std::vector<std::uint8_t>& out, const DirectSoundControl& c) {
    put_u8(out, c.enable_bit_hi);
    put_u8(out, c.enable_bit_lo);
    put_u8(out, c.timer_select);
    put_u8(out, c.full_volume);
}

DirectSoundControl get_control(SnapshotReader& in) {
    DirectSoundControl c{};
    c.enable_bit_hi = get_flag(in);
    c.enable_bit_lo = get_flag(in);
    c.timer_select = get_flag(in);
    c.full_volume = get_flag(in);
    return c;
}

} // namespace

// The order of these calls is the format, and load_state must follow it step by step. The squares
// and FIFOs go out as raw struct bytes, so a change to their members or padding changes the
// payload too.
void GbaApu::save_state(std::vector<std::uint8_t>& out) const {
    put_bytes(out, &square1, sizeof square1);
    put_bytes(out, &square2, sizeof square2);
    put_u8(out, master_enabled);
    put_u8(out, volume_hi);
    put_u8(out, volume_lo);
    for (std::uint32_t n = 0; n < 2; ++n) {
        put_u8(out, side_enable_hi[n]);
        put_u8(out, side_enable_lo[n]);
    }
    put_u8(out, psg_ratio);
    put_bytes(out, &fifo[0], sizeof fifo[0]);
    put_bytes(out, &fifo[1], sizeof fifo[1]);
    put_control(out, fifo_control[0]);
    put_control(out, fifo_control[1]);
    put_u16(out, soundbias);
    put_u32(out, cycles_per_sample);
    put_u32(out, block_cycles);
    // The length goes ahead of the samples so that a reader can tell whether the ring matches its
    // own before reading it.
    put_u32(out, kRingSize);
    for (std::int16_t s : ring)
        put_u16(out, static_cast<std::uint16_t>(s));
    put_u64(out, ring_write);
    put_u64(out, ring_read);
    put_u64(out, samples_generated);
    for (std::int16_t s : block_samples)
        put_u16(out, static_cast<std::uint16_t>(s));
    put_u32(out, slot_index);
}

// Works in three stages: read everything into s, bring it within limits, then copy it over. A bad
// value does not stop it; in.ok turns false and the repaired state is still taken, so the caller
// must look at in.ok to learn that the payload was not taken as stored.
void GbaApu::load_state(SnapshotReader& in) {
    Staged s{};
    get_bytes(in, &s.square1, sizeof s.square1);
    get_bytes(in, &s.square2, sizeof s.square2);
    s.master_enabled = get_flag(in);
    s.volume_hi = get_u8(in);
    s.volume_lo = get_u8(in);
    for (std::uint32_t n = 0; n < 2; ++n) {
        s.side_hi[n] = get_flag(in);
        s.side_lo[n] = get_flag(in);
    }
    s.psg_ratio = get_u8(in);
    get_bytes(in, &s.fifo[0], sizeof s.fifo[0]);
    get_bytes(in, &s.fifo[1], sizeof s.fifo[1]);
    s.control[0] = get_control(in);
    s.control[1] = get_control(in);
    s.soundbias = get_u16(in);
    s.cycles_per_sample = get_u32(in);
    s.block_cycles = get_u32(in);

    // The ring keeps its size: a payload with another length loads the ring
    // and everything after it as empty.
    std::array<std::int16_t, kRingSize> staged_ring{};
    // Nothing after this point is read on a mismatch, since the positions of the later fields
    // depend on the ring's length.
    s.ring_present = get_u32(in) == kRingSize;
    if (s.ring_present) {
        for (std::int16_t& v : staged_ring)
            v = static_cast<std::int16_t>(get_u16(in));
        s.ring_write = get_u64(in);
        s.ring_read = get_u64(in);
        s.samples_generated = get_u64(in);
        for (std::int16_t& v : s.block_samples)
            v = static_cast<std::int16_t>(get_u16(in));
        s.slot_index = get_u32(in);
    } else {
        // The registers, channels and FIFOs read so far are still used, but the load is marked as
        // failed.
        in.ok = false;
    }
    // Must run before the first copy below, since the live indices and the period counters are
    // taken from s without further checks.
    if (reduce(s))
        in.ok = false;

    std::memcpy(&square1, &s.square1, sizeof square1);
    std::memcpy(&square2, &s.square2, sizeof square2);
    reset_wave_and_noise();
    master_enabled = s.master_enabled;
    volume_hi = s.volume_hi;
    volume_lo = s.volume_lo;
    for (std::uint32_t n = 0; n < 2; ++n) {
        side_enable_hi[n] = s.side_hi[n];
        side_enable_lo[n] = s.side_lo[n];
    }
    psg_ratio = s.psg_ratio;
    for (std::uint32_t f = 0; f < 2; ++f) {
        std::memcpy(&fifo[f], &s.fifo[f], sizeof fifo[f]);
        fifo_control[f] = s.control[f];
    }
    soundbias = s.soundbias;
    cycles_per_sample = s.cycles_per_sample;
    block_cycles = s.block_cycles;
    // With no matching ring this copies zeros, so earlier samples are wiped and both ring
    // positions restart at 0.
    std::copy(staged_ring.begin(), staged_ring.end(), ring.begin());
    ring_write = s.ring_write;
    ring_read = s.ring_read;
    samples_generated = s.samples_generated;
    std::memcpy(block_samples, s.block_samples, sizeof block_samples);
    slot_index = s.slot_index;
    // The slots already mixed go to the log as they are; their taps are lost.
    std::memset(block_log_, 0, sizeof block_log_);
    // reduce has held slot_index to 16 at most, which keeps the reads inside block_samples.
    for (std::uint32_t k = 0; k < slot_index; ++k)
        block_log_[k].sample = block_samples[k];
}

} // namespace gba
