// The sparse budget's distance from picture-chip positions, DISPSTAT's
// interrupt enables and a running timer, against the dense one; and a frame
// of charges running the same hooks, lines, DMA and requests either way.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catchup_fixture.hpp"

namespace halvane::test {
namespace {

constexpr std::uint16_t kVblankIrq = 0x0008;
constexpr std::uint16_t kHblankIrq = 0x0010;
constexpr std::uint16_t kVcountIrq = 0x0020;
constexpr std::uint32_t kHblank = 252 * 4;
constexpr std::uint32_t kVblankAt = 160 * kLineCycles;

// Sets the budget's form for a test and puts the process's own back.
class SparseBudget : public CatchUpFixture {
protected:
    void TearDown() override {
        runtime_set_sparse_budget(saved_);
        CatchUpFixture::TearDown();
    }
    bool saved_ = runtime_sparse_budget_on();
};

struct DistanceCase {
    const char* where;
    std::uint32_t at; // cycles into the frame
    std::uint16_t dispstat;
    bool timer; // timer 0 counting from 0xFF00 at prescaler 1 (256 cycles)
    std::uint32_t sparse;
    std::uint32_t dense;
};

TEST_F(SparseBudget, RunsToTheNextEventThatCanAct) {
    const DistanceCase cases[] = {
        {"line 0, dot 0: its HBlank", 0, 0, false, kHblank, kHblank},
        {"line 0 in HBlank: line 1's HBlank", kHblank, 0, false, kLineCycles, 224},
        {"line 5, two cycles in", 5 * kLineCycles + 2, 0, false, kHblank - 2, kHblank - 2},
        {"line 159 in HBlank: the VBlank start", kVblankAt - 100, 0, false, 100, 100},
        {"line 160: the wrap", kVblankAt, 0, false, 68 * kLineCycles, kHblank},
        {"line 200 in HBlank, a cycle past a dot", 200 * kLineCycles + kHblank + 5, 0, false,
         28 * kLineCycles - kHblank - 5, 224 - 5},
        {"line 227 in HBlank: the wrap", 227 * kLineCycles + kHblank + 2, 0, false, 222, 222},
        {"VBlank interrupts on: still the wrap", kVblankAt, kVblankIrq, false, 68 * kLineCycles,
         kHblank},
        {"HBlank interrupts on: every event", kVblankAt, kHblankIrq, false, kHblank, kHblank},
        {"VCount interrupts on: every event", kHblank, kVcountIrq, false, 224, 224},
        {"a timer overflow first", kVblankAt, 0, true, 256, 256},
    };
    for (const DistanceCase& c : cases) {
        SetUp();
        // The sound chip's first block is due at once; past it, blocks recur.
        runtime_advance_hardware(c.at);
        io16(4, c.dispstat);
        if (c.timer) {
            io16(0x100, 0xFF00);
            io16(0x102, 0x0080);
        }
        runtime_set_sparse_budget(true);
        EXPECT_EQ(g_runtime_budget, c.sparse) << c.where << ": sparse";
        runtime_set_sparse_budget(false);
        EXPECT_LE(g_runtime_budget, c.dense) << c.where << ": dense (a sound block may come first)";
        TearDown();
    }
}

// What a frame of 4-cycle charges leaves: hooks and frames in order, lines
// drawn, DMA runs, requests, the clock and the devices' positions.
std::vector<std::string> frame_of_charges(gba::GbaBus& bus, gba::GbaPpu& ppu, ChipWatch& watch) {
    std::vector<std::string> log;
    watch.lines = 0;
    watch.log = &log;
    runtime_set_vblank_hook([&] {
        log.push_back("vblank clk=" + std::to_string(g_runtime_clk) +
                      " if=" + std::to_string(bus.io.irq_flags()));
    });
    runtime_set_line_hook([&] { log.push_back("wrap clk=" + std::to_string(g_runtime_clk)); });
    bus.write16(kIo + 4, kVblankIrq);
    bus.write16(kIo + 0x100, 0x8000); // timer 0 overflows every 32,768 cycles
    bus.write16(kIo + 0x102, 0x0080 | 0x0040);
    for (std::uint32_t i = 0; i < kFrameCycles / 4 + 300; ++i)
        runtime_tick(4);
    runtime_flush_pending();
    log.push_back(
        "lines=" + std::to_string(watch.lines) + " if=" + std::to_string(bus.io.irq_flags()) +
        " clk=" + std::to_string(g_runtime_clk) + " line=" + std::to_string(ppu.line) +
        " dot=" + std::to_string(ppu.dot) + " timer=" + std::to_string(bus.io.timer_counter[0]));
    runtime_set_vblank_hook({});
    runtime_set_line_hook({});
    watch.log = nullptr;
    return log;
}

TEST_F(SparseBudget, AFrameOfChargesActsAlikeDenseAndSparse) {
    runtime_set_sparse_budget(false);
    const std::vector<std::string> dense = frame_of_charges(*bus, *ppu, watch);
    TearDown();
    SetUp();
    runtime_set_sparse_budget(true);
    const std::vector<std::string> sparse = frame_of_charges(*bus, *ppu, watch);
    EXPECT_EQ(sparse, dense);
    EXPECT_EQ(dense.size(), 4u) << "frame published, VBlank, wrap, the end";
}

} // namespace
} // namespace halvane::test
