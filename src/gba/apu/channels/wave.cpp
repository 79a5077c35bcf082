// The wave channel: 4-bit samples from one 16-byte bank of wave RAM, or 64
// of them running through both banks, scaled by the volume code.
#include "gba/apu/channels/channels.hpp"
#include "gba/apu/channels/sequencer.hpp"

namespace gba {
namespace {

struct Scale {
    std::int32_t multiplier;
    std::int32_t divisor;
};
constexpr Scale kVolumeScales[4] = {{0, 1}, {1, 1}, {1, 2}, {1, 4}};
constexpr Scale kForced75 = {3, 4};

} // namespace

void WaveChannel::restart() {
    if (!dac_enabled)
        return;
    enabled = 1;
    if (length == 0)
        length = 256;
    position = 0;
    period_cycles = 0;
    length_counter = 0;
}

std::int16_t WaveChannel::step(const SampleClock& clock) {
    if (!enabled || !dac_enabled)
        return 0;
    const std::uint32_t period = (2048u - (frequency & 0x7FFu)) * 8u;
    period_cycles += clock.cycles;
    const std::uint32_t steps = period_cycles / period;
    period_cycles -= steps * period;
    const std::uint32_t samples = two_banks ? 64u : 32u;
    position = static_cast<std::uint8_t>((position + steps) % samples);

    sequencer::step_length(*this, clock);
    if (!enabled)
        return 0;

    // Playback starts in the selected bank; the byte index wraps at 32.
    const std::uint32_t index = (bank_select ? 32u : 0u) + position;
    const std::uint8_t byte = wave_ram[(index >> 1) & 31u];
    const std::int32_t nibble = (index & 1u) ? (byte & 0x0F) : (byte >> 4);
    const Scale scale = force_75 ? kForced75 : kVolumeScales[volume_code & 3];
    // C++ division truncates towards zero, as the scaling must.
    return static_cast<std::int16_t>((2 * nibble - 15) * scale.multiplier / scale.divisor);
}

} // namespace gba
