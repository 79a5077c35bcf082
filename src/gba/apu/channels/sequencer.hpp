// Frame-sequencer pieces shared by the channels: counters, envelope, length
// and the restart of an enveloped channel.
#pragma once

#include <cstdint>

#include "gba/apu/channels/channels.hpp"

namespace gba::sequencer {

// Counts one output sample; true when the unit acts (every `limit` samples).
inline bool tick(std::uint32_t& counter, std::uint32_t limit) {
    if (counter + 1 < limit) {
        ++counter;
        return false;
    }
    counter = 0;
    return true;
}

template <class Channel> void step_envelope(Channel& ch, const SampleClock& clock) {
    if (ch.envelope_step == 0 || !tick(ch.envelope_counter, clock.envelope_unit * ch.envelope_step))
        return;
    if (ch.envelope_increase) {
        if (ch.volume <= 14)
            ++ch.volume;
    } else if (ch.volume > 0) {
        --ch.volume;
    }
}

// A length that runs out turns the channel off for this sample already.
template <class Channel> void step_length(Channel& ch, const SampleClock& clock) {
    if (!ch.length_enabled || !tick(ch.length_counter, clock.length_unit))
        return;
    if (ch.length != 0 && --ch.length == 0)
        ch.enabled = 0;
}

// What square and noise restarts share; an envelope that starts at 0 and
// falls keeps the channel off.
template <class Channel> void restart_enveloped(Channel& ch) {
    ch.enabled = 1;
    if (ch.length == 0)
        ch.length = 64;
    ch.volume = ch.envelope_initial;
    ch.period_cycles = 0;
    ch.envelope_counter = 0;
    ch.length_counter = 0;
    if (ch.envelope_initial == 0 && ch.envelope_increase == 0)
        ch.enabled = 0;
}

} // namespace gba::sequencer
