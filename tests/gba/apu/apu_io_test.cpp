// The sound chip behind the real bus, IO block, timers and DMA: guest stores
// by width reach the chip's state, only whole words enter the FIFOs, timer
// overflows play them and DMA refills them.
#include <gtest/gtest.h>

#include <memory>

#include "gba/bus/bus.hpp"

namespace gba {
namespace {

// Start of the I/O registers; the tests add a register's offset to it.
constexpr std::uint32_t kIo = 0x04000000;

TEST(ApuThroughIo, OnlyWordStoresPushFifoWords) {
    // `width` is in bytes, and the last two fields are the word counts expected in FIFO A and FIFO
    // B after a single store.
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint8_t width;
        int words_a, words_b;
    };
    // The word at 0xA8 falls just past FIFO B's register and must reach neither queue.
    const Case cases[] = {
        {"word at 0xA0", 0xA0, 4, 1, 0},     {"word at 0xA4", 0xA4, 4, 0, 1},
        {"byte at 0xA0", 0xA0, 1, 0, 0},     {"byte at 0xA3", 0xA3, 1, 0, 0},
        {"halfword at 0xA0", 0xA0, 2, 0, 0}, {"halfword at 0xA2", 0xA2, 2, 0, 0},
        {"halfword at 0xA6", 0xA6, 2, 0, 0}, {"word at 0xA8", 0xA8, 4, 0, 0},
    };
    for (const Case& c : cases) {
        // A new bus for each case, so a word left by an earlier store cannot hide a wrong count.
        auto bus = std::make_unique<GbaBus>();
        const std::uint32_t address = kIo + c.offset;
        if (c.width == 4)
            bus->write32(address, 0x80402010);
        else if (c.width == 2)
            bus->write16(address, 0x2010);
        else
            bus->write8(address, 0x10);
        EXPECT_EQ(bus->apu.fifo[0].count, c.words_a) << c.what << ": FIFO A";
        EXPECT_EQ(bus->apu.fifo[1].count, c.words_b) << c.what << ": FIFO B";
    }
    auto bus = std::make_unique<GbaBus>();
    // Two stores show that words are kept whole and in order of arrival, the oldest at index 0.
    bus->write32(kIo + 0xA0, 0x80402010);
    bus->write32(kIo + 0xA0, 0x01020304);
    EXPECT_EQ(bus->apu.fifo[0].words[0], 0x80402010u);
    EXPECT_EQ(bus->apu.fifo[0].words[1], 0x01020304u);
}

TEST(ApuThroughIo, StoresByEveryWidthReachTheChannels) {
    auto bus = std::make_unique<GbaBus>();
    GbaApu& apu = bus->apu;
    // The master enable goes first, because on the hardware the PSG registers are held at zero
    // while it is off.
    bus->write8(kIo + 0x84, 0x80);
    // The halfword covers two registers: 0x80 at 0x62 has duty 2 in bits 6-7, and 0xF0 at 0x63 has
    // volume 15 in its upper four bits.
    bus->write16(kIo + 0x62, 0xF080);     // square 1: duty 2, volume 15
    // Of 0x87FF, the low 11 bits are the frequency 0x7FF and bit 15 restarts the channel.
    bus->write32(kIo + 0x64, 0x000087FF); // frequency 0x7FF, restart
    EXPECT_EQ(apu.square1.frequency, 0x7FF);
    EXPECT_EQ(apu.square1.enabled, 1);
    EXPECT_EQ(apu.square1.volume, 15);

    // A bank is 16 bytes, so bank 1 starts at index 16. Little-endian order puts the lowest byte,
    // 0x11, there and 0x44 at 19.
    bus->write32(kIo + 0x90, 0x44332211); // wave RAM by word, bank 1 while 0 plays
    EXPECT_EQ(apu.wave.wave_ram[16], 0x11);
    EXPECT_EQ(apu.wave.wave_ram[19], 0x44);

    // Puts a word in FIFO A, so that the count of 0 checked below proves the clear and not just an
    // untouched queue.
    bus->write32(kIo + 0xA0, 1);
    // The low half, 0x9A77, is SOUNDCNT_L: volume 7 in bits 0-2, and side enables in bits 8-15.
    // The high half, 0x0F0C, is SOUNDCNT_H: PSG ratio 0 in bits 0-1, full volume for both FIFOs in
    // bits 2-3, and FIFO A to both sides in bits 8-9.
    bus->write32(kIo + 0x80, 0x0F0C9A77); // SOUNDCNT_L and _H; bit 11 clears FIFO A
    EXPECT_EQ(apu.volume_lo, 7);
    EXPECT_EQ(apu.side_enable_lo[1], 1);
    EXPECT_EQ(apu.side_enable_hi[0], 1);
    EXPECT_EQ(apu.psg_ratio, 0);
    EXPECT_EQ(apu.fifo_control[0].full_volume, 1);
    EXPECT_EQ(apu.fifo[0].count, 0) << "FIFO A cleared";
    EXPECT_EQ(apu.fifo_control[0].enable_bit_lo, 1);
    EXPECT_EQ(apu.fifo_control[0].enable_bit_hi, 1);
    EXPECT_EQ(apu.fifo_control[1].enable_bit_hi, 0);
    // 0x0F0C without bit 11 is 0x070C: the clear bit acts once and does not read back.
    EXPECT_EQ(bus->read16(kIo + 0x82), 0x070C) << "the IO block keeps SOUNDCNT_H masked";

    // Bits 14-15 of 0x4200 hold 1, which selects 256 cycles a sample.
    bus->write16(kIo + 0x88, 0x4200);
    EXPECT_EQ(apu.cycles_per_sample, 256u);
    EXPECT_EQ(bus->read16(kIo + 0x88), 0x4200);
}

// The timer unit asks for a refill at 3 words; DMA channel 2 then brings four.
TEST(ApuThroughIo, DmaTwoRefillsFifoBWhenItAsks) {
    auto bus = std::make_unique<GbaBus>();
    // DMA copies through this pointer; the test keeps ownership of the bus.
    bus->io.dma_bus = bus.get();
    for (std::uint32_t k = 0; k < 4; ++k)
        bus->write32(0x02000000 + 4 * k, 0x11111111 * (k + 1));
    // Filler values unlike the source words, so the refill can be told apart from what was queued
    // before it.
    for (std::uint32_t k = 0; k < 3; ++k)
        bus->write32(kIo + 0xA4, 0xE0 + k);
    ASSERT_TRUE(bus->apu.fifo_needs_refill(1)) << "3 words";
    bus->write32(kIo + 0xC8, 0x02000000); // DMA2 source, destination FIFO B
    bus->write32(kIo + 0xCC, kIo + 0xA4);
    // The control halfword comes last, since setting its enable bit is what latches the source and
    // destination. No count is written, because sound-FIFO timing moves four words regardless.
    bus->write16(kIo + 0xD2, 0xB600); // enable, sound-FIFO timing, words, repeat

    bus->io.dma_fifo_request(2);
    const DirectSoundFifo& b = bus->apu.fifo[1];
    EXPECT_EQ(b.count, 7) << "FIFO B gained four words";
    // The new words sit behind the three already queued, at indexes 3 to 6.
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(b.words[3 + k], 0x11111111u * (k + 1)) << "word " << k;
    EXPECT_FALSE(bus->apu.fifo_needs_refill(1)) << "7 words";
    EXPECT_EQ(bus->apu.fifo[0].count, 0) << "FIFO A untouched";
}

// A timer with reload 0xFFFF overflows at its first tick.
void start_fast_timer(GbaBus& bus, std::uint32_t timer) {
    // The reload value must come before the enable bit, which copies it into the counter. Timer 1
    // uses 0x104 and 0x106; control 0x0080 is enable with no prescaler.
    bus.write16(kIo + 0x100 + 4 * timer, 0xFFFF);
    bus.write16(kIo + 0x102 + 4 * timer, 0x0080);
}

TEST(ApuThroughIo, TimerOverflowPopsTheFifosThatFollowIt) {
    struct Case {
        std::uint16_t soundcnt_h; // bit 10: A's timer, bit 14: B's
        std::uint32_t timer;
        bool pops_a, pops_b;
    };
    // A clear bit means timer 0 and a set bit timer 1. So 0x4000 leaves A on timer 0 and puts B on
    // timer 1, while 0x4400 puts both on timer 1 and an overflow of timer 0 pops neither.
    const Case cases[] = {
        {0x4000, 0, true, false}, {0x4000, 1, false, true}, {0x0400, 0, false, true},
        {0x0400, 1, true, false}, {0x0000, 0, true, true},  {0x4400, 0, false, false},
    };
    for (const Case& c : cases) {
        auto bus = std::make_unique<GbaBus>();
        bus->write16(kIo + 0x82, c.soundcnt_h);
        // Five words keep both queues above the level at which a refill is asked for, so the
        // counts change by the pop alone.
        for (std::uint32_t k = 0; k < 5; ++k) {
            bus->write32(kIo + 0xA0, 0x0A0B0C0D);
            bus->write32(kIo + 0xA4, 0x01020304);
        }
        start_fast_timer(*bus, c.timer);
        bus->io.timers_step(1);
        const char* where = c.timer == 0 ? "timer 0" : "timer 1";
        EXPECT_EQ(bus->apu.fifo[0].count, c.pops_a ? 4 : 5)
            << where << ", SOUNDCNT_H 0x" << std::hex << c.soundcnt_h << ": FIFO A";
        // The popped word holds four samples; one is played at once and three wait for later
        // overflows.
        EXPECT_EQ(bus->apu.fifo[0].bytes_left, c.pops_a ? 3 : 0) << where << ": FIFO A";
        EXPECT_EQ(bus->apu.fifo[1].count, c.pops_b ? 4 : 5)
            << where << ", SOUNDCNT_H 0x" << std::hex << c.soundcnt_h << ": FIFO B";
    }
}

TEST(ApuThroughIo, TimerOneOverflowRefillsFifoBThroughDmaTwo) {
    // The two sides of the refill level. With 3 words the run ends at 3 - 1 + 4 = 6. With 4 it
    // ends at 3 and no DMA runs, so the level is judged on the count before the pop, not after it.
    for (const std::uint32_t words : {3u, 4u}) {
        auto bus = std::make_unique<GbaBus>();
        bus->io.dma_bus = bus.get();
        for (std::uint32_t k = 0; k < 4; ++k)
            bus->write32(0x02000000 + 4 * k, 0x11111111 * (k + 1));
        bus->write16(kIo + 0x82, 0x4000); // B follows timer 1
        for (std::uint32_t k = 0; k < words; ++k)
            bus->write32(kIo + 0xA4, 0xE0 + k);
        bus->write32(kIo + 0xC8, 0x02000000);
        bus->write32(kIo + 0xCC, kIo + 0xA4);
        bus->write16(kIo + 0xD2, 0xB600);
        start_fast_timer(*bus, 1);
        bus->io.timers_step(1);
        const bool refilled = words == 3;
        EXPECT_EQ(bus->io.dma_runs[2], refilled ? 1u : 0u) << words << " words before";
        // The overflow takes one word to play, the refill brings four.
        EXPECT_EQ(bus->apu.fifo[1].count, static_cast<int>(words - 1 + (refilled ? 4 : 0)))
            << words << " words before";
        EXPECT_EQ(bus->io.dma_runs[1], 0u) << "FIFO A's channel stays";
    }
}

} // namespace
} // namespace gba
