// The host mixer: plugin clips and the plugin stream mixed into the game's
// samples on their way to the host audio output. Process-wide, no lock: every
// call comes from the guest thread (or while the core is parked).
#pragma once

#include "gba/mod_audio.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gba {

inline constexpr std::uint32_t kHostMixerClips = 64;
inline constexpr std::uint32_t kHostMixerVoices = 8;
inline constexpr std::uint32_t kHostMixerClosedIds = 64;
// The rate clips and the stream are written at.
inline constexpr std::uint32_t kHostMixerRate = 65536;

struct HostMixerClip {
    std::vector<std::int16_t> samples;
    std::uint8_t enabled = 0;
};

struct HostMixerVoice {
    std::uint32_t clip = 0; // 0 = free
    std::uint32_t position = 0;
    std::uint32_t volume = 100;
    std::uint8_t loop = 0;
    // Quarter-sample phase, so batches at other rates keep the clip's pitch.
    std::uint8_t phase = 0;
};

struct HostMixer {
    HostMixerClip clips[kHostMixerClips];
    HostMixerVoice voices[kHostMixerVoices];
    std::uint32_t steal_index = 0;

    std::uint64_t stream_id = 0;
    HostMixerStreamFn stream_callback = nullptr;
    void* stream_user = nullptr;
    std::uint32_t stream_epoch = 0;
    std::uint32_t stream_volume = 100;
    std::uint8_t stream_enabled = 0;
    std::uint8_t stream_playing = 0;
    // Quarter-frame phase into the stream; above 0 the frame is held.
    std::uint8_t stream_phase = 0;
    std::int16_t stream_hold = 0;

    std::uint32_t plugin_call_depth = 0;
    std::uint32_t epoch = 0;
    std::uint64_t closed_ids[kHostMixerClosedIds] = {};
    std::uint32_t closed_index = 0;
    std::uint32_t game_volume = 100;
};

// Mixes everything into samples in place. rate_hz is the batch's rate; one not
// among 32,768 x 1, 2, 4 or 8 mixes as 65,536. Allocates, locks and prints
// nothing.
void host_mixer_mix(std::int16_t* samples, std::size_t count,
                    std::uint32_t rate_hz = kHostMixerRate);

void host_mixer_begin_plugin_call();
void host_mixer_end_plugin_call();
// After a state load: every voice freed, the stream paused, game volume 100.
void host_mixer_reset_voices();
// At mod activation and catalog scans: voices freed, clips disabled (their
// samples stay), the stream closed, a new epoch.
void host_mixer_reset();
// A random id above 0xFFFF that is neither open nor recently closed; 0 when
// none could be drawn.
std::uint64_t host_mixer_new_session_id();

const HostMixer& host_mixer_state();

// Tests: everything back to start-up, clip samples dropped, real draws.
void host_mixer_reset_for_tests();
// Tests: 32-bit draws from draw(user) instead of the random device; null
// restores it. fail makes the device unavailable.
using HostMixerDrawFn = std::uint32_t (*)(void* user);
void host_mixer_set_draws_for_tests(HostMixerDrawFn draw, void* user, bool fail = false);

} // namespace gba
