// Re-synthesises the sound driver's PCM channels in floating point at the
// sound chip's output rate, from the driver's records in guest RAM and the
// waves they point at. Every sample it also imitates the driver's own buffer
// and hands it with the real FIFO samples to the verifier; the sound chip
// uses the shadow's output only while the verifier trusts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gba/apu/mix_types.hpp"
#include "gba/apu/mp2k/guest_memory.hpp"
#include "gba/apu/mp2k/verifier.hpp"

namespace gba {

struct Mp2kShadowChannel {
    std::uint8_t active;
    std::uint32_t data_address; // wave address + 16
    std::uint32_t size;
    std::uint32_t loop_start;
    std::uint8_t loops;
    std::uint8_t compressed;
    double position;
    double step;
    float volume_now[2]; // right, left
    float volume_next[2];
    std::uint32_t cached_block; // 0xFFFFFFFF: none
    std::int8_t decoded[64];
    float held_sample;
    double hold_countdown;
    float volume_smooth[2];
    std::uint8_t releasing;
};

struct Mp2kStereo {
    float right;
    float left;
};

class Mp2kShadowMixer {
public:
    static constexpr std::uint32_t kChannels = 12;
    static constexpr std::uint32_t kFrameSamples = 1097;
    static constexpr std::uint32_t kReverbEntries = 16 * kFrameSamples;
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;

    Mp2kShadowMixer();

    void set_candidates(const std::vector<Mp2kDriverMatch>& matches);
    // Samples per second the sound chip renders at; steps and hold times follow it.
    void set_output_rate(std::uint32_t rate) { output_rate = rate; }
    void sync(const Mp2kGuestMemory& memory, std::uint64_t sample_number, std::uint32_t hint);
    // One output sample: right pairs with FIFO A, left with FIFO B. `reason`
    // holds a text only right after the verifier withdrew trust.
    Mp2kStereo render_sample(const Mp2kGuestMemory& memory, std::int8_t fifo_a, std::int8_t fifo_b);

    bool bind_wave(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory, std::uint8_t type,
                   std::uint32_t start_count, std::uint32_t wave_address);
    float sample_at(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory, std::uint32_t index);
    float next(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory);

    std::uint32_t candidates[4];
    std::uint8_t candidate_count;
    std::uint8_t enabled;
    std::uint8_t synced;
    std::uint64_t syncs;
    std::uint64_t failed_syncs;
    std::uint64_t unsupported;
    Mp2kShadowChannel channels[kChannels];
    std::uint32_t ramp_position;
    std::uint32_t ramp_length;
    std::uint64_t ramp_start;
    std::uint8_t reverb;
    std::uint8_t reverb_delay;
    std::vector<Mp2kStereo> reverb_ring; // newest at reverb_write - 1
    std::uint64_t reverb_write;
    Mp2kShadowVerifier verifier;
    std::uint8_t start_at_recorded_position;
    std::uint32_t variant_streak;
    double hold_period; // output samples per driver sample
    std::uint32_t output_rate;
    std::string reason;

private:
    void update_channel(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory,
                        const std::uint8_t* record, std::uint32_t pcm_rate, std::uint32_t master);
};

} // namespace gba
