// Direct-sound FIFOs, their control bits, SOUNDBIAS and block timing.
#include <gtest/gtest.h>

#include "gba/apu/apu.hpp"

namespace gba {
namespace {

// The FIFO is a ring of 8 words. The 9th push wraps to slot 0 and overwrites word 1, so the read
// index has to move on as well, to 1, where word 2 waits.
TEST(ApuFifo, NinePushesKeepTheNewestEight) {
    GbaApu apu;
    for (std::uint32_t i = 1; i <= 9; ++i)
        apu.write32(0xA0, i);
    const DirectSoundFifo& a = apu.fifo[0];
    EXPECT_EQ(a.count, 8);
    EXPECT_EQ(a.read_index, 1) << "the oldest word was dropped";
    EXPECT_EQ(a.write_index, 1);
    EXPECT_EQ(a.words[a.read_index], 2u) << "the next word to play";
    EXPECT_EQ(apu.fifo[1].count, 0) << "FIFO B untouched";
    apu.write32(0xA4, 7);
    EXPECT_EQ(apu.fifo[1].count, 1);
}

TEST(ApuFifo, RefillAtThreeWordsNotFour) {
    GbaApu apu;
    for (std::uint32_t fifo = 0; fifo < 2; ++fifo) {
        EXPECT_TRUE(apu.fifo_needs_refill(fifo)) << "empty FIFO " << fifo;
        for (int i = 0; i < 3; ++i)
            apu.write32(fifo == 0 ? 0xA0 : 0xA4, 0);
        EXPECT_TRUE(apu.fifo_needs_refill(fifo)) << "3 words in FIFO " << fifo;
        apu.write32(fifo == 0 ? 0xA0 : 0xA4, 0);
        EXPECT_FALSE(apu.fifo_needs_refill(fifo)) << "4 words in FIFO " << fifo;
    }
    EXPECT_FALSE(apu.fifo_needs_refill(7)) << "any other number is FIFO B";
}

// In the byte at 0x83, bit 3 clears A and bit 7 clears B. 0x77 sets all the other bits, which
// shows that the routing and timer bits leave the queued words alone.
TEST(ApuFifo, ControlByteClearsEachFifo) {
    struct Case {
        std::uint8_t value;
        bool clears_a, clears_b;
    };
    const Case cases[] = {
        {0x08, true, false}, {0x80, false, true}, {0x88, true, true}, {0x77, false, false}};
    for (const Case& c : cases) {
        GbaApu apu;
        apu.write32(0xA0, 1);
        apu.write32(0xA4, 2);
        apu.write8(0x83, c.value);
        EXPECT_EQ(apu.fifo[0].count, c.clears_a ? 0 : 1) << std::hex << "0x83 = 0x" << +c.value;
        EXPECT_EQ(apu.fifo[1].count, c.clears_b ? 0 : 1) << std::hex << "0x83 = 0x" << +c.value;
    }
    GbaApu apu;
    apu.write8(0x83, 0x77);
    EXPECT_EQ(apu.fifo_control[0].enable_bit_lo, 1);
    EXPECT_EQ(apu.fifo_control[0].enable_bit_hi, 1);
    EXPECT_EQ(apu.fifo_control[0].timer_select, 1);
    EXPECT_EQ(apu.fifo_control[1].enable_bit_lo, 1);
    EXPECT_EQ(apu.fifo_control[1].timer_select, 1);
    // The low byte 0x0E splits into PSG ratio 2 in bits 0-1 and the full-volume bits of A and B in
    // bits 2 and 3.
    apu.write16(0x82, 0x000E); // 16-bit write: 0x82 then 0x83
    EXPECT_EQ(apu.psg_ratio, 2);
    EXPECT_EQ(apu.fifo_control[0].full_volume, 1);
    EXPECT_EQ(apu.fifo_control[1].full_volume, 1);
    EXPECT_EQ(apu.fifo_control[0].timer_select, 0) << "0x83 written 0 by the high byte";
}

// A word is queued by a 32-bit write at exactly 0xA0 or 0xA4. The one at 0xA2 covers half of each
// FIFO register and counts for neither.
TEST(ApuFifo, NarrowWritesToTheFifoPushNothing) {
    GbaApu apu;
    apu.write8(0xA0, 0x12);
    apu.write16(0xA0, 0x1234);
    apu.write16(0xA4, 0x1234);
    apu.write32(0xA2, 0x12345678);
    EXPECT_EQ(apu.fifo[0].count, 0);
    EXPECT_EQ(apu.fifo[1].count, 0);
}

TEST(ApuFifo, TimerOverflowPlaysBytesOfTheSelectedFifo) {
    GbaApu apu;
    // A fresh chip stands at cycle 1,024, where a pop would reach just the last slot. From cycle 0
    // it fills both slots of the block, so slot 0 can be read below.
    apu.block_cycles = 0;
    apu.write8(0x83, 0x40); // A on timer 0, B on timer 1
    apu.write32(0xA0, 0x04030201);
    apu.write32(0xA4, 0x807F0000);
    // Words play from the low byte up. The first overflow takes 0x04030201 off the queue, plays 1
    // and holds the other 3 bytes. The next three overflows play 2, 3 and 4 from the held word
    // without touching the queue, so clearing the queue does not cut it short.
    apu.on_timer_overflow(0);
    EXPECT_EQ(apu.fifo[0].slot_samples[0], 1);
    EXPECT_EQ(apu.fifo[0].bytes_left, 3);
    EXPECT_EQ(apu.fifo[1].bytes_left, 0) << "B waits for timer 1";
    apu.on_timer_overflow(2); // no such timer
    EXPECT_EQ(apu.fifo[0].bytes_left, 3);

    apu.write8(0x83, 0x48); // clearing A lets the held word finish
    for (int i = 2; i <= 4; ++i) {
        apu.on_timer_overflow(0);
        EXPECT_EQ(apu.fifo[0].slot_samples[1], i) << "byte " << i;
    }
    apu.on_timer_overflow(0);
    EXPECT_EQ(apu.fifo[0].slot_samples[1], 0) << "then silence";

    // 0x807F0000 plays as 0, 0, 127 and then 0x80, which is -128 in a signed byte.
    for (int i = 0; i < 4; ++i)
        apu.on_timer_overflow(1);
    EXPECT_EQ(apu.fifo[1].slot_samples[1], -128) << "samples are signed";
}

TEST(ApuFifo, OverflowFillsTheSlotsStillToCome) {
    GbaApu apu;
    apu.write8(0x89, 0xC2); // SOUNDBIAS bits 14-15 = 3: 64 cycles a sample
    EXPECT_EQ(apu.cycles_per_sample, 64u);
    EXPECT_EQ(apu.samples_per_block(), 16u);
    apu.block_cycles = 600; // 424 cycles left: the last 7 slots
    apu.write32(0xA0, 0x55);
    apu.on_timer_overflow(0);
    for (std::uint32_t slot = 0; slot < 16; ++slot)
        EXPECT_EQ(apu.fifo[0].slot_samples[slot], slot >= 9 ? 0x55 : 0) << "slot " << slot;
    // 600 + 424 = 1,024 closes the block exactly. The sample in the last slot then fills all 16
    // slots of the next block, so the level carries on until another overflow.
    apu.advance(424); // closing the block holds the last sample
    EXPECT_EQ(apu.block_cycles, 0u);
    for (std::uint32_t slot = 0; slot < 16; ++slot)
        EXPECT_EQ(apu.fifo[0].slot_samples[slot], 0x55) << "held, slot " << slot;
}

// The popped sample fills the block from the slot the overflow falls in.
TEST(ApuFifo, PopFillsFromTheSlotOfTheOverflowAtEveryRate) {
    struct Case {
        std::uint8_t bias_high; // SOUNDBIAS bits 14-15
        std::uint32_t block_cycles;
        std::uint32_t first;
        std::uint32_t slots;
    };
    // The first slot is the block cycle divided by the cycles per sample, rounded down: 700 / 256
    // gives 2 and 895 / 128 gives 6. At cycle 1,024 the division would give a slot past the end,
    // so the last slot is used. Slots beyond the block's own count stay 0.
    const Case cases[] = {
        {0x00, 0, 0, 2},    {0x00, 511, 0, 2},   {0x00, 512, 1, 2},    {0x00, 1023, 1, 2},
        {0x00, 1024, 1, 2}, {0x40, 0, 0, 4},     {0x40, 255, 0, 4},    {0x40, 256, 1, 4},
        {0x40, 700, 2, 4},  {0x40, 1023, 3, 4},  {0x80, 0, 0, 8},      {0x80, 129, 1, 8},
        {0x80, 895, 6, 8},  {0x80, 896, 7, 8},   {0xC0, 0, 0, 16},     {0xC0, 63, 0, 16},
        {0xC0, 64, 1, 16},  {0xC0, 640, 10, 16}, {0xC0, 1023, 15, 16}, {0xC0, 1024, 15, 16},
    };
    for (const Case& c : cases) {
        GbaApu apu;
        apu.write8(0x89, c.bias_high);
        ASSERT_EQ(apu.samples_per_block(), c.slots);
        apu.block_cycles = c.block_cycles;
        apu.write32(0xA0, 0x5A);
        apu.on_timer_overflow(0);
        for (std::uint32_t slot = 0; slot < 16; ++slot) {
            const int expected = slot >= c.first && slot < c.slots ? 0x5A : 0;
            EXPECT_EQ(apu.fifo[0].slot_samples[slot], expected)
                << c.slots << " slots, overflow at cycle " << c.block_cycles << ", slot " << slot;
        }
    }
}

TEST(ApuFifo, SnapshotCopiesTheFifo) {
    GbaApu apu;
    apu.block_cycles = 0;
    apu.write8(0x83, 0x44); // both on timer 1
    for (std::uint32_t i = 0; i < 3; ++i)
        apu.write32(0xA4, 0x11223380 + i);
    // The overflow pops 0x11223380, the first of three words. Its low byte 0x80 plays as -128 and
    // the rest moves down, leaving 0x00112233 with 3 bytes, while the other two words stay queued.
    apu.on_timer_overflow(1);
    const ApuFifoSnapshot b = apu.fifo_snapshot(1);
    EXPECT_EQ(b.write_index, 3);
    EXPECT_EQ(b.read_index, 1);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.held_word, 0x00112233u);
    EXPECT_EQ(b.bytes_left, 3);
    EXPECT_EQ(b.slot_samples[0], -128);
    EXPECT_EQ(b.slot_samples[1], -128);
    EXPECT_EQ(apu.fifo_snapshot(5).held_word, 0x00112233u) << "any other number is B";
    EXPECT_EQ(apu.fifo_snapshot(0).count, 0);
}

TEST(ApuFifo, SoundbiasSetsTheRate) {
    GbaApu apu;
    EXPECT_EQ(apu.soundbias, 0x200);
    EXPECT_EQ(apu.cycles_per_sample, 512u);
    EXPECT_EQ(apu.samples_per_block(), 2u);
    const std::uint32_t expected[] = {512, 256, 128, 64};
    for (std::uint32_t mode = 0; mode < 4; ++mode) {
        apu.write16(0x88, static_cast<std::uint16_t>((mode << 14) | 0x0123));
        EXPECT_EQ(apu.soundbias, (mode << 14) | 0x0123) << "mode " << mode;
        EXPECT_EQ(apu.cycles_per_sample, expected[mode]) << "mode " << mode;
    }
    apu.write8(0x88, 0x00); // the low byte keeps the rate
    EXPECT_EQ(apu.cycles_per_sample, 64u);
}

TEST(ApuBlocks, CountFromReset) {
    GbaApu apu;
    EXPECT_EQ(apu.block_cycles, 1024u);
    EXPECT_EQ(apu.cycles_to_next_event(), 1u) << "a block is due at once";
    // The reset count is already a full block, yet the next event is reported as 1 cycle away, not
    // 0. That cycle makes 1,025, so closing the block leaves 1.
    apu.advance(1);
    EXPECT_EQ(apu.block_cycles, 1u);
    EXPECT_EQ(apu.cycles_to_next_event(), 1023u);
    apu.block_cycles = 0;
    // One long advance must close each block it passes: 3,000 - 2 x 1,024 = 952, and 1,024 - 952 =
    // 72 cycles remain.
    apu.advance(3000);
    EXPECT_EQ(apu.block_cycles, 952u) << "two blocks closed";
    EXPECT_EQ(apu.cycles_to_next_event(), 72u);
}

} // namespace
} // namespace gba
