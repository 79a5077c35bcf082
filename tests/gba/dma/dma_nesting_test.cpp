// Immediate transfers that write other channels' controls start them inside
// themselves. Such starts are bounded in depth and in units per outermost
// transfer, and each refusal is counted on stderr at 1, 2, 4, 8...
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "dma_fixture.hpp"

namespace gba::test {
namespace {

using DmaNesting = DmaFixture;

// Halfword, fixed destination, incrementing source, immediate.
constexpr std::uint16_t kRestart = kEnable | dst_ctl(2);

std::size_t count_lines(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

class PingPong : public DmaNesting {
protected:
    // Channel 0 writes channel 1's control and channel 1 channel 0's, each
    // unit pair a 0 and then an enable; `units` per channel.
    void run(std::uint16_t units) {
        for (std::uint32_t k = 0; k < units; ++k) {
            const std::uint16_t v = (k & 1) != 0 ? kRestart : 0;
            put_ewram_half(2 * k, v);
            put_ewram_half(0x10000 + 2 * k, v);
        }
        program(1, kEwram + 0x10000, cnt_h(0), units, 0);
        ::testing::internal::CaptureStderr();
        program(0, kEwram, cnt_h(1), units, kRestart);
        err = ::testing::internal::GetCapturedStderr();
    }
    std::string err;
};

TEST_F(PingPong, DepthStopsAtFourNestedStarts) {
    run(2);
    EXPECT_EQ(bus->io.dma_runs[0] + bus->io.dma_runs[1], 5u) << "the outermost and four nested";
    EXPECT_EQ(err, "[gba:io] DMA nesting limit reached (ch=1)\n");
}

TEST_F(PingPong, SixteenKUnitsOnBothFinishWithinTheBudget) {
    run(0x4000);
    const std::uint64_t moved = bus->io.dma_words[0] + bus->io.dma_words[1];
    EXPECT_LE(moved - 0x4000, 0x10000u) << "nested units after the outermost 16,384";
    EXPECT_GT(moved, 0x4000u) << "nested starts ran";
    const std::size_t lines = count_lines(err, "[gba:io] DMA nesting limit reached (ch=");
    EXPECT_GE(lines, 1u) << err.substr(0, 200);
    EXPECT_LE(lines, 20u) << "one line at each power of two";
}

TEST_F(DmaNesting, UnitBudgetHoldsForSequentialStartsAndRenewsPerOutermost) {
    // Channel 0 restarts channel 1 five times; channel 1 moves 16,384 units each run.
    for (std::uint32_t k = 0; k < 10; ++k)
        put_ewram_half(0x30000 + 2 * k, (k & 1) != 0 ? kEnable : 0);
    program(1, kRom, kEwram, 0, 0);
    ::testing::internal::CaptureStderr();
    program(0, kEwram + 0x30000, cnt_h(1), 10, kRestart);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[gba:io] DMA nesting limit reached (ch=1)\n");
    EXPECT_EQ(bus->io.dma_runs[1], 4u) << "four runs fill the 65,536-unit budget";
    EXPECT_EQ(bus->io.dma_words[1], 0x10000u);
    EXPECT_EQ(bus->read16(cnt_h(1)), kEnable) << "the refused channel stays enabled";
    EXPECT_EQ(bus->io.dma_src[1], kRom) << "and latched";

    bus->write16(cnt_h(1), 0);
    ::testing::internal::CaptureStderr();
    bus->write16(cnt_h(0), kRestart);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[gba:io] DMA nesting limit reached (ch=1)\n")
        << "the second refusal is counted";
    EXPECT_EQ(bus->io.dma_runs[1], 8u) << "a new outermost transfer has a new budget";

    bus->write16(cnt_h(1), 0);
    ::testing::internal::CaptureStderr();
    bus->write16(cnt_h(0), kRestart);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the third refusal prints nothing";
    EXPECT_EQ(bus->io.dma_runs[1], 12u);
}

} // namespace
} // namespace gba::test
