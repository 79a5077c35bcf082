// The sound chip, a value member of the bus: four PSG channels (two squares,
// wave, noise), the mixing controls, SOUNDBIAS and the two direct-sound
// FIFOs. Time runs in blocks of 1,024 cycles, each holding a fixed number of
// output slots (2 to 16, from SOUNDBIAS's sample rate). The IO block
// forwards writes to 0x60-0xAF here (it keeps the bytes for reads itself);
// timers 0 and 1 feed the FIFOs on overflow. Each closed block's samples go
// to the output ring (drained by the host) and to the sample log (read by
// the remote-control server); the chip saves and loads its "AUD0" payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gba/apu/channels/channels.hpp"
#include "gba/apu/fifo.hpp"
#include "gba/apu/mix_types.hpp"
#include "gba/apu/mp2k/guest_memory.hpp"
#include "gba/apu/mp2k/shadow_mixer.hpp"
#include "gba/snapshot.hpp"

namespace gba {

// HALVANE_AUDIO_FIFO_TRACE, read once: on when set, non-empty and not
// starting with "0".
bool apu_fifo_trace_enabled();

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

    static constexpr std::uint32_t kRingSize = 16384;
    static constexpr std::uint32_t kLogSize = 262144;
    static constexpr std::uint32_t kTraceSize = 1024;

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
    ApuFifoSnapshot fifo_snapshot(std::uint32_t fifo) const;

    // Runs the block clock; every block it closes is mixed.
    void advance(std::uint32_t cycles);
    // 1,024 less the cycles already in the block; at least 1.
    std::uint32_t cycles_to_next_event() const;
    std::uint32_t block_cycles_remaining() const { return cycles_to_next_event(); }
    // While the master enable is off (no shadow armed, host fast forms on)
    // every whole block an advance crosses goes out as silence in one go, so
    // a stepper need not stop at block ends: only an IO access, which
    // catches the chip up first, can end the silence.
    bool mixes_silence() const;
    std::uint32_t samples_per_block() const {
        if (cycles_per_sample > kBlockCycles)
            return 1;
        const std::uint32_t spb = kBlockCycles / cycles_per_sample;
        return spb < 16 ? spb : 16;
    }
    // Samples per emulated second, as the guest chose with SOUNDBIAS.
    std::uint32_t output_rate() const { return (1u << 24) / cycles_per_sample; }
    // Mixes the slots of the block already due, before a write changes the state.
    void catch_up();
    // Steps the channels for one slot and mixes it; fills `tap` when given.
    std::int16_t mix_psg_sample(std::uint32_t slot, bool with_direct_sound, ApuChannelTap* tap);

    // Moves up to `max` of the oldest unread samples to `out`.
    std::size_t pop_samples(std::int16_t* out, std::size_t max);
    // Log entries of sample numbers from `from` (or the oldest kept) on;
    // `*first` is the number of the first one copied.
    std::size_t copy_sample_log(std::uint64_t from, std::size_t max, ApuSampleLogEntry* out,
                                std::uint64_t* first) const;
    void push_output_sample(std::int16_t s);
    void log_sample(const ApuSampleLogEntry& entry);
    // Entry i counted from the oldest kept; all zero past the end.
    ApuFifoTraceEntry fifo_trace_entry(std::uint32_t i) const;

    void save_state(std::vector<std::uint8_t>& out) const;
    // A payload out of the chip's limits is brought within them and clears `ok`.
    void load_state(SnapshotReader& in);

    // Points the shadow mixer at the sound driver's candidates and the guest
    // memories, and arms it unless HALVANE_AUDIO_SHADOW or `default_on` say
    // otherwise (the switch is read at every call).
    void arm_mp2k_shadow(const std::vector<Mp2kDriverMatch>& matches, const std::uint8_t* rom,
                         std::size_t rom_size, const std::uint8_t* ewram, std::size_t ewram_size,
                         const std::uint8_t* iwram, std::size_t iwram_size, bool default_on);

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
    std::vector<std::int16_t> ring;  // kRingSize samples
    std::uint64_t ring_write;        // 0..16,383
    std::uint64_t ring_read;         // 0..16,383; equal to ring_write when empty
    std::uint64_t samples_generated;
    std::vector<ApuSampleLogEntry> sample_log; // kLogSize, by sample number
    std::int16_t block_samples[16];            // the current block's mixed slots
    std::uint32_t slot_index;                  // first slot not yet mixed
    std::vector<ApuFifoTraceEntry> fifo_trace; // allocated on the first traced pop
    std::uint32_t trace_index;
    std::uint32_t trace_count;

    // The sound driver's shadow: rendered for every slot the block mixer
    // closes once armed, heard only while its verifier trusts it.
    Mp2kShadowMixer mp2k_shadow;
    Mp2kGuestMemory mp2k_memory;
    std::uint8_t shadow_armed = 0;
    std::uint64_t shadow_samples = 0; // rendered since arming
    std::uint32_t sync_counter = 0;
    std::uint32_t sync_period = Mp2kShadowMixer::kFrameSamples;
    std::uint64_t silent_blocks_in_bulk = 0; // blocks mix_silent_blocks stood for

private:
    void reset_wave_and_noise();
    void pop_fifo(std::uint32_t f);
    void trace_pop(std::uint32_t f, std::uint32_t remaining, std::uint32_t first_slot,
                   std::uint32_t spb, std::uint8_t bytes_left, std::int8_t sample);
    void mix_block();
    // What mix_block does for `blocks` blocks with the master enable off and
    // nothing mixed yet in the first: silence logged and queued, each FIFO
    // holding its last slot's sample.
    void mix_silent_blocks(std::uint64_t blocks);
    std::int16_t mix_shadow_slot(std::uint32_t slot, ApuChannelTap* tap);
    // The shadow's rate follows SOUNDBIAS: sync period and steps per sample.
    void follow_shadow_rate();

    // The block's log entries, taps included, for slots mixed early too.
    ApuSampleLogEntry block_log_[16];
    std::uint32_t shadow_cycles_per_sample_ = 0;
};

} // namespace gba
