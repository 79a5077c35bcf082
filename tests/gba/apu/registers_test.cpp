// Sound register writes: where each byte lands, restarts, stops and wave RAM.
#include <gtest/gtest.h>

#include <functional>

#include "apu_fixture.hpp"

namespace gba {
namespace {

using test::ApuFixture;

// Writes single bytes to the sound registers and reads the result straight from the unit's fields.
// The tests move from plain decoding to what a write sets off: a restart, a stop by DAC or master
// switch, a length reload and the choice of wave bank. Each test builds its own fixture, and the
// table tests build one per case, so no case sees an earlier one's writes. Within a test the order
// of writes matters, because a restart acts on the envelope and DAC settings already in place.
TEST(ApuRegisters, EachByteLandsInItsFields) {
    // The getter turns one field into an int, so fields of different types share one table.
    struct Case {
        std::uint32_t offset;
        std::uint8_t value;
        const char* field;
        std::function<int(const GbaApu&)> get;
        int expected;
    };
    // Lengths are kept as the units left to play, not as the raw bits: 0xC5 at 0x62 gives duty 3
    // and 64 - 5 = 59, and 0xE1 at 0x78 gives 64 - 33 = 31. The wave channel counts from 256, so
    // 0x00 is the longest and 0xFF leaves 1. One byte can appear in several rows, each row for one
    // of its fields: 0x7D at 0x60 holds shift 5 in bits 0-2, direction 1 in bit 3 and time 7 in
    // bits 4-6.
    const Case cases[] = {
        {0x60, 0x7D, "sweep_shift", [](const GbaApu& a) { return a.square1.sweep_shift; }, 5},
        {0x60, 0x7D, "sweep_decrease", [](const GbaApu& a) { return a.square1.sweep_decrease; }, 1},
        {0x60, 0x7D, "sweep_time", [](const GbaApu& a) { return a.square1.sweep_time; }, 7},
        {0x62, 0xC5, "square1 duty", [](const GbaApu& a) { return a.square1.duty; }, 3},
        {0x62, 0xC5, "square1 length", [](const GbaApu& a) { return a.square1.length; }, 59},
        {0x63, 0xA3, "square1 step", [](const GbaApu& a) { return a.square1.envelope_step; }, 3},
        {0x63, 0xA3, "square1 increase",
         [](const GbaApu& a) { return a.square1.envelope_increase; }, 0},
        {0x63, 0xAB, "square1 increase",
         [](const GbaApu& a) { return a.square1.envelope_increase; }, 1},
        {0x63, 0xA3, "square1 initial", [](const GbaApu& a) { return a.square1.envelope_initial; },
         10},
        {0x64, 0xEE, "square1 frequency", [](const GbaApu& a) { return a.square1.frequency; },
         0xEE},
        {0x65, 0x7D, "square1 frequency", [](const GbaApu& a) { return a.square1.frequency; },
         0x500},
        {0x65, 0x40, "square1 length_enabled",
         [](const GbaApu& a) { return a.square1.length_enabled; }, 1},
        {0x68, 0x40, "square2 duty", [](const GbaApu& a) { return a.square2.duty; }, 1},
        {0x68, 0x3F, "square2 length", [](const GbaApu& a) { return a.square2.length; }, 1},
        {0x69, 0x5E, "square2 initial", [](const GbaApu& a) { return a.square2.envelope_initial; },
         5},
        {0x69, 0x5E, "square2 step", [](const GbaApu& a) { return a.square2.envelope_step; }, 6},
        {0x6C, 0x12, "square2 frequency", [](const GbaApu& a) { return a.square2.frequency; },
         0x12},
        {0x6D, 0x03, "square2 frequency", [](const GbaApu& a) { return a.square2.frequency; },
         0x300},
        {0x70, 0x60, "two_banks", [](const GbaApu& a) { return a.wave.two_banks; }, 1},
        {0x70, 0x60, "bank_select", [](const GbaApu& a) { return a.wave.bank_select; }, 1},
        {0x70, 0x60, "dac_enabled", [](const GbaApu& a) { return a.wave.dac_enabled; }, 0},
        {0x70, 0x80, "dac_enabled", [](const GbaApu& a) { return a.wave.dac_enabled; }, 1},
        {0x72, 0x00, "wave length", [](const GbaApu& a) { return a.wave.length; }, 256},
        {0x72, 0xFF, "wave length", [](const GbaApu& a) { return a.wave.length; }, 1},
        {0x73, 0x60, "volume_code", [](const GbaApu& a) { return a.wave.volume_code; }, 3},
        {0x73, 0x60, "force_75", [](const GbaApu& a) { return a.wave.force_75; }, 0},
        {0x73, 0x80, "force_75", [](const GbaApu& a) { return a.wave.force_75; }, 1},
        {0x74, 0x34, "wave frequency", [](const GbaApu& a) { return a.wave.frequency; }, 0x34},
        {0x75, 0x47, "wave frequency", [](const GbaApu& a) { return a.wave.frequency; }, 0x700},
        {0x75, 0x47, "wave length_enabled", [](const GbaApu& a) { return a.wave.length_enabled; },
         1},
        {0x78, 0x00, "noise length", [](const GbaApu& a) { return a.noise.length; }, 64},
        {0x78, 0xE1, "noise length", [](const GbaApu& a) { return a.noise.length; }, 31},
        {0x79, 0x9C, "noise initial", [](const GbaApu& a) { return a.noise.envelope_initial; }, 9},
        {0x79, 0x9C, "noise increase", [](const GbaApu& a) { return a.noise.envelope_increase; },
         1},
        {0x7C, 0xDB, "divisor_code", [](const GbaApu& a) { return a.noise.divisor_code; }, 3},
        {0x7C, 0xDB, "width_7", [](const GbaApu& a) { return a.noise.width_7; }, 1},
        {0x7C, 0xDB, "noise shift", [](const GbaApu& a) { return a.noise.shift; }, 13},
        {0x7D, 0x40, "noise length_enabled", [](const GbaApu& a) { return a.noise.length_enabled; },
         1},
        {0x80, 0x35, "volume_lo", [](const GbaApu& a) { return a.volume_lo; }, 5},
        {0x80, 0x35, "volume_hi", [](const GbaApu& a) { return a.volume_hi; }, 3},
        {0x81, 0x92, "channel 2 bit 9", [](const GbaApu& a) { return a.side_enable_lo[1]; }, 1},
        {0x81, 0x92, "channel 1 bit 8", [](const GbaApu& a) { return a.side_enable_lo[0]; }, 0},
        {0x81, 0x92, "channel 1 bit 12", [](const GbaApu& a) { return a.side_enable_hi[0]; }, 1},
        {0x81, 0x92, "channel 4 bit 15", [](const GbaApu& a) { return a.side_enable_hi[3]; }, 1},
        {0x81, 0x92, "channel 3 bit 14", [](const GbaApu& a) { return a.side_enable_hi[2]; }, 0},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        f.write(c.offset, c.value);
        EXPECT_EQ(c.get(f.apu), c.expected)
            << c.field << " after 0x" << std::hex << c.value << " at 0x" << c.offset;
    }
}

// A frequency of 11 bits is spread over two registers, and each write must replace its own part
// only. Writing 0x05 and then 0xAB gives 0x5AB. 0xFF changes the top three bits to 7, giving
// 0x7AB, and 0x01 then replaces the low eight.
TEST(ApuRegisters, FrequencyBytesKeepEachOther) {
    ApuFixture f;
    f.write(0x75, 0x05); // bits 8-10 first
    f.write(0x74, 0xAB);
    EXPECT_EQ(f.apu.wave.frequency, 0x5AB);
    f.write(0x75, 0xFF); // only bits 0-2 are frequency
    EXPECT_EQ(f.apu.wave.frequency, 0x7AB);
    f.write(0x74, 0x01);
    EXPECT_EQ(f.apu.wave.frequency, 0x701);
}

// An envelope with initial volume 0 that does not rise has nothing to play, so the restart leaves
// the channel off. 0x08 also starts at volume 0 but rises, and so the channel has to be on. The
// last row for each channel has a volume in its upper four bits, such as 0x70 for 7.
TEST(ApuRegisters, RestartWithASilentEnvelopeLeavesTheChannelOff) {
    struct Case {
        std::uint32_t envelope, restart;
        std::uint8_t envelope_value;
        bool on;
        int volume;
    };
    const Case cases[] = {
        {0x63, 0x65, 0x00, false, 0}, {0x63, 0x65, 0x08, true, 0}, {0x63, 0x65, 0x70, true, 7},
        {0x69, 0x6D, 0x00, false, 0}, {0x69, 0x6D, 0x08, true, 0}, {0x69, 0x6D, 0xF0, true, 15},
        {0x79, 0x7D, 0x00, false, 0}, {0x79, 0x7D, 0x08, true, 0}, {0x79, 0x7D, 0x30, true, 3},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        f.write(c.envelope, c.envelope_value);
        f.write(c.restart, 0x80);
        const GbaApu& a = f.apu;
        // The restart offset tells which channel the case is about. Anything other than 0x65 or
        // 0x6D means noise, so a row for another channel would need a branch here and in the
        // volume below.
        const int on = c.restart == 0x65   ? a.square1.enabled
                       : c.restart == 0x6D ? a.square2.enabled
                                           : a.noise.enabled;
        const int volume = c.restart == 0x65   ? a.square1.volume
                           : c.restart == 0x6D ? a.square2.volume
                                               : a.noise.volume;
        // The unary plus turns the byte into an int, so the message shows a number instead of a
        // character.
        EXPECT_EQ(on, c.on ? 1 : 0)
            << std::hex << "envelope 0x" << +c.envelope_value << ", restart at 0x" << c.restart;
        EXPECT_EQ(volume, c.volume)
            << std::hex << "envelope 0x" << +c.envelope_value << ", restart at 0x" << c.restart;
    }
}

// Envelope units come at 64 Hz, which is every 512 samples at 32,768 Hz. Index 510 is the last
// sample before the unit and index 511 the first one with the new volume.
TEST(ApuRegisters, VolumeZeroRisingSoundsAndRises) {
    ApuFixture f;
    f.write(0x63, 0x09); // initial 0, increase, step 1
    f.write(0x65, 0x80);
    ASSERT_EQ(f.apu.square1.enabled, 1);
    const std::vector<int> out = f.run(512, test::square1_of);
    EXPECT_EQ(out[510], 0) << "volume 0 before the first envelope unit";
    EXPECT_NE(out[511], 0) << "volume 1 after 512 samples";
    EXPECT_EQ(f.apu.square1.volume, 1);
}

TEST(ApuRegisters, RestartResetsTheChannelsProgressButKeepsItsSettings) {
    ApuFixture f;
    // 0x2B means time 2, decreasing, shift 3.
    f.write(0x60, 0x2B);
    f.write(0x63, 0xF0);
    f.write(0x64, 0x00);
    f.write(0x65, 0x87);
    // A sweep with time 2 first acts after 2 x 256 = 512 samples. These 300 samples therefore
    // leave the frequency at 0x700, the value checked after the restart.
    f.run(300, test::square1_of);
    GbaApu& a = f.apu;
    // All progress fields get values other than their restart values, so each check below shows
    // that the restart itself wrote the field.
    a.square1.period_cycles = 100;
    a.square1.duty_position = 5;
    a.square1.envelope_counter = 7;
    a.square1.length_counter = 9;
    a.square1.sweep_counter = 11;
    a.square1.volume = 3;
    f.write(0x65, 0x87);
    EXPECT_EQ(a.square1.period_cycles, 0u);
    EXPECT_EQ(a.square1.duty_position, 0);
    EXPECT_EQ(a.square1.envelope_counter, 0u);
    EXPECT_EQ(a.square1.length_counter, 0u);
    EXPECT_EQ(a.square1.sweep_counter, 0u);
    EXPECT_EQ(a.square1.volume, 15);
    // The restart byte carries frequency bits but no sweep settings, so those must come through as
    // they were written.
    EXPECT_EQ(a.square1.sweep_shift, 3) << "sweep settings stay";
    EXPECT_EQ(a.square1.sweep_time, 2);
    EXPECT_EQ(a.square1.frequency, 0x700) << "frequency stays";

    // The DAC bit has to be set before the restart, or the wave channel would not start at all.
    f.write(0x70, 0x80);
    f.write(0x75, 0x80);
    f.run(10, test::wave_of);
    a.wave.position = 9;
    a.wave.period_cycles = 3;
    a.wave.length_counter = 4;
    f.write(0x75, 0x80);
    EXPECT_EQ(a.wave.position, 0);
    EXPECT_EQ(a.wave.period_cycles, 0u);
    EXPECT_EQ(a.wave.length_counter, 0u);

    f.write(0x79, 0xF0);
    f.write(0x7D, 0x80);
    f.run(10, test::noise_of);
    // Makes sure that the shift register has moved, as the check for 0x7FFF after the restart
    // would otherwise prove nothing.
    EXPECT_NE(a.noise.lfsr, 0x7FFF);
    a.noise.envelope_counter = 6;
    f.write(0x7D, 0x80);
    // A restart fills all 15 bits with ones.
    EXPECT_EQ(a.noise.lfsr, 0x7FFF);
    EXPECT_EQ(a.noise.envelope_counter, 0u);
    EXPECT_EQ(a.noise.period_cycles, 0u);
}

// Starting needs two things in order: the DAC on, then a restart. A restart made while the DAC was
// off is lost and does not take effect later. Clearing bit 7 stops a running channel at once.
TEST(ApuRegisters, WaveNeedsItsDac) {
    ApuFixture f;
    f.write(0x70, 0x00);
    f.write(0x75, 0x80);
    EXPECT_EQ(f.apu.wave.enabled, 0) << "restart with the DAC off";
    f.write(0x70, 0x80);
    EXPECT_EQ(f.apu.wave.enabled, 0) << "turning the DAC on does not restart";
    f.write(0x75, 0x80);
    EXPECT_EQ(f.apu.wave.enabled, 1);
    f.write(0x70, 0x60); // bit 7 clear
    EXPECT_EQ(f.apu.wave.enabled, 0) << "DAC off stops the channel";
}

TEST(ApuRegisters, MasterOffStopsEveryPsgChannel) {
    ApuFixture f;
    f.write(0x63, 0xF0);
    f.write(0x65, 0x80);
    f.write(0x69, 0xF0);
    f.write(0x6D, 0x80);
    f.write(0x70, 0x80);
    f.write(0x75, 0x80);
    f.write(0x79, 0xF0);
    f.write(0x7D, 0x80);
    GbaApu& a = f.apu;
    // Each flag is 0 or 1, so a sum of 4 means that all four channels run. Without this the zeros
    // below could come from channels that never started.
    ASSERT_EQ(a.square1.enabled + a.square2.enabled + a.wave.enabled + a.noise.enabled, 4);
    // 0x7F sets every bit but the master bit, which shows that bit 7 alone decides.
    f.write(0x84, 0x7F);
    EXPECT_EQ(a.master_enabled, 0);
    EXPECT_EQ(a.square1.enabled, 0);
    EXPECT_EQ(a.square2.enabled, 0);
    EXPECT_EQ(a.wave.enabled, 0);
    EXPECT_EQ(a.noise.enabled, 0);
    EXPECT_EQ(a.wave.dac_enabled, 1) << "the DAC bit is the wave register's";

    // While the master is off nothing advances and every output is 0.
    f.write(0x65, 0x80);
    // Square 1 is the channel to watch, because it has just been written with the restart bit
    // while the master is off. Its cycle count must stay put through a step.
    const std::uint32_t before = a.square1.period_cycles;
    const PsgSample s = a.step_channels();
    EXPECT_EQ(s.square1, 0);
    EXPECT_EQ(a.square1.period_cycles, before) << "a restarted square 1 does not move";
}

// A channel whose length has run down to 0 gets its full length back on restart, 64 units or 256
// for wave, and not the length of 1 written earlier.
TEST(ApuRegisters, ExpiredLengthRestartsFull) {
    struct Case {
        const char* channel;
        std::uint32_t length_offset, restart_offset;
        // The value has all length bits set: 64 - 63 = 1, or 256 - 255 = 1 for wave.
        std::uint8_t length_value; // a length of 1
        std::function<int(const GbaApu&)> length;
        int full;
    };
    const Case cases[] = {
        {"square 1", 0x62, 0x65, 0x3F, [](const GbaApu& a) { return a.square1.length; }, 64},
        {"square 2", 0x68, 0x6D, 0x3F, [](const GbaApu& a) { return a.square2.length; }, 64},
        {"wave", 0x72, 0x75, 0xFF, [](const GbaApu& a) { return a.wave.length; }, 256},
        {"noise", 0x78, 0x7D, 0x3F, [](const GbaApu& a) { return a.noise.length; }, 64},
    };
    for (const Case& c : cases) {
        ApuFixture f;
        // All the envelopes and the wave DAC are set in every case, so whichever channel is
        // restarted can really run.
        f.write(0x63, 0xF0);
        f.write(0x69, 0xF0);
        f.write(0x79, 0xF0);
        f.write(0x70, 0x80);
        f.write(c.length_offset, c.length_value);
        // Bit 7 restarts and bit 6 lets the length count down. With bit 6 clear the length would
        // stay at 1.
        f.write(c.restart_offset, 0xC0); // restart with the length counter on
        ASSERT_EQ(c.length(f.apu), 1) << c.channel;
        // Length units come at 256 Hz, so 32,768 / 256 = 128 samples make one. The samples
        // themselves are not looked at.
        f.run(128, [](const PsgSample&) { return 0; }); // one length unit at 32,768 Hz
        EXPECT_EQ(c.length(f.apu), 0) << c.channel << " ran out";
        // This restart has bit 6 clear, so the reloaded length stays still for the check.
        f.write(c.restart_offset, 0x80);
        EXPECT_EQ(c.length(f.apu), c.full) << c.channel << " restarted";
    }
}

// Bit 6 of 0x70 selects the bank that plays, and writes to 0x90-0x9F go to the other one. With
// bank 0 selected, 0x90 lands in byte 16 of wave_ram. With bank 1 selected it lands in byte 0.
TEST(ApuRegisters, WaveRamWritesGoToTheBankNotPlaying) {
    for (std::uint8_t bank = 0; bank < 2; ++bank) {
        ApuFixture f;
        f.write(0x70, static_cast<std::uint8_t>(bank << 6));
        f.write(0x90, 0x12);
        f.write(0x9F, 0x34);
        const std::uint32_t base = bank ? 0 : 16;
        EXPECT_EQ(f.apu.wave.wave_ram[base], 0x12) << "0x90 with bank_select " << +bank;
        EXPECT_EQ(f.apu.wave.wave_ram[base + 15], 0x34) << "0x9F with bank_select " << +bank;
        // 16 - base is the first byte of the selected bank: 0 when base is 16, and 16 when base is
        // 0.
        EXPECT_EQ(f.apu.wave.wave_ram[16 - base], 0) << "playing bank untouched, " << +bank;
    }
}

// The offsets cover the bytes just before and after the block, gaps between registers, and single
// bytes in the FIFO range. 0x160 and 0x1000060 end in 0x60, so an offset cut to eight bits would
// take them for the sweep register.
TEST(ApuRegisters, WritesOutsideTheSoundBlockChangeNothing) {
    ApuFixture f;
    for (const std::uint32_t offset :
         {0x5Fu, 0x61u, 0x66u, 0x71u, 0x85u, 0x8Au, 0xA0u, 0xAFu, 0xB0u, 0x160u, 0x1000060u})
        f.write(offset, 0xFF);
    // A second unit with only the master bit written gives the values to compare with, so the test
    // need not repeat the defaults.
    GbaApu fresh;
    fresh.write8(0x84, 0x80);
    EXPECT_EQ(f.apu.square1.frequency, fresh.square1.frequency);
    EXPECT_EQ(f.apu.square1.length, fresh.square1.length);
    EXPECT_EQ(f.apu.soundbias, fresh.soundbias);
    // A byte written on its own at 0xA0 must not queue a sample.
    EXPECT_EQ(f.apu.fifo[0].count, 0);
    EXPECT_EQ(f.apu.volume_hi, 7);
}

// Every byte of the block is set to 0xFF first, so fields that still hold their power-on values by
// chance are few. After the reset the lengths are full, not 0, and the shift register is all ones.
TEST(ApuRegisters, ResetRestoresPowerOn) {
    ApuFixture f;
    for (std::uint32_t offset = 0x60; offset < 0xB0; ++offset)
        f.write(offset, 0xFF);
    // The byte writes above leave the FIFO empty, so a word write is needed to give the reset
    // something to clear.
    f.apu.write32(0xA0, 1);
    f.apu.reset();
    const GbaApu& a = f.apu;
    EXPECT_EQ(a.master_enabled, 0);
    EXPECT_EQ(a.square1.duty, 2);
    EXPECT_EQ(a.square1.length, 64);
    EXPECT_EQ(a.square1.sweep_time, 0);
    EXPECT_EQ(a.square2.duty, 2);
    EXPECT_EQ(a.square2.length, 64);
    EXPECT_EQ(a.wave.length, 256);
    EXPECT_EQ(a.wave.wave_ram[16], 0);
    EXPECT_EQ(a.noise.length, 64);
    EXPECT_EQ(a.noise.lfsr, 0x7FFF);
    EXPECT_EQ(a.volume_hi, 7);
    EXPECT_EQ(a.volume_lo, 7);
    EXPECT_EQ(a.side_enable_hi[3], 0);
    EXPECT_EQ(a.psg_ratio, 1);
    EXPECT_EQ(a.soundbias, 0x200);
    // 512 cycles of the 16.78 MHz clock make one sample at 32,768 Hz.
    EXPECT_EQ(a.cycles_per_sample, 512u);
    EXPECT_EQ(a.fifo[0].count, 0);
    EXPECT_EQ(a.fifo_control[1].timer_select, 0);
    EXPECT_EQ(a.block_cycles, 1024u);
}

} // namespace
} // namespace gba
