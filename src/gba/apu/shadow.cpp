// The sound driver's shadow inside the block mixer: arming it once per run,
// rendering it beside every slot, and using its output while it is trusted.
#include "gba/apu/apu.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gba {
namespace {

constexpr float kContributionLimit = 65536.0f;

std::uint32_t sync_period_for(std::uint32_t rate) {
    return rate >= 60 ? rate / 60 : Mp2kShadowMixer::kFrameSamples;
}

} // namespace

void GbaApu::arm_mp2k_shadow(const std::vector<Mp2kDriverMatch>& matches, const std::uint8_t* rom,
                             std::size_t rom_size, const std::uint8_t* ewram,
                             std::size_t ewram_size, const std::uint8_t* iwram,
                             std::size_t iwram_size, bool default_on) {
    mp2k_memory = {rom, rom_size, ewram, ewram_size, iwram, iwram_size};
    mp2k_shadow.set_candidates(matches);
    shadow_samples = 0;
    sync_counter = 0;
    follow_shadow_rate();
    const bool found = mp2k_shadow.candidate_count > 0;
    // Set at all, even empty, it decides; only "0" says no.
    const char* v = std::getenv("HALVANE_AUDIO_SHADOW");
    const bool on = v != nullptr ? std::strcmp(v, "0") != 0 : default_on;
    shadow_armed = on && found ? 1 : 0;
    if (shadow_armed)
        std::fputs("[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware "
                   "mix on divergence)\n",
                   stderr);
}

void GbaApu::follow_shadow_rate() {
    if (shadow_cycles_per_sample_ == cycles_per_sample)
        return;
    shadow_cycles_per_sample_ = cycles_per_sample;
    sync_period = sync_period_for(output_rate());
    mp2k_shadow.set_output_rate(output_rate());
}

// One slot while the shadow is armed. It is rendered whether or not it is
// heard, so the verifier sees every sample the hardware plays.
std::int16_t GbaApu::mix_shadow_slot(std::uint32_t slot, ApuChannelTap* tap) {
    follow_shadow_rate();
    const std::int8_t a = fifo[0].slot_samples[slot & 15];
    const std::int8_t b = fifo[1].slot_samples[slot & 15];
    const Mp2kStereo shadow = mp2k_shadow.render_sample(mp2k_memory, a, b);
    if (!mp2k_shadow.reason.empty())
        std::fprintf(stderr, "[audio] MP2K shadow DEGRADED: %s\n", mp2k_shadow.reason.c_str());
    ++shadow_samples;
    if (++sync_counter >= sync_period) {
        mp2k_shadow.sync(mp2k_memory, shadow_samples,
                         mp2k_shadow.candidate_count > 0 ? mp2k_shadow.candidates[0] : 0);
        sync_counter = 0;
    }
    const bool use = mp2k_shadow.enabled && mp2k_shadow.synced && mp2k_shadow.verifier.trusted;
    const std::int16_t s = mix_psg_sample(slot, !use, tap);
    if (!use)
        return s;
    const DirectSoundControl& ca = fifo_control[0];
    const DirectSoundControl& cb = fifo_control[1];
    const float ra = shadow.right * 512.0f * (ca.full_volume ? 4.0f : 2.0f);
    const float lb = shadow.left * 512.0f * (cb.full_volume ? 4.0f : 2.0f);
    const float d = (ca.enable_bit_hi ? ra : 0.0f) + (cb.enable_bit_hi ? lb : 0.0f) +
                    (ca.enable_bit_lo ? ra : 0.0f) + (cb.enable_bit_lo ? lb : 0.0f);
    // Bounded before the conversion: guest data can make the sum large.
    float add = d * 0.5f * 48.0f;
    if (!(add > -kContributionLimit))
        add = -kContributionLimit;
    else if (add > kContributionLimit)
        add = kContributionLimit;
    std::int32_t out = s + static_cast<std::int32_t>(add);
    if (out > 32767)
        out = 32767;
    else if (out < -32767)
        out = -32767;
    return static_cast<std::int16_t>(out);
}

} // namespace gba
