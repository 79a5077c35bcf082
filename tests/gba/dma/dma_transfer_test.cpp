// Immediate, VBlank and HBlank transfers on a heap bus: address controls,
// counts, the enable edge and its latches, repeat, the end interrupt.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dma_fixture.hpp"

namespace gba::test {
namespace {

using Dma = DmaFixture;

// A halfword nobody wrote reads back as 0xEEEE and a word as 0xEEEEEEEE, which is what the checks
// past the end of a transfer compare with.
constexpr std::uint8_t kUntouched = 0xEE;

// Where unit k goes and comes from, in units from the start, by control.
constexpr int kStep[4] = {+1, -1, 0, +1};

// The expected 0x400 bytes are built here without the DMA code and compared in full, so a stray
// write before, between or after the units fails as surely as a wrong unit.
TEST_F(Dma, ImmediateUnitsUnderEveryAddressControl) {
    constexpr std::uint32_t kSrc = 0x1000, kDst = 0x200, kCount = 5;
    for (bool word : {false, true}) {
        for (unsigned s = 0; s < 4; ++s) {
            for (unsigned d = 0; d < 4; ++d) {
                SCOPED_TRACE(std::string(word ? "word" : "halfword") + " src control " +
                             std::to_string(s) + " dst control " + std::to_string(d));
                // The run and word counters are compared with absolute values below, so each of
                // the 32 combinations needs a fresh fixture. Without this call the second
                // combination would already count two runs.
                SetUp();
                fill_ewram(0, 0x400, kUntouched);
                const std::uint32_t size = word ? 4 : 2;
                // Copied after the fill, so bytes no unit reaches are expected to stay 0xEE.
                std::vector<std::uint8_t> want(bus->ewram, bus->ewram + 0x400);
                for (std::uint32_t k = 0; k < kCount; ++k) {
                    // A step of -1 becomes unsigned and wraps, and the sum wraps back: for words,
                    // unit 1 reads from 0x1000 - 4 = 0xFFC. A step of 0 keeps the address at the
                    // start.
                    const std::uint32_t from = kSrc + k * size * kStep[s];
                    const std::uint32_t to = kDst + k * size * kStep[d];
                    const std::uint32_t value = word ? rom_word(from) : rom_half(from);
                    // Low byte first, as the bus stores it. Under a fixed destination the units
                    // overwrite one another in this image too, so only the fifth remains.
                    for (std::uint32_t b = 0; b < size; ++b)
                        want[to + b] = static_cast<std::uint8_t>(value >> (8 * b));
                }
                const auto control = static_cast<std::uint16_t>(kEnable | (word ? kWord : 0) |
                                                                src_ctl(s) | dst_ctl(d));
                // The control has no timing bits, so the transfer has already run when program()
                // returns and no trigger is needed.
                program(3, kRom + kSrc, kEwram + kDst, kCount, control);
                for (std::uint32_t i = 0; i < 0x400; ++i)
                    ASSERT_EQ(bus->ewram[i], want[i]) << "EWRAM byte 0x" << std::hex << i;
                EXPECT_EQ(bus->io.dma_runs[3], 1u);
                EXPECT_EQ(bus->io.dma_words[3], kCount);
                // Only bit 15, the enable, may drop; the size and address control bits must read
                // back as written.
                EXPECT_EQ(bus->read16(cnt_h(3)), control & 0x7FFF) << "enable cleared";
            }
        }
    }
}

// The word case traced: source 0xF8001003 loses its top four bits and its low two to give
// 0x08001000, and destination 0x12000103 gives 0x02000100. The halfword case clears only bit 0, so
// it keeps offsets 0x1002 and 0x102.
TEST_F(Dma, ImmediateMasksAndAlignsTheRegistersLatchesKeepThem) {
    struct Case {
        bool word;
        std::uint32_t sad, dad, src, dst;
    } cases[] = {
        {true, 0xF8001003, 0x12000103, kRom + 0x1000, kEwram + 0x100},
        {false, 0x78001003, 0xF2000103, kRom + 0x1002, kEwram + 0x102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word ? "word" : "halfword");
        SetUp();
        program(0, c.sad, c.dad, 1, static_cast<std::uint16_t>(kEnable | (c.word ? kWord : 0)));
        const std::uint32_t got = c.word ? bus->read32(c.dst) : bus->read16(c.dst);
        const std::uint32_t want = c.word ? rom_word(c.src - kRom) : rom_half(c.src - kRom);
        EXPECT_EQ(got, want) << "unit at 0x" << std::hex << c.dst;
        EXPECT_EQ(bus->read32(sad(0)), c.sad) << "registers unchanged";
        EXPECT_EQ(bus->read32(dad(0)), c.dad);
        // The two latches differ: the source drops its top four bits when latched, while the
        // destination keeps all 32. Both still hold the misaligned start after the unit has moved,
        // so an immediate run aligns as it copies and does not write its progress back.
        EXPECT_EQ(bus->io.dma_src[0], c.sad & 0x0FFFFFFF) << "source latch masked";
        EXPECT_EQ(bus->io.dma_dst[0], c.dad) << "destination latch whole";
    }
}

// A count of 0 stands for the maximum, which is 0x10000 units on channel 3 and 0x4000 on the
// channels 0 and 1 tried here.
TEST_F(Dma, CountZeroMovesTheChannelsLargestCount) {
    struct Case {
        std::uint32_t channel, units;
    } cases[] = {{3, 0x10000}, {0, 0x4000}, {1, 0x4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        SetUp();
        // Channel 3 writes 0x10000 halfwords, or 0x20000 bytes. The four bytes beyond them hold
        // the marker that shows the transfer stopped in time.
        fill_ewram(0, 0x20004, kUntouched);
        program(c.channel, kRom, kEwram, 0, kEnable);
        EXPECT_EQ(bus->io.dma_words[c.channel], c.units);
        for (std::uint32_t k = 0; k < c.units; ++k)
            ASSERT_EQ(ewram_half(2 * k), rom_half(2 * k)) << "unit " << k;
        EXPECT_EQ(ewram_half(2 * c.units), 0xEEEE) << "unit " << c.units << " stays";
    }
}

// The first trigger moves 2 units and the second 3, five in all. A count latched at the enable
// would give four and leave offset 8, the fifth halfword, unwritten.
TEST_F(Dma, CountIsReadAtEveryTransferNotLatched) {
    program(1, kRom, kEwram, 2, kEnable | timing(1) | kRepeat);
    bus->io.dma_trigger(1);
    bus->write16(cnt_l(1), 3);
    bus->io.dma_trigger(1);
    EXPECT_EQ(bus->io.dma_words[1], 5u);
    EXPECT_EQ(ewram_half(8), rom_half(8)) << "the second line moved 3 units";
}

// Latching and running both hang on the enable bit going from 0 to 1. Repeat leaves it set after
// the immediate run, so the later control writes make no such edge, even the one that changes the
// unit size.
TEST_F(Dma, ControlRewriteWithEnableSetNeitherLatchesNorRuns) {
    program(1, kRom, kEwram, 2, kEnable | kRepeat);
    ASSERT_EQ(bus->io.dma_runs[1], 1u);
    ASSERT_EQ(bus->read16(cnt_h(1)), kEnable | kRepeat) << "repeat keeps it enabled";
    // Wipes what the first run copied, so a second run from the old latches would show at offset
    // 0. One from the new registers would show at 0x100, which this fill does not reach.
    fill_ewram(0, 0x10, kUntouched);
    bus->write32(sad(1), kRom + 0x100);
    bus->write32(dad(1), kEwram + 0x100);
    bus->write16(cnt_h(1), kEnable | kRepeat);
    bus->write16(cnt_h(1), kEnable | kWord);
    EXPECT_EQ(bus->io.dma_runs[1], 1u) << "no second run";
    EXPECT_EQ(bus->io.dma_src[1], kRom) << "source latch kept";
    EXPECT_EQ(bus->io.dma_dst[1], kEwram) << "destination latch kept";
    EXPECT_EQ(ewram_half(0), 0xEEEE);
    EXPECT_EQ(ewram_half(0x100), 0x0000);
}

// The enable bit written by a byte starts a channel as its halfword would:
// an immediate one runs at once, a timed one latches the registers.
TEST_F(Dma, ByteEnableStartsTheChannel) {
    // Channel 2 latches A for VBlank, is switched off and pointed at B by halfwords...
    program(2, kRom + 0x40, kEwram + 0x40, 2, kEnable | timing(1));
    // Clearing the enable is what lets the later byte write count as a new edge. The address
    // writes that follow change the registers but not the latches, which still hold the 0x40
    // addresses.
    bus->write16(cnt_h(2), 0);
    bus->write32(sad(2), kRom + 0x80);
    bus->write32(dad(2), kEwram + 0x80);
    // ...and enabled again by bytes; channel 1 gets an immediate enable by byte.
    program(1, kRom, kEwram, 2, 0);
    // The enable is bit 15 of the control, so it is bit 7 of the byte at the odd address.
    bus->write8(cnt_h(1) + 1, 0x80);
    EXPECT_EQ(bus->io.dma_runs[1], 1u) << "byte enable with immediate timing";
    EXPECT_EQ(ewram_word(0), rom_word(0));
    bus->write8(cnt_h(2), 0x00);
    // 0x90 in the high byte makes 0x9000, the enable plus VBlank timing. The edge comes with this
    // byte, so the latches must be taken here and not at the low byte before it.
    bus->write8(cnt_h(2) + 1, 0x90);
    EXPECT_EQ(bus->io.dma_runs[2], 0u) << "waits for its VBlank";
    EXPECT_EQ(bus->io.dma_src[2], kRom + 0x80) << "latched at the byte's enable edge";

    bus->io.dma_trigger(1);
    EXPECT_EQ(bus->io.dma_runs[1], 1u) << "an immediate channel has no trigger";
    EXPECT_EQ(bus->io.dma_runs[2], 1u);
    EXPECT_EQ(ewram_word(0x80), rom_word(0x80)) << "copied from the registers written last";
    EXPECT_EQ(ewram_word(0x40), 0u) << "not from the old latches";
    EXPECT_EQ(bus->read16(cnt_h(2)), timing(1)) << "enable cleared without repeat";
}

// Source control 3 acts as a fixed source in a timed transfer, whereas an immediate one steps
// forward under it, as kStep has it.
TEST_F(Dma, VblankSourceControlThreeCopiesOneUnit) {
    fill_ewram(0, 0x20, kUntouched);
    program(1, kRom + 0x200, kEwram, 4, kEnable | timing(1) | kWord | src_ctl(3));
    // Trigger 2 is HBlank and 1 is VBlank. The channel must stay armed through the wrong trigger
    // so that the next one can start it.
    bus->io.dma_trigger(2);
    EXPECT_EQ(bus->io.dma_runs[1], 0u) << "HBlank does not start a VBlank channel";
    bus->io.dma_trigger(1);
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(ewram_word(4 * k), rom_word(0x200)) << "unit " << k;
    EXPECT_EQ(ewram_word(16), 0xEEEEEEEEu);
    EXPECT_EQ(bus->io.dma_src[1], kRom + 0x200) << "source latch stays";
    EXPECT_EQ(bus->io.dma_dst[1], kEwram + 16) << "destination latch advanced";
}

// The first line reads ROM 0x300 to 0x307 and the second 0x308 to 0x30F. Control 3 puts the second
// line back at EWRAM 0, over the first, while control 0 carries on at offset 8.
TEST_F(Dma, HblankRepeatReloadsTheDestinationOnlyUnderControlThree) {
    struct Case {
        unsigned dst_control;
        std::uint32_t second_line_at; // EWRAM offset of the second line's units
    } cases[] = {{3, 0}, {0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("destination control " + std::to_string(c.dst_control));
        SetUp();
        fill_ewram(0, 0x20, kUntouched);
        const auto control =
            static_cast<std::uint16_t>(kEnable | timing(2) | kRepeat | dst_ctl(c.dst_control));
        program(0, kRom + 0x300, kEwram, 4, control);
        bus->io.dma_trigger(2);
        bus->io.dma_trigger(2);
        for (std::uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(ewram_half(c.second_line_at + 2 * k), rom_half(0x308 + 2 * k))
                << "second line unit " << k;
        if (c.second_line_at != 0) {
            EXPECT_EQ(ewram_half(0), rom_half(0x300)) << "first line kept";
        }
        // This is offset 8 with the reload and 16 without it, both inside the 0x20 bytes filled
        // above.
        EXPECT_EQ(ewram_half(c.second_line_at + 8), 0xEEEE) << "nothing past the line";
        EXPECT_EQ(bus->io.dma_runs[0], 2u);
        EXPECT_EQ(bus->io.dma_src[0], kRom + 0x310) << "the source advances line by line";
        EXPECT_EQ(bus->read16(cnt_h(0)), control) << "repeat stays enabled";
    }
}

// Both channels write the same halfword, so the last to run decides its value. Channel 3 is
// programmed first to show that the channel number sets the order and not the order of enabling.
TEST_F(Dma, TriggerRunsChannelsInOrder) {
    put_ewram_half(0x100, 0x1111);
    put_ewram_half(0x102, 0x3333);
    program(3, kEwram + 0x102, kEwram, 1, kEnable | timing(1));
    program(0, kEwram + 0x100, kEwram, 1, kEnable | timing(1));
    bus->io.dma_trigger(1);
    EXPECT_EQ(ewram_half(0), 0x3333) << "channel 3 writes last";
}

TEST_F(Dma, EndInterruptAndEnableByKindAndRepeat) {
    struct Case {
        const char* kind;
        unsigned start;
        bool repeat, irq;
    } cases[] = {
        {"immediate", 0, false, true}, {"immediate", 0, true, true}, {"vblank", 1, false, true},
        {"vblank", 1, true, true},     {"hblank", 2, true, true},    {"hblank", 2, false, false},
    };
    for (const Case& c : cases) {
        for (std::uint32_t n = 0; n < 4; ++n) {
            SCOPED_TRACE(std::string(c.kind) + (c.repeat ? " repeat" : "") + (c.irq ? " irq" : "") +
                         " channel " + std::to_string(n));
            SetUp();
            const auto control = static_cast<std::uint16_t>(
                kEnable | timing(c.start) | (c.repeat ? kRepeat : 0) | (c.irq ? kIrq : 0));
            program(n, kRom, kEwram, 1, control);
            // An immediate channel already ran inside program(); the others wait for the trigger
            // of their own kind.
            if (c.start != 0)
                bus->io.dma_trigger(c.start);
            ASSERT_EQ(bus->io.dma_runs[n], 1u);
            // Channel n raises bit 8 + n, so channel 3 gives 0x800. Comparing the whole value also
            // shows that no other interrupt was raised.
            EXPECT_EQ(bus->io.irq_flags(), c.irq ? 0x100u << n : 0u) << "IF";
            EXPECT_EQ(bus->read16(cnt_h(n)), c.repeat ? control : control & 0x7FFF) << "CNT_H";
        }
    }
}

// The bus is built directly and not by the fixture. Each channel is armed for a different start,
// and then every entry point is called to show that nothing is copied, counted, timed or
// interrupted.
TEST(DmaWithoutBus, EveryOperationDoesNothing) {
    auto bus = std::make_unique<GbaBus>();
    // The source byte is not zero, so a copy to EWRAM 0 would be seen.
    bus->ewram[0x10] = 0x5A;
    bus->write32(sad(3), kEwram + 0x10);
    bus->write32(dad(3), kEwram);
    bus->write16(cnt_l(3), 1);
    bus->write16(cnt_h(3), kEnable | kIrq);
    bus->write32(sad(1), kEwram + 0x10);
    bus->write32(dad(1), kFifoA);
    bus->write16(cnt_h(1), kEnable | kIrq | timing(3) | kWord);
    bus->write32(sad(2), kEwram + 0x10);
    bus->write32(dad(2), kEwram);
    bus->write16(cnt_h(2), kEnable | kIrq | timing(1));
    bus->io.dma_run(3);
    bus->io.dma_trigger(1);
    bus->io.dma_fifo_request(1);
    EXPECT_EQ(bus->ewram[0], 0);
    EXPECT_EQ(bus->apu.fifo[0].count, 0);
    EXPECT_EQ(bus->io.dma_cycles(kEwram, kEwram, true, 4), 0u);
    EXPECT_EQ(bus->io.dma_stall_cycles, 0u);
    EXPECT_EQ(bus->io.irq_flags(), 0);
    for (std::uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(bus->io.dma_runs[n], 0u) << "channel " << n;
}

} // namespace
} // namespace gba::test
