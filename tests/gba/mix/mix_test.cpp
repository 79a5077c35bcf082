// Block mixing: the block clock, slot timing around register writes, the
// output ring, the sample log and the mixing arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "gba/apu/apu.hpp"

namespace gba {
namespace {

// Drives a GbaApu by register writes and counted cycles, then compares what it mixed with numbers
// worked out by hand. Tests that need a known start use Mixer, which leaves the chip at a block
// start with the master on and the ring emptied; they set up a source, call advance() to close
// blocks, and read the ring or the sample log. The arithmetic test calls mix_psg_sample() directly
// instead. Expected FIFO levels follow one scale: the sample times 4 at full or 2 at half volume,
// then times 24 for each side it is routed to.
constexpr std::uint32_t kCyclesPerFrame = 280896;

// A chip at block start with the master on and FIFO A at sample `a` on
// every slot.
struct Mixer {
    GbaApu apu;
    // The block due at reset is closed and its samples dropped.
    Mixer() {
        // The master goes on first, because the hardware ignores PSG register writes while it is
        // off and square2() depends on them.
        apu.write8(0x84, 0x80);
        apu.advance(GbaApu::kBlockCycles);
        pop_all();
        // The number of the first sample a test makes itself, so that counts and log reads can
        // leave out the dropped ones.
        base = apu.samples_generated;
    }
    std::uint64_t base = 0;
    void fifo_a(std::int8_t sample, bool full, bool right, bool left) {
        apu.fifo_control[0] = {static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right), 0,
                               static_cast<std::uint8_t>(full)};
        // Every slot gets the value, so the level holds at any rate, from 2 to 16 slots a block.
        for (std::int8_t& s : apu.fifo[0].slot_samples)
            s = sample;
    }
    // Square 2 at 512 Hz, volume 15, on both sides, PSG at full ratio.
    void square2() {
        // Register 0x82 holds the PSG ratio in its low two bits and FIFO A's volume in bit 2, so a
        // test that wants both sources calls square2() before fifo_a().
        apu.write8(0x80, 0x77);
        apu.write8(0x81, 0x22);
        apu.write8(0x82, 0x02);
        apu.write8(0x68, 0x80);
        apu.write8(0x69, 0xF0);
        apu.write8(0x6C, 0x00);
        // Written last, since bit 7 restarts the channel with the duty and envelope set above. The
        // rate is 0x700 = 1792, and 131072 / (2048 - 1792) = 512 Hz.
        apu.write8(0x6D, 0x87);
    }
    std::vector<std::int16_t> pop_all() {
        std::vector<std::int16_t> out(GbaApu::kRingSize);
        // The buffer is at least as long as the ring's content, so one call empties it; the vector
        // then shrinks to the count returned.
        out.resize(apu.pop_samples(out.data(), out.size()));
        return out;
    }
};

TEST(ApuMix, BlockClock) {
    GbaApu apu;
    EXPECT_EQ(apu.cycles_to_next_event(), 1u) << "a block is due at reset";
    apu.advance(1);
    EXPECT_EQ(apu.samples_generated, 2u) << "advance(1) after reset closes one block";
    EXPECT_EQ(apu.block_cycles, 1u);

    // Put back to a block start by hand for round numbers: 3000 = 2 * 1024 + 952, which leaves
    // 1024 - 952 = 72 cycles to the next block.
    apu.block_cycles = 0;
    const std::uint64_t before = apu.samples_generated;
    apu.advance(3000);
    EXPECT_EQ(apu.samples_generated - before, 4u) << "two blocks of two";
    EXPECT_EQ(apu.block_cycles, 952u);
    EXPECT_EQ(apu.cycles_to_next_event(), 72u);
    EXPECT_EQ(apu.block_cycles_remaining(), 72u);
}

TEST(ApuMix, SlotsAndRatePerSoundbias) {
    struct Case {
        std::uint16_t soundbias;
        std::uint32_t spb;
        std::uint32_t rate;
    };
    // The top two bits of SOUNDBIAS double the slots at each step. A second has 16777216 / 1024 =
    // 16384 blocks, so 4 slots give 65536 Hz.
    for (const Case& c : {Case{0x0200, 2, 32768}, Case{0x4200, 4, 65536}, Case{0x8200, 8, 131072},
                          Case{0xC200, 16, 262144}}) {
        GbaApu apu;
        // Set before the first advance, so that the block due at reset already has the new slot
        // count.
        apu.set_soundbias(c.soundbias);
        apu.advance(1);
        EXPECT_EQ(apu.samples_per_block(), c.spb) << "soundbias " << std::hex << c.soundbias;
        EXPECT_EQ(apu.samples_generated, c.spb) << "soundbias " << std::hex << c.soundbias;
        EXPECT_EQ(apu.output_rate(), c.rate) << "soundbias " << std::hex << c.soundbias;
        apu.advance(kCyclesPerFrame);
        // The block closed by advance(1) is taken off. 280896 / 1024 is 274.3, so a frame closes
        // 274 or 275 blocks depending on where it starts.
        const std::uint64_t blocks = (apu.samples_generated - c.spb) / c.spb;
        EXPECT_TRUE(blocks == 274 || blocks == 275) << "a frame gave " << blocks << " blocks";
    }
}

// Slot 0 is due at cycle 512: a write at 600 must leave it to the old state
// and give slot 1 the new one, whichever register changes the mix.
TEST(ApuMix, WriteMidBlockMixesTheDueSlotWithTheOldState) {
    struct Case {
        const char* what;
        bool square2; // else FIFO A at 100, half volume, both sides
        std::uint32_t offset;
        std::uint8_t value;
        int slot0; // 0 for "square 2 sounding, +-9,000"
        int slot1;
    };
    // FIFO A at 100 gives 100 * 2 * 48 = 9600 on both sides at half volume, 19200 at full volume
    // and 4800 on one side.
    const Case cases[] = {
        {"master off", false, 0x84, 0x00, 9600, 0},
        {"FIFO A to full volume", false, 0x82, 0x04, 9600, 19200},
        {"FIFO A routed nowhere", false, 0x83, 0x00, 9600, 0},
        {"FIFO A on one side", false, 0x83, 0x01, 9600, 4800},
        {"PSG ratio 3", true, 0x82, 0x03, 0, 0},
        {"PSG volumes 0", true, 0x80, 0x00, 0, 0},
    };
    for (const Case& c : cases) {
        Mixer m;
        if (c.square2)
            m.square2();
        else
            m.fifo_a(100, false, true, true);
        m.apu.advance(600);
        m.apu.write8(c.offset, c.value);
        EXPECT_EQ(m.apu.slot_index, 1u) << c.what << ": slot 0 was due at cycle 512";
        // 600 + 424 = 1024 closes the block, which mixes slot 1 and makes both samples available
        // to pop.
        m.apu.advance(424);
        const std::vector<std::int16_t> got = m.pop_all();
        ASSERT_EQ(got.size(), 2u) << c.what;
        // The sign depends on where the square wave stands, so both are accepted; the level is 15
        // * 600 = 9000.
        if (c.square2)
            EXPECT_EQ(got[0] == 9000 || got[0] == -9000, true)
                << c.what << ": slot 0, before the write, gave " << got[0];
        else
            EXPECT_EQ(got[0], c.slot0) << c.what << ": slot 0, before the write";
        EXPECT_EQ(got[1], c.slot1) << c.what << ": slot 1, after it";
    }
}

TEST(ApuMix, MixingArithmetic) {
    {
        Mixer m;
        m.fifo_a(127, true, true, true);
        ApuChannelTap tap{};
        EXPECT_EQ(m.apu.mix_psg_sample(0, true, &tap), 24384) << "FIFO A 127, full, both sides";
        EXPECT_EQ(tap.fifo_a, 127);
        // The tap still holds 127 from the call above, so this also checks that it is rewritten
        // with 0 when direct sound is left out.
        EXPECT_EQ(m.apu.mix_psg_sample(0, false, &tap), 0) << "without direct sound";
        EXPECT_EQ(tap.fifo_a, 0);
        m.fifo_a(127, false, true, false);
        EXPECT_EQ(m.apu.mix_psg_sample(0, true, nullptr), 127 * 2 * 24) << "half, one side";
    }
    {
        Mixer m;
        m.fifo_a(-128, true, true, true);
        // Two FIFOs at -128, full volume on both sides, would come to 2 * -128 * 4 * 48 = -49152,
        // far beyond 16 bits.
        m.apu.fifo_control[1] = m.apu.fifo_control[0];
        for (std::int8_t& s : m.apu.fifo[1].slot_samples)
            s = -128;
        EXPECT_EQ(m.apu.mix_psg_sample(0, true, nullptr), -32767) << "clamped, not -32,768";
    }
    {
        Mixer m;
        m.square2();
        m.fifo_a(64, true, true, true);
        ApuChannelTap tap{};
        const std::int16_t loud = m.apu.mix_psg_sample(0, true, &tap);
        // 64 * 4 * 48 = 12288 from the FIFO, plus or minus 9000 from the square: 21288 or 3288,
        // both clear of the clamp.
        EXPECT_EQ(loud, 12288 + tap.square2 * 600) << "square 2 gave " << tap.square2;
        EXPECT_EQ(tap.square2 == 15 || tap.square2 == -15, true) << tap.square2;
        // Bit 2 is written again along with the ratio, else FIFO A would fall to half volume and
        // give 6144.
        m.apu.write8(0x82, 0x03 | 0x04);
        EXPECT_EQ(m.apu.mix_psg_sample(0, true, &tap), 12288) << "ratio 3: the FIFO alone";
        EXPECT_NE(tap.square2, 0) << "the channel still runs";
        for (std::uint8_t ratio : {0, 1}) {
            m.apu.write8(0x82, static_cast<std::uint8_t>(ratio));
            m.fifo_a(0, false, false, false);
            const std::int16_t s = m.apu.mix_psg_sample(0, true, &tap);
            // The division comes before the scaling and truncates: 15 / 4 = 3 gives 1800, not
            // 2250, and 15 / 2 = 7 gives 4200.
            EXPECT_EQ(s, tap.square2 / (ratio == 0 ? 4 : 2) * 600) << "ratio " << int(ratio);
        }
    }
    {
        // A bare chip, because Mixer would switch the master on; with it on, this set-up would
        // give 24384.
        GbaApu off;
        off.fifo_control[0] = {1, 1, 0, 1};
        off.fifo[0].slot_samples[0] = 127;
        EXPECT_EQ(off.mix_psg_sample(0, true, nullptr), 0) << "master off";
    }
}

TEST(ApuMix, FullRingKeepsTheNewest16383) {
    Mixer m;
    m.fifo_a(1, false, true, false);
    // Two samples a block make exactly kRingSize samples, one more than the ring can hand back.
    m.apu.advance(GbaApu::kRingSize / 2 * GbaApu::kBlockCycles);
    EXPECT_EQ(m.apu.samples_generated - m.base, GbaApu::kRingSize);
    // Longer than the ring, so the count returned is the ring's limit and not the buffer's.
    std::vector<std::int16_t> out(20000);
    EXPECT_EQ(m.apu.pop_samples(out.data(), out.size()), 16383u);
    EXPECT_EQ(m.apu.pop_samples(out.data(), out.size()), 0u) << "now empty";
    m.apu.advance(GbaApu::kBlockCycles);
    EXPECT_EQ(m.apu.pop_samples(out.data(), 0), 0u) << "max 0";
    EXPECT_EQ(m.apu.pop_samples(out.data(), 1), 1u);
    EXPECT_EQ(out[0], 48);
}

TEST(ApuMix, SampleLogFromAnOverwrittenNumberStartsAtTheOldest) {
    GbaApu fresh;
    std::vector<ApuSampleLogEntry> out(8);
    // Starts at a value no call should return, to show that first is written even when nothing is
    // copied.
    std::uint64_t first = 99;
    EXPECT_EQ(fresh.copy_sample_log(0, 8, out.data(), &first), 0u) << "nothing yet";
    EXPECT_EQ(first, 0u);
    Mixer m;
    m.apu.samples_generated = 0; // sample numbers from 0 for the arithmetic below
    // Two samples a block: 262,144 + 10 in all, a slot's value its sample number's parity.
    for (std::uint32_t b = 0; b < GbaApu::kLogSize / 2 + 5; ++b) {
        // Both slots are set anew for each block: even sample numbers play 0, odd ones 1 * 2 * 24
        // = 48.
        m.fifo_a(0, false, true, false);
        m.apu.fifo[0].slot_samples[1] = 1;
        m.apu.advance(GbaApu::kBlockCycles);
    }
    ASSERT_EQ(m.apu.samples_generated, GbaApu::kLogSize + 10);
    // Samples 0 to 9 have been overwritten, so a read from 3 moves up to 10; entry k is sample 10
    // + k and keeps the parity of k.
    EXPECT_EQ(m.apu.copy_sample_log(3, 4, out.data(), &first), 4u);
    EXPECT_EQ(first, 10u) << "the oldest kept";
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[k].sample, k % 2 == 0 ? 0 : 48) << "entry " << k;
    EXPECT_EQ(out[1].tap.fifo_a, 1);
    EXPECT_EQ(m.apu.copy_sample_log(GbaApu::kLogSize + 8, 8, out.data(), &first), 2u) << "the end";
    EXPECT_EQ(m.apu.copy_sample_log(GbaApu::kLogSize + 10, 8, out.data(), &first), 0u);
    EXPECT_EQ(first, GbaApu::kLogSize + 10);
    EXPECT_EQ(m.apu.copy_sample_log(20, 0, out.data(), &first), 0u) << "max 0";
    EXPECT_EQ(first, 20u);
}

// Writes in the middle of blocks mix slots early; the log must still hold
// what the ring played, taps included.
TEST(ApuMix, LogEqualsRingWithEarlyMixedSlots) {
    Mixer m;
    m.apu.set_soundbias(0x8200); // 8 slots a block
    m.square2();
    m.fifo_a(50, false, true, true);
    // Uneven steps, so that the writes land at many points of a block, whose slots are 128 cycles
    // long here.
    const std::uint32_t steps[] = {130, 300, 7, 900, 1024, 64, 2000, 333};
    std::uint8_t volume = 0x77;
    int early = 0;
    for (int round = 0; round < 40; ++round) {
        for (std::uint32_t c : steps) {
            m.apu.advance(c);
            // The volume changes at every write, so a slot mixed with the wrong state would show
            // in its level.
            volume = volume == 0x77 ? 0x33 : 0x77;
            m.apu.write8(0x80, volume);
            early += m.apu.slot_index > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(early, 100) << "writes that mixed slots early";
    // The rounds run 40 * 4758 = 190320 cycles, about 185 blocks of 8 samples. That is well below
    // the ring's limit, so nothing is dropped and the first sample popped is number m.base.
    const std::vector<std::int16_t> ring = m.pop_all();
    std::vector<ApuSampleLogEntry> log(ring.size());
    std::uint64_t first = 0;
    ASSERT_EQ(m.apu.copy_sample_log(m.base, log.size(), log.data(), &first), ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k) {
        ASSERT_EQ(log[k].sample, ring[k]) << "sample " << k;
        ASSERT_NE(log[k].tap.square2, 0) << "square 2 tap of sample " << k;
        ASSERT_EQ(log[k].tap.fifo_a, 50) << "FIFO A tap of sample " << k;
    }
    // Guards against an empty ring, with which the loop above would pass without comparing
    // anything.
    EXPECT_GT(ring.size(), 100u);
}

} // namespace
} // namespace gba
