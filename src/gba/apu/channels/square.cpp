// Square channels 1 and 2: a duty pattern clocked by the frequency, an
// envelope, a length counter and, on channel 1, the frequency sweep.
#include "gba/apu/channels/channels.hpp"
#include "gba/apu/channels/sequencer.hpp"

namespace gba {
namespace {

constexpr std::uint8_t kDutyPatterns[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
};

// Duty, envelope and length: what both square channels do each sample.
void advance(SquareChannel& ch, const SampleClock& clock) {
    const std::uint32_t period = (2048u - (ch.frequency & 0x7FFu)) * 16u;
    ch.period_cycles += clock.cycles;
    const std::uint32_t steps = ch.period_cycles / period;
    ch.period_cycles -= steps * period;
    ch.duty_position = static_cast<std::uint8_t>((ch.duty_position + steps) & 7u);
    sequencer::step_envelope(ch, clock);
    sequencer::step_length(ch, clock);
}

std::int16_t output(const SquareChannel& ch) {
    if (!ch.enabled)
        return 0;
    const std::int16_t volume = ch.volume;
    return kDutyPatterns[ch.duty & 3][ch.duty_position & 7] ? volume
                                                            : static_cast<std::int16_t>(-volume);
}

} // namespace

void SquareChannel::restart() {
    sequencer::restart_enveloped(*this);
    duty_position = 0;
}

void SquareSweepChannel::restart() {
    SquareChannel::restart();
    sweep_counter = 0;
}

std::int16_t SquareChannel::step(const SampleClock& clock) {
    if (!enabled)
        return 0;
    advance(*this, clock);
    return output(*this);
}

std::int16_t SquareSweepChannel::step(const SampleClock& clock) {
    if (!enabled)
        return 0;
    advance(*this, clock);
    // The sweep runs even in the sample whose length ran out.
    if (sweep_time != 0 && sequencer::tick(sweep_counter, clock.sweep_unit * sweep_time)) {
        const std::uint32_t delta = frequency >> sweep_shift;
        if (sweep_decrease) {
            if (frequency >= delta)
                frequency = static_cast<std::uint16_t>(frequency - delta);
        } else if (frequency + delta > 0x7FFu) {
            enabled = 0;
        } else {
            frequency = static_cast<std::uint16_t>(frequency + delta);
        }
    }
    return output(*this);
}

} // namespace gba
