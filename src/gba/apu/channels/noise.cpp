// The noise channel: a 15- or 7-bit shift register clocked at a divided
// rate, with envelope and length.
#include "gba/apu/channels/channels.hpp"
#include "gba/apu/channels/sequencer.hpp"

namespace gba {
namespace {

constexpr std::uint32_t kDivisors[8] = {8, 16, 32, 48, 64, 80, 96, 112};

} // namespace

void NoiseChannel::restart() {
    sequencer::restart_enveloped(*this);
    // All ones, because a register of zeros would feed back zeros forever.
    lfsr = 0x7FFF;
}

std::int16_t NoiseChannel::step(const SampleClock& clock) {
    if (!enabled)
        return 0;
    // In clock cycles: divisor code 0 with shift 0 gives 8 << 2 = 32, the shortest period.
    std::uint32_t period = (kDivisors[divisor_code & 7] << (shift & 15)) << 2;
    if (period == 0)
        period = 4;
    period_cycles += clock.cycles;
    // One sample may cover several shifts; the cycles left over count towards the next sample.
    while (period_cycles >= period) {
        period_cycles -= period;
        const std::uint32_t bit = (lfsr ^ (lfsr >> 1)) & 1u;
        std::uint32_t next = (static_cast<std::uint32_t>(lfsr) >> 1) | (bit << 14);
        // The feedback also replaces bit 6, so the low seven bits repeat as a register of their
        // own.
        if (width_7)
            next = (next & ~0x40u) | (bit << 6);
        lfsr = static_cast<std::uint16_t>(next);
    }
    sequencer::step_envelope(*this, clock);
    sequencer::step_length(*this, clock);
    if (!enabled)
        return 0;
    const std::int16_t level = volume;
    return (lfsr & 1u) ? static_cast<std::int16_t>(-level) : level;
}

} // namespace gba
