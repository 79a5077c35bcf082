// The four PSG channels as plain records (the savestate writes the square
// records field by field, so their field order is fixed), and the clock of
// one output-sample period they step by. Each step advances the channel by
// one sample period and answers its signed output, 0 while it is off.
#pragma once

#include <cstdint>

namespace gba {

// One output-sample period: its length in cycles and the frame-sequencer
// units counted in output samples.
struct SampleClock {
    std::uint32_t cycles;        // cycles_per_sample
    std::uint32_t envelope_unit; // 64 Hz
    std::uint32_t length_unit;   // 256 Hz
    std::uint32_t sweep_unit;    // 128 Hz

    static SampleClock for_rate(std::uint32_t cycles_per_sample) {
        const std::uint32_t samples_per_second = (1u << 24) / cycles_per_sample;
        return {cycles_per_sample, samples_per_second >> 6, samples_per_second >> 8,
                samples_per_second >> 7};
    }
};

struct SquareChannel {
    std::uint8_t enabled;
    std::uint8_t duty; // pattern 0..3
    std::uint8_t length;
    std::uint8_t length_enabled;
    std::uint8_t envelope_initial;
    std::uint8_t envelope_increase;
    std::uint8_t envelope_step; // 0: the envelope holds
    std::uint8_t volume;
    std::uint16_t frequency; // 11 bits
    std::uint32_t period_cycles;
    std::uint8_t duty_position; // 0..7
    std::uint32_t envelope_counter;
    std::uint32_t length_counter;

    void restart();
    std::int16_t step(const SampleClock& clock);
};

// Square channel 1: square 2 with a frequency sweep.
struct SquareSweepChannel : SquareChannel {
    std::uint8_t sweep_shift;
    std::uint8_t sweep_decrease;
    std::uint8_t sweep_time; // 0: no sweep
    std::uint32_t sweep_counter;

    void restart();
    std::int16_t step(const SampleClock& clock);
};

static_assert(sizeof(SquareChannel) == 28, "square 2 record");
static_assert(sizeof(SquareSweepChannel) == 36, "square 1 record");

struct WaveChannel {
    std::uint8_t enabled;
    std::uint8_t dac_enabled;
    std::uint8_t two_banks;   // 64 samples across both banks
    std::uint8_t bank_select; // the bank playback starts in
    std::uint16_t length;     // 0..256
    std::uint8_t length_enabled;
    std::uint8_t volume_code; // 0..3
    std::uint8_t force_75;
    std::uint16_t frequency; // 11 bits
    std::uint32_t period_cycles;
    std::uint8_t position; // sample index within the played banks
    std::uint32_t length_counter;
    // Bank 0 is bytes 0-15, bank 1 bytes 16-31; two samples a byte, high nibble first.
    std::uint8_t wave_ram[32];

    void restart();
    std::int16_t step(const SampleClock& clock);
};

struct NoiseChannel {
    std::uint8_t enabled;
    std::uint8_t length;
    std::uint8_t length_enabled;
    std::uint8_t envelope_initial;
    std::uint8_t envelope_increase;
    std::uint8_t envelope_step;
    std::uint8_t volume;
    std::uint8_t divisor_code; // 0..7
    std::uint8_t width_7;      // 7-bit shift register
    std::uint8_t shift;        // 0..15
    std::uint16_t lfsr;
    std::uint32_t period_cycles;
    std::uint32_t envelope_counter;
    std::uint32_t length_counter;

    void restart();
    std::int16_t step(const SampleClock& clock);
};

} // namespace gba
