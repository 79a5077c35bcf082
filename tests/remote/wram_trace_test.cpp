// The memory write trace over a real bus: which areas the window registers,
// what a step writes, and the start-up from the environment.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gba/bus/bus.hpp"
#include "remote/scoped_env.hpp"
#include "remote/wram_trace.hpp"
#include "runtime/idle/cwd_guard.hpp"

namespace halvane::test {
namespace {

class WramTraceTest : public ::testing::Test {
protected:
    // Start-up with the given switches; the trace file is "t.jsonl" here.
    void start(const char* lo, const char* hi, const char* name = "t.jsonl") {
        start_into(trace_, lo, hi, name);
    }
    // The switches are set only while this call runs, so start_wram_trace has to read them before
    // it returns. A test that needs several windows passes its own trace.
    void start_into(WramTrace& trace, const char* lo, const char* hi, const char* name) {
        ScopedEnv trace_env("HALVANE_WRAM_TRACE", name);
        ScopedEnv lo_env("HALVANE_WRAM_TRACE_LO", lo);
        ScopedEnv hi_env("HALVANE_WRAM_TRACE_HI", hi);
        start_wram_trace(trace, *bus_);
    }
    static std::vector<std::uint32_t> bases(const WramTrace& trace) {
        std::vector<std::uint32_t> out;
        for (const WramTraceRange& r : trace.ranges())
            out.push_back(r.base);
        return out;
    }
    // Read while trace_ still has the file open, so the checks hold only when write_frame has
    // flushed its lines.
    std::string written() const { return text_of(cwd_.file("t.jsonl")); }

    // The order matters: members are destroyed in reverse, so trace_ goes before the bus memory
    // its ranges watch, and cwd_ goes last.
    InTempCwd cwd_;
    std::unique_ptr<gba::GbaBus> bus_ = std::make_unique<gba::GbaBus>();
    WramTrace trace_;
};

TEST_F(WramTraceTest, WindowChoosesTheAreas) {
    struct Case {
        const char* lo;
        const char* hi;
        std::vector<std::uint32_t> bases;
    };
    const std::vector<std::uint32_t> all = {0x02000000, 0x03000000, 0x04000000,
                                            0x05000000, 0x06000000, 0x07000000};
    // Both ends are inclusive, and one shared byte registers the whole area:
    // 0x03007fff..0x04000000 touches the last byte of one area and the first of the next. 50331648
    // is 0x03000000 in decimal. 0x07000400 lies just past the last area, whose final byte is
    // 0x070003ff, so nothing is registered.
    for (const Case& c :
         {Case{nullptr, nullptr, all}, Case{"0x03000000", "0x03007FFF", {0x03000000}},
          Case{"0x02000000", "0x02000000", {0x02000000}},
          Case{"0x03007fff", "0x04000000", {0x03000000, 0x04000000}},
          Case{"50331648", "0x03000000", {0x03000000}}, Case{"0x07000400", nullptr, {}}}) {
        SCOPED_TRACE(std::string(c.lo ? c.lo : "-") + ".." + (c.hi ? c.hi : "-"));
        // A new trace for each case, so areas from the case before cannot add to the list.
        WramTrace trace;
        start_into(trace, c.lo, c.hi, "t.jsonl");
        EXPECT_EQ(bases(trace), c.bases);
    }
}

TEST_F(WramTraceTest, StepsReportChangesFromTheSecondOn) {
    start(nullptr, nullptr);
    ASSERT_TRUE(trace_.active());
    // Written before the first step: that step only takes the copy.
    bus_->ewram[5] = 0x11;
    trace_.write_frame();
    EXPECT_EQ(written(), "");
    // This step compares with the copy, which already holds the 0x11, and finds no difference.
    trace_.write_frame();
    EXPECT_EQ(written(), "");
    bus_->iwram[0] = 0x5A;
    trace_.write_frame();
    EXPECT_EQ(written(), "{\"f\":2,\"adr\":\"0x03000000\",\"old\":\"0x00\",\"val\":\"0x5a\"}\n");
    // The last byte of an area and one mid-block, in address order.
    bus_->oam[0x3FF] = 0xC3;
    bus_->vram[0x10021] = 0x07;
    // Going back to zero is a change too: its old value is 0x5a because the step before refreshed
    // the copy.
    bus_->iwram[0] = 0x00;
    trace_.write_frame();
    EXPECT_EQ(written(), "{\"f\":2,\"adr\":\"0x03000000\",\"old\":\"0x00\",\"val\":\"0x5a\"}\n"
                         "{\"f\":3,\"adr\":\"0x03000000\",\"old\":\"0x5a\",\"val\":\"0x00\"}\n"
                         "{\"f\":3,\"adr\":\"0x06010021\",\"old\":\"0x00\",\"val\":\"0x07\"}\n"
                         "{\"f\":3,\"adr\":\"0x070003ff\",\"old\":\"0x00\",\"val\":\"0xc3\"}\n");
    // The f values count from 0, the step that took the copy, so four calls leave the counter at
    // 4.
    EXPECT_EQ(trace_.step(), 4u);
}

TEST_F(WramTraceTest, WindowInsideAnAreaReportsOnlyItsBytes) {
    start("0x02000000", "0x02000000");
    trace_.write_frame();
    bus_->ewram[0] = 0x01;
    bus_->ewram[1] = 0x02;
    bus_->ewram[0x3FFFF] = 0x03;
    trace_.write_frame();
    EXPECT_EQ(written(), "{\"f\":1,\"adr\":\"0x02000000\",\"old\":\"0x00\",\"val\":\"0x01\"}\n");
    // The bytes outside the window still follow the live memory.
    const WramTraceRange& ewram = trace_.ranges().at(0);
    EXPECT_EQ(ewram.snapshot[1], 0x02);
    EXPECT_EQ(ewram.snapshot[0x3FFFF], 0x03);
}

TEST_F(WramTraceTest, AreaOfOddLengthComparesItsTail) {
    // Not a whole number of comparison blocks: the tail still counts.
    std::vector<std::uint8_t> area(100, 0);
    // Opened directly, without the bus, so this area is the only one. The trace watches the
    // vector's own storage, which must not be reallocated between steps.
    ASSERT_TRUE(trace_.open("t.jsonl"));
    trace_.add_range(0x02000000, area.data(), area.size());
    trace_.write_frame();
    // Offsets 63 and 64 lie on either side of a multiple of 64, and 99 is the last byte. They are
    // written out of order but reported by rising address: 0x3f, 0x40, 0x63.
    area[99] = 0xFF;
    area[63] = 0x01;
    area[64] = 0x02;
    trace_.write_frame();
    EXPECT_EQ(written(), "{\"f\":1,\"adr\":\"0x0200003f\",\"old\":\"0x00\",\"val\":\"0x01\"}\n"
                         "{\"f\":1,\"adr\":\"0x02000040\",\"old\":\"0x00\",\"val\":\"0x02\"}\n"
                         "{\"f\":1,\"adr\":\"0x02000063\",\"old\":\"0x00\",\"val\":\"0xff\"}\n");
}

TEST_F(WramTraceTest, FileNameFromTheSwitch) {
    {
        ScopedEnv off("HALVANE_WRAM_TRACE", nullptr);
        start_wram_trace(trace_, *bus_);
        EXPECT_FALSE(trace_.active());
        EXPECT_TRUE(trace_.ranges().empty());
    }
    // Set but empty: the default name in the working directory.
    start(nullptr, nullptr, "");
    EXPECT_TRUE(trace_.active());
    EXPECT_TRUE(file_exists(cwd_.file("halvane_trace.jsonl")));
}

TEST_F(WramTraceTest, UnopenableFileSaysSoOnceAndTracesNothing) {
    const std::string path = cwd_.file("absent/t.jsonl");
    ::testing::internal::CaptureStderr();
    start(nullptr, nullptr, path.c_str());
    bus_->iwram[0] = 1;
    trace_.write_frame();
    bus_->iwram[0] = 2;
    trace_.write_frame();
    // The whole capture is compared, so a second message from either write_frame call would fail
    // here.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[halvane:runtime] could not open write trace \"" + path + "\"\n");
    EXPECT_FALSE(trace_.active());
    EXPECT_EQ(trace_.step(), 0u);
}

} // namespace
} // namespace halvane::test
