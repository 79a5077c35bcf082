// Sound-FIFO bursts: which channels and controls take part, where the
// addresses come from, how the source moves, what stays as it was.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "dma_fixture.hpp"

namespace gba::test {
namespace {

using DmaFifo = DmaFixture;

// Enable, timing 3 and word size combine to 0xB400.
constexpr std::uint16_t kFifo = kEnable | timing(3) | kWord;

TEST_F(DmaFifo, OnlyChannelsOneAndTwoWithEnableTimingThreeAndWords) {
    struct Case {
        std::uint32_t channel;
        std::uint16_t control;
        bool runs;
    } cases[] = {
        {1, kFifo, true},
        {2, kFifo | kRepeat, true},
        {0, kFifo, false},
        {3, kFifo, false},
        {1, kEnable | timing(3), false},
        {1, kEnable | timing(2) | kWord, false},
        {2, timing(3) | kWord, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " control " +
                     std::to_string(c.control));
        SetUp();
        program(c.channel, kRom, kFifoA, 4, c.control);
        // Requests run from 0 to 4, one past the last channel, so a number that names no channel
        // must be ignored. The channel under test is asked once, hence at most one run and four
        // words.
        for (std::uint32_t n = 0; n < 5; ++n)
            bus->io.dma_fifo_request(n);
        EXPECT_EQ(bus->io.dma_runs[c.channel], c.runs ? 1u : 0u);
        EXPECT_EQ(bus->apu.fifo[0].count, c.runs ? 4 : 0) << "FIFO A words";
    }
}

// Trigger 3 is included although it matches the timing field: it must not start these channels.
// Requests for channels 0 and 3 must not either, as those have no sound FIFO.
TEST_F(DmaFifo, TimingThreeRunsOnNothingButFifoRequests) {
    for (std::uint32_t n = 0; n < 4; ++n)
        program(n, kRom, kFifoA, 4, kFifo);
    for (std::uint32_t t = 0; t < 4; ++t)
        bus->io.dma_trigger(t);
    bus->io.dma_fifo_request(0);
    bus->io.dma_fifo_request(3);
    for (std::uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(bus->io.dma_runs[n], 0u) << "channel " << n;
    EXPECT_EQ(bus->apu.fifo[0].count, 0);
}

TEST_F(DmaFifo, FourWordsFromTheRegistersThenFromTheLatches) {
    struct Case {
        unsigned src_control;
        int step; // bytes per word
    } cases[] = {{0, 4}, {1, -4}, {2, 0}, {3, 4}};
    // Leaves room below for the decrementing case, whose eighth word is at 0x400 - 28 = 0x3E4.
    constexpr std::uint32_t kSrc = 0x400;
    for (const Case& c : cases) {
        SCOPED_TRACE("source control " + std::to_string(c.src_control));
        SetUp();
        const auto control = static_cast<std::uint16_t>(kFifo | src_ctl(c.src_control) | kIrq);
        // Both latches 0, as a state saved before they were kept leaves them.
        bus->write32(sad(2), 0xF0000000 | (kRom + kSrc + 3));
        // Both addresses carry stray bits: the source has a high nibble and a low 3, the
        // destination a low 2. The checks below expect 0x08000400 and 0x040000A4 to be used.
        bus->write32(dad(2), kFifoB + 2);
        bus->write16(cnt_l(2), 0x1234);
        bus->write16(cnt_h(2), control);
        bus->io.dma_src[2] = 0;
        bus->io.dma_dst[2] = 0;
        // A word already queued shows that the burst appends: its words must land in slots 1 to 4.
        bus->apu.fifo[1].push(0xAAAAAAAA);

        bus->io.dma_fifo_request(2);
        EXPECT_EQ(bus->apu.fifo[1].count, 5) << "count + 4";
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(bus->apu.fifo[1].words[1 + k], rom_word(kSrc + k * c.step)) << "word " << k;
        // Four steps on from the start: decrementing ends at 0x080003F0, while a fixed source
        // stays at 0x08000400.
        const std::uint32_t left = kRom + kSrc + 4 * c.step;
        EXPECT_EQ(bus->io.dma_src[2], left) << "source left over";
        EXPECT_EQ(bus->io.dma_dst[2], kFifoB) << "the FIFO register, aligned";
        // Bit 10 is the interrupt flag of DMA channel 2.
        EXPECT_EQ(bus->io.irq_flags(), 0x400u);

        bus->io.dma_fifo_request(2);
        EXPECT_EQ(bus->apu.fifo[1].count, 8) << "the ring keeps its newest words";
        // Nine words have gone into eight slots, so the index (1 + 4 + 3) % 8 is 0: the newest
        // word has replaced the 0xAAAAAAAA pushed first.
        EXPECT_EQ(bus->apu.fifo[1].words[(1 + 4 + 3) % 8], rom_word(kSrc + 7 * c.step))
            << "the second burst starts where the first ended";
        EXPECT_EQ(bus->io.dma_src[2], left + 4 * c.step);
        EXPECT_EQ(bus->io.dma_runs[2], 2u);
        EXPECT_EQ(bus->io.dma_words[2], 8u);
        EXPECT_EQ(bus->read16(cnt_l(2)), 0x1234) << "count unchanged";
        EXPECT_EQ(bus->read16(cnt_h(2)), control) << "still enabled";
        EXPECT_EQ(bus->apu.fifo[0].count, 0) << "FIFO A untouched";
    }
}

TEST_F(DmaFifo, EnableEdgeLatchesTheFifoAddresses) {
    program(1, kRom + 0x80, kFifoA, 0, kFifo);
    EXPECT_EQ(bus->io.dma_runs[1], 0u) << "timing 3 does not start at once";
    // Changing the source register after the enable must not affect the burst, which reads from
    // the latched 0x80 and leaves the latch 16 bytes on, at 0x90.
    bus->write32(sad(1), kRom + 0x800);
    bus->io.dma_fifo_request(1);
    EXPECT_EQ(bus->apu.fifo[0].words[0], rom_word(0x80)) << "from the latch, not the register";
    EXPECT_EQ(bus->io.dma_src[1], kRom + 0x90);
}

} // namespace
} // namespace gba::test
