// The PSG channels stepped sample by sample: duty, envelope, length, sweep,
// wave playback and the noise shift register.
#include <gtest/gtest.h>

#include <string>

#include "apu_fixture.hpp"

namespace gba {
namespace {

using test::ApuFixture;

// +v / -v as '+' / '-', 0 as '0', for readable sequence failures.
std::string signs(const std::vector<int>& values) {
    std::string s;
    for (const int v : values)
        s += v > 0 ? '+' : v < 0 ? '-' : '0';
    return s;
}

// The duty position moves before a sample is taken, so the 8th sample already shows position 1 and
// the first run of highs is 7 long, not 8.
TEST(ApuSquare, DutyStepsEveryEightSamplesAt1792) {
    ApuFixture f;
    f.write(0x68, 0x80); // duty 2
    f.write(0x69, 0xF0); // volume 15, envelope held
    // A duty step lasts (2048 - 1792) x 16 = 4,096 cycles, or 8 samples of 512 cycles. 1792 is
    // 0x700, so the low byte written here is 0 and the 7 goes in with the restart bit.
    f.write(0x6C, 1792 & 0xFF);
    f.write(0x6D, 0x80 | (1792 >> 8));
    const std::vector<int> out = f.run(72, test::square2_of);
    // Pattern 2 is 1,0,0,0,0,1,1,1; the position moves on after every 8th sample.
    // Positions 1-4 are low, 5-7 and 0 high, then position 1 again.
    const std::string expected =
        std::string(7, '+') + std::string(32, '-') + std::string(32, '+') + std::string(1, '-');
    EXPECT_EQ(signs(out), expected);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[7], -15);
    EXPECT_EQ(f.apu.square2.duty_position, 1) << "72 samples: 9 steps, back round to 1";
}

// With shift 0 the sweep adds or subtracts the whole frequency. 1023 + 1023 = 2046 still fits in
// 11 bits, while 1024 + 1024 = 2048 does not, which turns the channel off and leaves its frequency
// as it was. Decreasing gives f - f = 0 and the channel stays on.
TEST(ApuSquare, SweepWithShiftZero) {
    struct Case {
        std::uint8_t sweep;
        std::uint16_t frequency;
        bool on_after;
        std::uint16_t frequency_after;
    };
    const Case cases[] = {
        {0x10, 1024, false, 1024}, // increase: doubling passes 2047
        {0x10, 2047, false, 2047}, {0x10, 1023, true, 2046},
        {0x18, 1024, true, 0}, // decrease by the whole frequency
        {0x18, 5, true, 0},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        f.write(0x60, c.sweep);
        f.write(0x63, 0xF0);
        f.write(0x64, static_cast<std::uint8_t>(c.frequency));
        f.write(0x65, static_cast<std::uint8_t>(0x80 | (c.frequency >> 8)));
        // One sweep unit is 256 samples at 32,768 Hz.
        const std::vector<int> out = f.run(256, test::square1_of);
        // out[254] is the last sample before the sweep acts. The sweep runs ahead of the output
        // within its step, so out[255] is already silent when the channel goes off.
        EXPECT_NE(out[254], 0) << "sounding before the sweep unit, f = " << c.frequency;
        // The unary plus turns the 8-bit value into an int, which the stream prints as a number
        // and not as a character.
        EXPECT_EQ(f.apu.square1.enabled, c.on_after ? 1 : 0)
            << "sweep 0x" << std::hex << +c.sweep << std::dec << ", f = " << c.frequency;
        EXPECT_EQ(out[255] != 0, c.on_after) << "output at the sweep unit, f = " << c.frequency;
        EXPECT_EQ(f.apu.square1.frequency, c.frequency_after) << "f = " << c.frequency;
        EXPECT_LE(f.apu.square1.frequency, 0x7FF);
    }
}

// Envelope every (S >> 6) x step samples, length every S >> 8, at two rates.
TEST(ApuSequencer, EnvelopeAndLengthUnitsFollowTheRate) {
    struct Rate {
        std::uint32_t mode;
        int envelope_unit, length_unit;
    };
    for (const Rate r : {Rate{0, 512, 128}, Rate{1, 1024, 256}}) {
        for (const std::uint8_t step : {std::uint8_t{1}, std::uint8_t{3}}) {
            ApuFixture f;
            f.set_rate(r.mode);
            f.write(0x63, static_cast<std::uint8_t>(0xF0 | step)); // 15, falling
            f.write(0x65, 0x80);
            f.write(0x79, static_cast<std::uint8_t>(0x08 | step)); // 0, rising
            f.write(0x7D, 0x80);
            const int unit = r.envelope_unit * step;
            // Stopping one sample short and then running a single sample pins the change to its
            // exact place. Only square 1 is collected, but the noise channel is stepped in the
            // same run, so both can be checked.
            f.run(unit - 1, test::square1_of);
            EXPECT_EQ(f.apu.square1.volume, 15) << "rate " << r.mode << ", step " << +step;
            EXPECT_EQ(f.apu.noise.volume, 0) << "rate " << r.mode << ", step " << +step;
            f.run(1, test::square1_of);
            EXPECT_EQ(f.apu.square1.volume, 14) << "rate " << r.mode << ", step " << +step;
            EXPECT_EQ(f.apu.noise.volume, 1) << "rate " << r.mode << ", step " << +step;
            f.run(unit, test::square1_of);
            EXPECT_EQ(f.apu.square1.volume, 13) << "rate " << r.mode << ", step " << +step;
        }

        ApuFixture f;
        f.set_rate(r.mode);
        // The length registers count up to their full size: 64 - 3 = 61 leaves 3 units for the
        // square and 256 - 2 = 254 leaves 2 for the wave. Bit 6 of the 0xC0 restart lets the
        // length turn the channel off.
        f.write(0x62, 64 - 3); // square 1: length 3
        f.write(0x63, 0xF0);
        f.write(0x65, 0xC0);
        f.write(0x72, 256 - 2); // wave: length 2
        f.write(0x70, 0x80);
        f.write(0x75, 0xC0);
        f.write(0x73, 0x20);
        f.write(0x90, 0xFF);
        const std::vector<int> square = f.run(3 * r.length_unit, test::square1_of);
        EXPECT_NE(square[3 * r.length_unit - 2], 0) << "rate " << r.mode;
        EXPECT_EQ(square[3 * r.length_unit - 1], 0) << "rate " << r.mode << ": off at length 0";
        EXPECT_EQ(f.apu.square1.enabled, 0) << "rate " << r.mode;
        EXPECT_EQ(f.apu.wave.enabled, 0) << "rate " << r.mode << ": wave length 2 ran out";
    }
}

// Three envelope units go by although each volume is one step from its end. Without the clamp, 14
// would go on to 17 and 1 would pass below 0.
TEST(ApuSequencer, EnvelopeStopsAtTheEnds) {
    ApuFixture f;
    f.write(0x63, 0xE9); // 14, rising, step 1
    f.write(0x65, 0x80);
    f.write(0x69, 0x11); // 1, falling, step 1
    f.write(0x6D, 0x80);
    f.run(512 * 3, test::square1_of);
    EXPECT_EQ(f.apu.square1.volume, 15);
    EXPECT_EQ(f.apu.square2.volume, 0);
    EXPECT_EQ(f.apu.square2.enabled, 1) << "volume 0 is not off";
}

// One position per sample: period (2048 - 1984) x 8 = 512 cycles.
void start_wave(ApuFixture& f, std::uint8_t control) {
    f.write(0x70, control);
    f.write(0x73, 0x20); // volume 100%
    f.write(0x74, 1984 & 0xFF);
    f.write(0x75, 0x80 | (1984 >> 8));
}

// Bank 0 plays nibbles 0..15 twice, bank 1 15..0 twice.
void fill_both_banks(ApuFixture& f) {
    static constexpr std::uint8_t kRising[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    static constexpr std::uint8_t kFalling[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // CPU writes reach the bank that is not selected for playing. This leaves 0x70 at 0x40 with
    // the channel off, so start_wave has to follow with the real control byte.
    f.write(0x70, 0x00); // the CPU reaches bank 1
    for (std::uint32_t i = 0; i < 16; ++i)
        f.write(0x90 + i, kFalling[i & 7]);
    f.write(0x70, 0x40); // and now bank 0
    for (std::uint32_t i = 0; i < 16; ++i)
        f.write(0x90 + i, kRising[i & 7]);
}

TEST(ApuWave, TwoBanksCrossIntoTheOtherBank) {
    struct Case {
        std::uint8_t control;
        const char* what;
        bool first_half_rising, second_half_rising;
    };
    const Case cases[] = {
        {0xA0, "two banks from bank 0", true, false},
        {0xE0, "two banks from bank 1", false, true},
        {0x80, "bank 0 alone", true, true},
        {0xC0, "bank 1 alone", false, false},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        fill_both_banks(f);
        start_wave(f, c.control);
        const std::vector<int> out = f.run(64, test::wave_of);
        // Sample k plays position k (the position moves before the output).
        for (int k = 0; k < 64; ++k) {
            // k = 63 wraps to position 0, back in the first half. k = 31 plays position 32, the
            // first of the second half: with control 0xA0 that is the falling bank's nibble 15, an
            // output of 2 x 15 - 15 = 15.
            const int position = (k + 1) & 63;
            const bool rising = position < 32 ? c.first_half_rising : c.second_half_rising;
            const int nibble = rising ? (position & 15) : 15 - (position & 15);
            EXPECT_EQ(out[static_cast<std::size_t>(k)], 2 * nibble - 15)
                << c.what << ", sample " << k;
        }
    }
}

TEST(ApuWave, VolumeCodesTruncateTowardsZero) {
    struct Case {
        std::uint8_t volume;
        std::uint8_t byte; // both nibbles the same
        int expected;
    };
    // A nibble n becomes 2n - 15 before the volume applies. At half volume -15 gives -7, where an
    // arithmetic shift would give -8. Bit 7 forces 75% whatever bits 5 and 6 hold: with 0xE0,
    // nibble 6 is -3, and -9 / 4 becomes -2.
    const Case cases[] = {
        {0x00, 0xFF, 0},  {0x20, 0xFF, 15},  {0x20, 0x00, -15}, {0x40, 0xFF, 7},
        {0x40, 0x00, -7}, {0x60, 0xFF, 3},   {0x60, 0x00, -3},  {0x60, 0x99, 0},
        {0x80, 0xFF, 11}, {0x80, 0x00, -11}, {0xE0, 0x66, -2},  {0xC0, 0xAA, 3},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        for (std::uint32_t i = 0; i < 16; ++i)
            f.write(0x90 + i, c.byte);
        start_wave(f, 0xC0); // play bank 1, which the writes reached
        f.write(0x73, c.volume);
        const PsgSample s = f.apu.step_channels();
        EXPECT_EQ(s.wave, c.expected)
            << std::hex << "volume 0x" << +c.volume << ", wave byte 0x" << +c.byte;
    }
}

// The register starts as all ones and the output is high when bit 0 is clear. Equal low bits feed
// in a 0, which takes 15 clocks to reach bit 0 from bit 14, hence 14 lows. In 7-bit mode it also
// enters at bit 6 and arrives after 7 clocks, hence 6 lows.
TEST(ApuNoise, FirstSixteenOutputsFromAFullRegister) {
    struct Case {
        std::uint8_t control;
        const char* mode;
        const char* expected;
    };
    // Divisor 8 << 4 << 2: one clock of the shift register per sample.
    const Case cases[] = {
        {0x40, "15-bit", "--------------++"},
        {0x48, "7-bit", "------++++++-+++"},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        f.write(0x79, 0xF0);
        f.write(0x7C, c.control);
        f.write(0x7D, 0x80);
        const std::vector<int> out = f.run(16, test::noise_of);
        EXPECT_EQ(signs(out), c.expected) << c.mode;
        EXPECT_EQ(out[0], -15) << c.mode;
    }
}

TEST(ApuNoise, SlowerDivisorsClockLessOften) {
    ApuFixture f;
    f.write(0x79, 0xF0);
    f.write(0x7C, 0x53); // divisor 48 << 5 << 2 = 6,144 cycles: one clock per 12 samples
    f.write(0x7D, 0x80);
    f.run(11, test::noise_of);
    EXPECT_EQ(f.apu.noise.lfsr, 0x7FFF);
    f.run(1, test::noise_of);
    // Bits 0 and 1 were both 1, so their XOR shifted a 0 into bit 14.
    EXPECT_EQ(f.apu.noise.lfsr, 0x3FFF);
}

} // namespace
} // namespace gba
