// One frame stepped the way the catch-up steps the hardware: slices no longer
// than the nearest timer, serial, picture and sound event. Timer 0 plays FIFO
// A, which DMA1 keeps fed from a ROM table.
#include <algorithm>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "../dma/dma_fixture.hpp"
#include "gba/ppu/ppu.hpp"

namespace gba::test {
namespace {

using TimersFrame = DmaFixture;

constexpr std::uint32_t kTable = 0x1000; // ROM offset of the sample words
constexpr std::uint32_t kPeriod = 512;   // cycles between overflows of timer 0

TEST_F(TimersFrame, TimerZeroFeedsFifoAThroughDma1) {
    auto ppu = std::make_unique<GbaPpu>();
    GbaIo& io = bus->io;
    bus->write16(kIo + 0x82, 0x0300); // FIFO A on both sides, timer 0
    program(1, kRom + kTable, kFifoA, 0, kEnable | kRepeat | timing(3) | kWord);
    bus->write16(kIo + 0x100, static_cast<std::uint16_t>(0x10000 - kPeriod));
    bus->write16(kIo + 0x102, 0x0080);
    bus->write16(kIo + 0x128, 0x4081); // a transfer with nobody there, ending in a request

    std::uint32_t left = GbaPpu::kCyclesPerFrame;
    std::uint32_t slices = 0;
    while (left > 0) {
        std::uint32_t d =
            std::min({left, ppu->cycles_to_next_event(), io.cycles_to_timer_overflow(),
                      io.cycles_to_sio_event(), bus->apu.cycles_to_next_event()});
        if (d == 0)
            d = 1;
        bus->apu.advance(d);
        io.timers_step(d);
        io.sio_step(d);
        ppu->advance(d, io.dispstat() >> 8);
        left -= d;
        ++slices;
    }

    // Overflow 1 finds the FIFO empty: nothing to play, four words pushed.
    // Overflow 2 takes the first word (3 left); a word lasts four overflows,
    // so words are taken at overflows 2, 6, 10, ... Overflow 3 finds 3 words
    // and refills to 7; from then on the FIFO falls back to 3 every 16
    // overflows: refills at 19, 35, ...
    const std::uint32_t overflows = GbaPpu::kCyclesPerFrame / kPeriod;
    ASSERT_GE(overflows, 3u);
    const std::uint64_t bursts = 2 + (overflows - 3) / 16;
    const std::uint64_t popped = (overflows - 2) / 4 + 1;
    EXPECT_EQ(io.dma_runs[1], bursts) << overflows << " overflows";
    EXPECT_EQ(io.dma_words[1], 4 * bursts);
    EXPECT_EQ(4 * bursts - bus->apu.fifo[0].count, popped) << "words popped";
    EXPECT_EQ(io.dma_src[1], kRom + kTable + 16 * bursts) << "the table read in order";
    // The word playing is the last one taken, with as many bytes played as
    // overflows since.
    const std::uint32_t played = (overflows - 2) % 4 + 1;
    EXPECT_EQ(bus->apu.fifo[0].held_word,
              rom_word(kTable + 4 * static_cast<std::uint32_t>(popped - 1)) >> (8 * played));
    EXPECT_EQ(bus->apu.fifo[0].bytes_left, 4 - played);

    EXPECT_EQ(io.timer_counter[0], 0x10000 - kPeriod + GbaPpu::kCyclesPerFrame % kPeriod);
    EXPECT_EQ(io.irq_flags(), kIrqSerial) << "the serial request only";
    EXPECT_EQ(io.read16(0x128), 0x4001);
    EXPECT_EQ(ppu->line, 0u) << "a whole frame";
    EXPECT_GE(slices, overflows) << "at least one slice per overflow";
}

} // namespace
} // namespace gba::test
