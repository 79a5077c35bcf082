// The watch report of units written to HALVANE_DMA_WATCH_ADDR. Each kind of
// transfer reads the variable once, so each setting runs in a process of its
// own (see dma.cmake); the discovered run covers the unset variable.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dma_fixture.hpp"

namespace gba::test {
namespace {

const char* watch_variable() {
    return std::getenv("HALVANE_DMA_WATCH_ADDR");
}

// Compares the text and not the number, so each accepted spelling has to be listed. An unset
// variable matches none, and the test that asked is then skipped.
bool watch_is_one_of(std::initializer_list<const char*> values) {
    const char* v = watch_variable();
    for (const char* want : values)
        if (v != nullptr && std::strcmp(v, want) == 0)
            return true;
    return false;
}

// The attribute needs a declaration of its own and has the compiler check the arguments against
// the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // A longer line would be cut off at 255 characters without an error; the report lines fit well
    // within that.
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

class DmaWatch : public DmaFixture {
protected:
    void SetUp() override {
        DmaFixture::SetUp();
        // The setting is remembered from the first transfer of each kind, so without this a test
        // could run with the address an earlier one had read.
        reset_dma_watch_for_tests();
    }

    // Four halfwords from ROM 0x100 on channel 3.
    std::string immediate(std::uint32_t dst, std::uint16_t control = kEnable) {
        ::testing::internal::CaptureStderr();
        // The control write inside program() runs the transfer, so the capture has to be open
        // before it.
        program(3, kRom + 0x100, dst, 4, control);
        return ::testing::internal::GetCapturedStderr();
    }
    // Two words from ROM 0x200 on channel 1 at VBlank.
    std::string timed(std::uint32_t dst, std::uint16_t control = kEnable | timing(1) | kWord) {
        // This only arms the channel. The units are written at the trigger, so the capture can
        // start after it.
        program(1, kRom + 0x200, dst, 2, control);
        ::testing::internal::CaptureStderr();
        bus->io.dma_trigger(1);
        return ::testing::internal::GetCapturedStderr();
    }
    std::string fifo() {
        // The count is left at 0 because a request moves a burst of its own size: the two requests
        // below leave the FIFO count at 8.
        program(2, kRom + 0x300, kFifoA, 0, kEnable | timing(3) | kWord);
        ::testing::internal::CaptureStderr();
        bus->io.dma_fifo_request(2);
        bus->io.dma_fifo_request(2);
        return ::testing::internal::GetCapturedStderr();
    }
};

// The watched address is met by the third halfword of the immediate run and the second word of the
// timed one, hence word=2/4 and word=1/2 counted from 0. The immediate line prints the start as
// dad and the unit's address as hit, while the timed line prints the unit's address as dad.
TEST_F(DmaWatch, EwramAddressReportsImmediateAndTimedUnits) {
    if (!watch_is_one_of({"0x02000004", "33554436", "0200000004"}))
        GTEST_SKIP() << "runs with HALVANE_DMA_WATCH_ADDR=0x02000004 in any base";
    EXPECT_EQ(immediate(kEwram),
              format("[dma-watch] ch=3 dad=0x02000000 (hit 0x02000004) src=0x08000104 "
                     "val=0x%08X size=2 word=2/4 cnt_h=0x8000\n",
                     rom_half(0x104)));
    EXPECT_EQ(timed(kEwram), format("[dma-watch:timed] mode=1 ch=1 dad=0x02000004 src=0x08000204 "
                                    "val=0x%08X size=4 word=1/2 cnt_h=0x9400\n",
                                    rom_word(0x204)));
    EXPECT_EQ(immediate(kEwram + 0x10), "") << "other addresses";
    EXPECT_EQ(fifo(), "");
}

TEST_F(DmaWatch, FifoAddressReportsNoFifoBurst) {
    if (!watch_is_one_of({"0x040000A0"}))
        GTEST_SKIP() << "runs with HALVANE_DMA_WATCH_ADDR=0x040000A0";
    EXPECT_EQ(fifo(), "");
    EXPECT_EQ(bus->apu.fifo[0].count, 8) << "the bursts ran";
    // A fixed destination sends all four words to the watched address, so four lines are due, with
    // the source moving on by 4 in each.
    const auto fixed = static_cast<std::uint16_t>(kEnable | kWord | dst_ctl(2));
    EXPECT_EQ(immediate(kFifoA, fixed),
              format("[dma-watch] ch=3 dad=0x040000A0 (hit 0x040000A0) src=0x08000100 "
                     "val=0x%08X size=4 word=0/4 cnt_h=0x8440\n",
                     rom_word(0x100)) +
                  format("[dma-watch] ch=3 dad=0x040000A0 (hit 0x040000A0) src=0x08000104 "
                         "val=0x%08X size=4 word=1/4 cnt_h=0x8440\n",
                         rom_word(0x104)) +
                  format("[dma-watch] ch=3 dad=0x040000A0 (hit 0x040000A0) src=0x08000108 "
                         "val=0x%08X size=4 word=2/4 cnt_h=0x8440\n",
                         rom_word(0x108)) +
                  format("[dma-watch] ch=3 dad=0x040000A0 (hit 0x040000A0) src=0x0800010C "
                         "val=0x%08X size=4 word=3/4 cnt_h=0x8440\n",
                         rom_word(0x10C)));
    const auto timed_fixed = static_cast<std::uint16_t>(kEnable | timing(1) | kWord | dst_ctl(2));
    // The first 44 characters end just after the destination address, so the source and value are
    // left out of the comparison.
    EXPECT_EQ(timed(kFifoA, timed_fixed).substr(0, 44),
              "[dma-watch:timed] mode=1 ch=1 dad=0x040000A0")
        << "timed transfers report too";
}

TEST_F(DmaWatch, UnsetPrintsNothing) {
    if (watch_variable() != nullptr)
        GTEST_SKIP() << "runs without HALVANE_DMA_WATCH_ADDR";
    EXPECT_EQ(immediate(kEwram), "");
    EXPECT_EQ(timed(kEwram), "");
    EXPECT_EQ(fifo(), "");
    EXPECT_EQ(immediate(0), "") << "address 0 is not 'unset'";
}

// Immediate and timed transfers remember the address separately. The variable changes between
// their first transfers, so one keeps 0x02000004 while the other picks up 0x02000100.
TEST_F(DmaWatch, ReadAtTheFirstTransferOfEachKindUntilReset) {
    if (watch_variable() != nullptr)
        GTEST_SKIP() << "sets HALVANE_DMA_WATCH_ADDR itself";
    ::setenv("HALVANE_DMA_WATCH_ADDR", "0x02000004", 1);
    EXPECT_NE(immediate(kEwram), "") << "immediate reads 0x02000004";
    ::setenv("HALVANE_DMA_WATCH_ADDR", "0x02000100", 1);
    EXPECT_NE(immediate(kEwram), "") << "immediate keeps 0x02000004";
    EXPECT_EQ(immediate(kEwram + 0x100), "");
    EXPECT_NE(timed(kEwram + 0x100), "") << "timed reads 0x02000100 at its first transfer";
    ::setenv("HALVANE_DMA_WATCH_ADDR", "no digits", 1);
    // Makes both kinds read the variable again; without it the immediate transfers would go on
    // watching 0x02000004.
    reset_dma_watch_for_tests();
    EXPECT_EQ(immediate(kEwram), "");
    EXPECT_NE(immediate(0), "") << "text without digits watches address 0";
    // Negative, though its low 32 bits are 4, where the second unit goes.
    ::setenv("HALVANE_DMA_WATCH_ADDR", "-4294967292", 1);
    reset_dma_watch_for_tests();
    EXPECT_EQ(immediate(0), "") << "negative is off";
    ::unsetenv("HALVANE_DMA_WATCH_ADDR");
    // Forgets the last setting once the variable is gone, so later tests in this process start
    // from the unset state.
    reset_dma_watch_for_tests();
}

} // namespace
} // namespace gba::test
