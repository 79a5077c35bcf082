// The driver's state, re-read every sync, and the per-sample synthesis.
#include "gba/apu/mp2k/shadow_mixer.hpp"

#include <algorithm>
#include <cstring>

namespace gba {
namespace {

constexpr std::uint32_t kIdentRunning = 0x68736D54; // "Tmsh"
constexpr std::uint32_t kPointerCell = 0x7FF0;      // 0x03007FF0 in IWRAM
constexpr std::uint32_t kInfoBytes = 0x50;
constexpr std::uint32_t kRecordsAt = 80;
constexpr std::uint32_t kRecordSize = 64;
// The last field update_channel reads is the word at 36, so only 40 of a record's 64 bytes have to
// be in view.
constexpr std::uint32_t kRecordBytesRead = 40;
constexpr std::uint32_t kDefaultPcmRate = 13379;
constexpr std::uint32_t kDefaultOutputRate = 65536;

constexpr std::uint8_t kStart = 0x80;
constexpr std::uint8_t kRelease = 0x40;
constexpr std::uint8_t kEcho = 0x04;
// The start, release and echo bits plus the two low bits that hold the envelope phase; with all of
// them clear the channel is off.
constexpr std::uint8_t kOnMask = 0xC7;
constexpr std::uint8_t kTypeNonPcm = 0x07;
constexpr std::uint8_t kTypeFixed = 0x08;
constexpr std::uint8_t kTypeUnsupported = 0x10;

constexpr float kSmoothing = 0.05f;
constexpr float kSilent = 1.0f / 65536.0f;
// 127/128, the largest signed 8-bit sample on a scale of 128.
constexpr float kHeldMax = 0.9921875f;

// Driver envelope levels: now, and as predicted for the driver's next step.
struct Levels {
    // False when the channel was released instead, which leaves no new levels to apply.
    bool ok;
    std::uint32_t now;
    std::uint32_t next;
};

Levels hold(std::uint32_t v) {
    return {true, v, v};
}

// Only the targets drop to 0. The channel stays active so that render_sample can fade
// volume_smooth out instead of cutting the sound off.
void release(Mp2kShadowChannel& ch) {
    if (!ch.active)
        return;
    ch.releasing = 1;
    ch.volume_now[0] = ch.volume_now[1] = 0.0f;
    ch.volume_next[0] = ch.volume_next[1] = 0.0f;
}

// Each shift truncates, so the order matters: master 16, level 255 and side 255 give 255, then
// 65025 >> 8 = 254, then 254/256 = 0.992.
float volume(std::uint32_t master, std::uint32_t side, std::uint32_t level) {
    return static_cast<float>((((master * level) >> 4) * side) >> 8) / 256.0f;
}

} // namespace

Mp2kShadowMixer::Mp2kShadowMixer()
    : candidates{}, candidate_count(0), enabled(1), synced(0), syncs(0), failed_syncs(0),
      unsupported(0), channels{}, ramp_position(0), ramp_length(kFrameSamples), ramp_start(0),
      reverb(0), reverb_delay(7), reverb_ring(kReverbEntries, Mp2kStereo{0.0f, 0.0f}),
      reverb_write(0), start_at_recorded_position(0), variant_streak(0),
      hold_period(static_cast<double>(kDefaultOutputRate) / kDefaultPcmRate),
      output_rate(kDefaultOutputRate) {
    for (Mp2kShadowChannel& ch : channels)
        ch.cached_block = kNoBlock;
    // Reserved up front so that a reason of up to 160 characters can be assigned during rendering
    // without allocating.
    reason.reserve(160);
}

void Mp2kShadowMixer::set_candidates(const std::vector<Mp2kDriverMatch>& matches) {
    candidate_count = 0;
    for (const Mp2kDriverMatch& m : matches) {
        if (candidate_count == 4)
            break;
        std::uint32_t address = static_cast<std::uint32_t>(m.sound_info);
        // An even address is rounded down to a word; an odd one is kept as it is.
        if ((address & 1) == 0)
            address &= ~3u;
        candidates[candidate_count++] = address;
    }
    enabled = 1;
}

void Mp2kShadowMixer::sync(const Mp2kGuestMemory& memory, std::uint64_t sample_number,
                           std::uint32_t hint) {
    if (!enabled || candidate_count == 0)
        return;
    ++syncs;
    // Several candidates collapse to the caller's hint at the first sync.
    if (candidate_count != 1) {
        candidates[0] = hint;
        candidate_count = 1;
    }
    // Syncs within 63 samples of the ramp's start leave it running. A longer gap restarts it and
    // becomes its length, as a forecast of the next gap: 900 gives 900 samples, 100 is raised to
    // 256.
    const std::uint64_t gap = sample_number - ramp_start;
    if (gap > 63) {
        ramp_start = sample_number;
        ramp_position = 0;
        ramp_length = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(gap, 256, 8192));
    }

    // The pointer cell always names the live record, whatever was detected.
    const std::uint8_t* info = nullptr;
    // All four bytes of the cell, 0x7FF0 to 0x7FF3, must be in view.
    if (memory.iwram != nullptr && memory.iwram_size > 0x7FF3) {
        const std::uint32_t p = mp2k_le32(memory.iwram + kPointerCell);
        const std::uint32_t region = p >> 24;
        if (region == 0x02 || region == 0x03) {
            const std::uint8_t* head = memory.span(p, 4);
            if (head != nullptr && mp2k_le32(head) == kIdentRunning)
                info = memory.span(p, kInfoBytes);
            if (info != nullptr) {
                // Taken before the next check, so reverb follows the record even if that check
                // fails the sync.
                reverb = info[5] & 0x7F;
                // The word at 20 is the divisor of hold_period below and must not be 0.
                if (mp2k_le32(info + 16) == 0 || mp2k_le32(info + 20) == 0)
                    info = nullptr;
            }
            if (info != nullptr) {
                synced = 1;
                const std::uint32_t pcm_rate = mp2k_le32(info + 20);
                reverb_delay =
                    static_cast<std::uint8_t>(std::clamp<std::uint32_t>(info[11], 1, 16));
                // Output samples per driver sample: 65536 / 13379 is about 4.9.
                hold_period = static_cast<double>(output_rate) / pcm_rate;
                const std::uint32_t master = info[7] & 0x0F;
                const std::uint32_t n = std::clamp<std::uint32_t>(info[6], 1, kChannels);
                for (std::uint32_t i = 0; i < kChannels; ++i) {
                    Mp2kShadowChannel& ch = channels[i];
                    // Channels beyond the driver's own count stop at once, without a fade.
                    if (i >= n) {
                        ch.active = 0;
                        continue;
                    }
                    const std::uint8_t* record =
                        memory.span(p + kRecordsAt + kRecordSize * i, kRecordBytesRead);
                    if (record == nullptr)
                        ch.active = 0;
                    else
                        update_channel(ch, memory, record, pcm_rate, master);
                }
                return;
            }
        }
    }
    // Channels are left as they were, so they play on with their last levels.
    ++failed_syncs;
}

// Works out the driver's next envelope step from the record without writing to it: lv.now is the
// level after that step, lv.next the level after one more. Rendering ramps between the two until
// the next sync.
void Mp2kShadowMixer::update_channel(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory,
                                     const std::uint8_t* record, std::uint32_t pcm_rate,
                                     std::uint32_t master) {
    const std::uint8_t status = record[0];
    const std::uint8_t type = record[1];
    if ((status & kOnMask) == 0) {
        release(ch);
        return;
    }
    if (type & kTypeNonPcm) {
        ch.active = 0;
        return;
    }
    if (type & kTypeUnsupported) {
        ch.active = 0;
        ++unsupported;
        return;
    }
    const std::uint32_t e = record[9], a = record[4], d = record[5], s = record[6], r = record[7];
    const std::uint32_t v = record[12], l = record[13];
    // A sustain or release level of 0 hands over to the echo volume.
    auto echo_or_release = [&](Levels& out) {
        if (v == 0)
            release(ch);
        else
            out = hold(v);
    };
    Levels lv{false, 0, 0};
    if (status & kStart) {
        if (status & kRelease) {
            release(ch);
        } else if (!bind_wave(ch, memory, type, mp2k_le32(record + 24), mp2k_le32(record + 36))) {
            ++unsupported;
            release(ch);
        } else if (a == 255) {
            // An attack of 255 reaches the peak in one step, so the forecast is already the first
            // decay step: d = 128 and s = 100 give 127.
            lv = {true, 255, std::max(s, (d * 255) >> 8)};
        } else {
            lv = {true, a, std::min(2 * a, 255u)};
        }
    } else if (status & kEcho) {
        if (l <= 1)
            release(ch);
        else
            lv = hold(e);
    } else if (status & kRelease) {
        // With e = 200, r = 128 and v = 20 the level is 100 now and 50 next; the echo volume v is
        // the floor.
        const std::uint32_t e1 = (e * r) >> 8;
        if (v < e1)
            lv = {true, e1, std::max((r * e1) >> 8, v)};
        else
            echo_or_release(lv);
    } else if ((status & 3) == 3) {
        // e = 240 and a = 10 give 250, then 255 after the cap. From e = 245 on, the same attack
        // reaches the peak and decay is forecast.
        if (e + a <= 254)
            lv = {true, e + a, std::min(e + 2 * a, 255u)};
        else
            lv = {true, 255, std::max(s, (d * 255) >> 8)};
    } else if ((status & 3) == 2) {
        // With d = 128, e = 200 and s = 90 the level is 100 now, then 90, because the sustain
        // level stops the fall.
        const std::uint32_t e1 = (d * e) >> 8;
        if (s < e1)
            lv = {true, e1, std::max(s, (d * e1) >> 8)};
        else if (s == 0)
            echo_or_release(lv);
        else
            lv = hold(s);
    } else {
        lv = hold(e);
    }
    if (!lv.ok)
        return;
    // Makes 0..15 into 1..16, so the highest master volume cancels the >> 4 in volume().
    const std::uint32_t m = master + 1;
    const std::uint32_t right = record[2], left = record[3];
    // A channel that starts again while fading is kept; volume_smooth carries on from where it
    // was.
    ch.releasing = 0;
    ch.volume_now[0] = volume(m, right, lv.now);
    ch.volume_now[1] = volume(m, left, lv.now);
    ch.volume_next[0] = volume(m, right, lv.next);
    ch.volume_next[1] = volume(m, left, lv.next);
    const std::uint32_t rate = (type & kTypeFixed) ? pcm_rate : mp2k_le32(record + 32);
    // Source samples per output sample, about 0.2 for a rate of 13379 at 65536.
    ch.step = static_cast<double>(rate) / output_rate;
    ch.active = 1;
}

// Builds two mixes of the same channels: out, with smoothed volumes, is returned, while held
// repeats samples at the driver's rate and feeds the reverb ring and the verifier.
Mp2kStereo Mp2kShadowMixer::render_sample(const Mp2kGuestMemory& memory, std::int8_t fifo_a,
                                          std::int8_t fifo_b) {
    reason.clear();
    const std::uint32_t u = ramp_position;
    // Stops at the maximum, since wrapping to 0 would replay the ramp.
    if (ramp_position != 0xFFFFFFFFu)
        ++ramp_position;

    float tap = 0.0f;
    if (reverb != 0) {
        const std::uint64_t n = kReverbEntries;
        // Adding n before subtracting keeps the unsigned index from going below zero.
        const std::uint64_t k = (reverb_write + n - (reverb_delay * kFrameSamples) % n) % n;
        const Mp2kStereo& x = reverb_ring[k];
        const Mp2kStereo& y = reverb_ring[(k + 1) % n];
        // The mean of four values times reverb / 128, hence 512: a reverb of 64 returns half the
        // mean.
        tap = (x.right + x.left + y.right + y.left) * static_cast<float>(reverb) / 512.0f;
    }
    const float g = verifier.gain;
    const float f = std::min(1.0f, static_cast<float>(u) / static_cast<float>(ramp_length));

    float out[2] = {tap, tap};
    float held[2] = {tap, tap};
    for (Mp2kShadowChannel& ch : channels) {
        if (!ch.active)
            continue;
        const float s = next(ch, memory);
        // Adding the period instead of resetting keeps the fraction, so a period of 4.9 alternates
        // between holds of 4 and 5 samples.
        ch.hold_countdown -= 1.0;
        if (ch.hold_countdown <= 0.0) {
            ch.held_sample = s;
            ch.hold_countdown += hold_period;
        }
        for (int x = 0; x < 2; ++x) {
            const float target = ch.volume_now[x] + (ch.volume_next[x] - ch.volume_now[x]) * f;
            // Closes 5% of the remaining distance per sample, so a jump in the target makes no
            // click: from 0 towards 1 it goes 0.05, 0.0975 and so on.
            ch.volume_smooth[x] += (target - ch.volume_smooth[x]) * kSmoothing;
            out[x] += s * ch.volume_smooth[x] * g;
        }
        // A releasing channel leaves the held mix at once but stays in out until both sides are
        // below kSilent; from 1.0 that takes 217 samples.
        if (!ch.releasing) {
            held[0] += ch.volume_now[0] * ch.held_sample * g;
            held[1] += ch.volume_now[1] * ch.held_sample * g;
        } else if (ch.volume_smooth[0] < kSilent && ch.volume_smooth[1] < kSilent) {
            ch.active = 0;
            ch.releasing = 0;
            ch.volume_smooth[0] = ch.volume_smooth[1] = 0.0f;
        }
    }
    for (float& h : held)
        h = std::clamp(h, -1.0f, kHeldMax);
    // The stored value already contains the tap, so echoes feed back into later ones.
    reverb_ring[reverb_write] = {held[0], held[1]};
    reverb_write = (reverb_write + 1) % kReverbEntries;

    const std::uint8_t verdict =
        verifier.observe(fifo_a / 128.0f, fifo_b / 128.0f, held[0], held[1]);
    // Two such failures with no good verdict between them switch the start position variant; other
    // verdicts leave the streak alone.
    if (verdict == Mp2kShadowVerifier::kBad && verifier.correlation_failed && !verifier.trusted) {
        if (++variant_streak >= 2) {
            start_at_recorded_position ^= 1;
            variant_streak = 0;
        }
    } else if (verdict == Mp2kShadowVerifier::kGood) {
        variant_streak = 0;
    }
    // Moved out and cleared, so a reason shows for one sample only.
    if (!verifier.reason.empty()) {
        reason.assign(verifier.reason);
        verifier.reason.clear();
    }
    return {out[0] * 0.25f, out[1] * 0.25f};
}

} // namespace gba
