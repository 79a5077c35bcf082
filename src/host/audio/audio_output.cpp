// The backend's Audio: batches from the main thread go through the resampler,
// which the device thread drains in audio_pull_callback.
#include "host/audio/audio_resampler.hpp"
#include "host/backend/raylib_backend_state.hpp"

#include <algorithm>
#include <climits>
#include <utility>

namespace halvane {
namespace {

constexpr std::uint32_t kMaxInputRate = 262144;
constexpr double kRestartLatencyMs = 60.0;
constexpr unsigned kPullFrames = 4096;

// Built outside the lock so the device thread never waits on an allocation; the
// old one is freed after the swap. The ring's contents do not carry over, only
// the last value and gain, so the new one fades out from where the old stopped.
void rebuild_for_rate(RaylibBackend::State& s, std::uint32_t rate_hz) {
    ResamplerConfig config = s.resampler.config;
    config.input_rate = rate_hz;
    {
        std::lock_guard<std::mutex> lock(s.ring_mutex);
        if (s.resampler.started)
            config.start_latency_ms = kRestartLatencyMs;
    }
    AudioResampler fresh{};
    if (resampler_init(&fresh, &config) != 0)
        return; // keep playing at the rate in force
    {
        std::lock_guard<std::mutex> lock(s.ring_mutex);
        fresh.last_out[0] = s.resampler.last_out[0];
        fresh.last_out[1] = s.resampler.last_out[1];
        fresh.fade_gain = s.resampler.fade_gain;
        std::swap(s.resampler, fresh);
    }
    resampler_free(&fresh);
}

} // namespace

BackendStatus RaylibBackend::AudioImpl::claim() {
    if (s_->audio_claimed)
        return {4, "audio already claimed"};
    if (!s_->audio_active)
        return {4, "audio device unavailable"};
    s_->audio_claimed = true;
    return {0, nullptr};
}

void RaylibBackend::AudioImpl::release() {
    s_->audio_claimed = false;
}

void RaylibBackend::AudioImpl::submit_samples(const std::int16_t* samples, std::size_t count,
                                              std::uint32_t rate_hz) {
    State& s = *s_;
    if (!samples || count == 0)
        return;
    if (!s.audio_enabled) {
        g_audio_drops_disabled.fetch_add(1);
        return;
    }
    if (!(s.resampler_ready && s.audio_active)) {
        g_audio_drops_not_ready.fetch_add(1);
        return;
    }
    if (rate_hz != 0 && rate_hz <= kMaxInputRate && rate_hz != s.resampler.config.input_rate)
        rebuild_for_rate(s, rate_hz);

    const std::int16_t* pushed = samples;
    if (s.volume != 100) {
        if (s.scale_scratch.size() < count)
            s.scale_scratch.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            s.scale_scratch[i] = static_cast<std::int16_t>(samples[i] * s.volume / 100);
        pushed = s.scale_scratch.data();
    }
    std::lock_guard<std::mutex> lock(s.ring_mutex);
    for (std::size_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min<std::size_t>(count - done, INT_MAX));
        resampler_push(&s.resampler, pushed + done, n);
        done += static_cast<std::size_t>(n);
    }
}

void RaylibBackend::AudioImpl::set_volume(int percent) {
    s_->volume = std::clamp(percent, 0, 100);
}

int RaylibBackend::AudioImpl::volume() {
    return s_->volume;
}

void RaylibBackend::AudioImpl::set_enabled(bool enabled) {
    s_->audio_enabled = enabled;
}

bool RaylibBackend::AudioImpl::enabled() {
    return s_->audio_enabled;
}

// Device thread, with the audio library's lock held: no allocation, no output.
void audio_pull_callback(void* buffer, unsigned frames) {
    RaylibBackend::State* owner = audio_owner.load(std::memory_order_acquire);
    if (!buffer || frames == 0 || !owner)
        return;
    const unsigned n = std::min(frames, kPullFrames);
    std::int16_t* scratch = owner->pull_scratch.data();
    {
        std::lock_guard<std::mutex> lock(owner->ring_mutex);
        resampler_pull(&owner->resampler, scratch, static_cast<int>(n));
    }
    auto* out = static_cast<float*>(buffer);
    for (unsigned i = 0; i < n; ++i)
        out[i] = scratch[i] * (1.0f / 32768.0f);
    for (unsigned i = n; i < frames; ++i)
        out[i] = 0.0f;
}

} // namespace halvane
