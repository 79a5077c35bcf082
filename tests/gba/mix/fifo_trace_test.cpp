// The FIFO trace, switched by HALVANE_AUDIO_FIFO_TRACE once per process: the
// "On" cases run in a process of their own with the variable set.
#include <gtest/gtest.h>

#include "gba/apu/apu.hpp"

namespace gba {
namespace {

TEST(ApuFifoTraceOff, PopsLeaveNoTrace) {
    if (apu_fifo_trace_enabled())
        GTEST_SKIP() << "HALVANE_AUDIO_FIFO_TRACE is set";
    GbaApu apu;
    apu.write32(0xA0, 0x01020304);
    apu.on_timer_overflow(0);
    EXPECT_TRUE(apu.fifo_trace.empty());
    const ApuFifoTraceEntry e = apu.fifo_trace_entry(0);
    EXPECT_EQ(e.samples_generated, 0u);
    EXPECT_EQ(e.sample, 0);
}

TEST(ApuFifoTraceOn, RecordsEachPopAndKeepsTheNewest1024) {
    if (!apu_fifo_trace_enabled())
        GTEST_SKIP() << "HALVANE_AUDIO_FIFO_TRACE did not arrive";
    GbaApu apu;
    apu.advance(1); // two samples out, the block clock at 1
    EXPECT_EQ(apu.fifo_trace_entry(0).slots_per_block, 0u) << "nothing traced yet";
    apu.fifo_control[1].timer_select = 1;
    apu.write32(0xA4, 0x000080FFu);
    apu.advance(600);
    apu.on_timer_overflow(1);
    ASSERT_EQ(apu.fifo_trace.size(), GbaApu::kTraceSize);
    ASSERT_EQ(apu.trace_count, 1u);
    const ApuFifoTraceEntry e = apu.fifo_trace_entry(0);
    EXPECT_EQ(e.samples_generated, 2u);
    EXPECT_EQ(e.fifo, 1);
    EXPECT_EQ(e.cycles_remaining, 1024u - 601u);
    EXPECT_EQ(e.first_slot, 1u);
    EXPECT_EQ(e.slots_per_block, 2u);
    EXPECT_EQ(e.words_left, 0);
    EXPECT_EQ(e.bytes_left, 4) << "before the shift";
    EXPECT_EQ(e.sample, -1);
    EXPECT_EQ(apu.fifo_trace_entry(1).slots_per_block, 0u) << "past the end";

    // Word i plays i & 0x7F four times: 4,400 pops of FIFO A after the one of B.
    for (std::uint32_t i = 0; i < 1100; ++i) {
        apu.write32(0xA0, (i & 0x7F) * 0x01010101u);
        for (int pop = 0; pop < 4; ++pop)
            apu.on_timer_overflow(0);
    }
    EXPECT_EQ(apu.trace_count, GbaApu::kTraceSize);
    const ApuFifoTraceEntry oldest = apu.fifo_trace_entry(0);
    EXPECT_EQ(oldest.fifo, 0);
    EXPECT_EQ(oldest.sample, 844 & 0x7F) << "FIFO A pop 3,376, of word 844";
    EXPECT_EQ(apu.fifo_trace_entry(1023).sample, 1099 & 0x7F) << "the newest";
    EXPECT_EQ(apu.fifo_trace_entry(1023).bytes_left, 1);
}

} // namespace
} // namespace gba
