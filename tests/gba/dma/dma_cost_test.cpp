// The bus cost of transfers: the formula over the bus's access costs, when
// each kind of transfer reads them, and that each adds it to the stall.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "armv4t/bus.hpp"
#include "gba/io/io.hpp"

namespace gba {
namespace {

// Checks what a transfer adds to dma_stall_cycles, on a bus with its own access costs and on one
// with default timing. The first unit pays the non-sequential source and destination costs plus 2,
// and later units pay the sequential ones. Tests program a channel directly on GbaIo, then let the
// control write, a trigger or a FIFO request run it. The last test uses a write to kSwitch to tell
// whether the cost was read before or after the copy.
constexpr std::uint32_t kSlow = 0x02000000; // non-sequential 5, sequential 3
constexpr std::uint32_t kFast = 0x03000000; // 1 and 1
constexpr std::uint32_t kSwitch = 0x03000FFC;

// Two small regions of memory with their own costs. A write to kSwitch makes
// the slow region slower, so a test sees when a transfer asked for its cost.
class CostBus : public armv4t::Bus {
public:
    CostBus() : armv4t::Bus(armv4t::TimedBus{}) {}

    std::uint8_t read8(std::uint32_t a) override { return mem(a)[a & 0xFFF]; }
    std::uint16_t read16(std::uint32_t a) override {
        return static_cast<std::uint16_t>(read8(a) | (read8(a + 1) << 8));
    }
    std::uint32_t read32(std::uint32_t a) override {
        return read16(a) | (static_cast<std::uint32_t>(read16(a + 2)) << 16);
    }
    void write8(std::uint32_t a, std::uint8_t v) override {
        mem(a)[a & 0xFFF] = v;
        // A word written to kSwitch gets here as four byte writes, the first of them at this exact
        // address, so wider writes also flip the switch.
        if (a == kSwitch)
            slower = true;
    }
    void write16(std::uint32_t a, std::uint16_t v) override {
        write8(a, static_cast<std::uint8_t>(v));
        write8(a + 1, static_cast<std::uint8_t>(v >> 8));
    }
    void write32(std::uint32_t a, std::uint32_t v) override {
        write16(a, static_cast<std::uint16_t>(v));
        write16(a + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // The slow region costs 5 then 3, or 9 then 7 once the switch is hit. Other addresses cost 1
    // in either case, and the access width plays no part.
    std::uint32_t access_cycles(std::uint32_t a, std::uint8_t, bool sequential) override {
        ++cost_calls;
        if ((a >> 24) != (kSlow >> 24))
            return 1;
        return (sequential ? 3 : 5) + (slower ? 4 : 0);
    }

    std::uint8_t* mem(std::uint32_t a) { return (a >> 24) == (kSlow >> 24) ? slow : fast; }

    std::uint8_t slow[0x1000] = {};
    std::uint8_t fast[0x1000] = {};
    bool slower = false;
    int cost_calls = 0;
};

// Reads give 0 and writes vanish, since only the cost matters here. With access_cycles left to the
// base class, n units cost 2n + 2.
class PlainBus : public armv4t::Bus {
public:
    std::uint8_t read8(std::uint32_t) override { return 0; }
    std::uint16_t read16(std::uint32_t) override { return 0; }
    std::uint32_t read32(std::uint32_t) override { return 0; }
    void write8(std::uint32_t, std::uint8_t) override {}
    void write16(std::uint32_t, std::uint16_t) override {}
    void write32(std::uint32_t, std::uint32_t) override {}
};

// The control goes last because its enable bit may start the transfer at once, with the addresses
// and count already in place. Offsets are relative to the I/O base: channel 3 starts at 0xB0 + 36
// = 0xD4.
void program(GbaIo& io, std::uint32_t n, std::uint32_t src, std::uint32_t dst, std::uint16_t count,
             std::uint16_t control) {
    const std::uint32_t base = 0xB0 + 12 * n;
    io.write32(base, src);
    io.write32(base + 4, dst);
    io.write16(base + 8, count, true);
    io.write16(base + 10, control, true);
}

TEST(DmaCost, FormulaOverTheBusCosts) {
    CostBus bus;
    GbaIo io;
    io.dma_bus = &bus;
    EXPECT_EQ(io.dma_cycles(kSlow, kFast, true, 4), 20u) << "(5 + 1 + 2) + 3 x (3 + 1)";
    // The look-ups are the first and later costs for source and destination, so their number does
    // not grow with the count.
    EXPECT_EQ(bus.cost_calls, 4) << "four cost look-ups per transfer";
    EXPECT_EQ(io.dma_cycles(kSlow, kFast, false, 1), 8u);
    // No units means no cost at all, not even the fixed 2.
    EXPECT_EQ(io.dma_cycles(kSlow, kFast, true, 0), 0u);
    EXPECT_EQ(io.dma_stall_cycles, 0u) << "asking charges nothing";

    PlainBus plain;
    io.dma_bus = &plain;
    // count & 1 asks for words with a count of 1 and halfwords with the even counts; the formula
    // is the same for both.
    for (std::uint32_t count : {1u, 4u, 0x4000u, 0x10000u})
        EXPECT_EQ(io.dma_cycles(kSlow, kFast, count & 1, count), 2 * count + 2)
            << count << " units on a bus with default timing";
}

// Each case runs on both buses with a fresh GbaIo, so one run is expected each time. The FIFO case
// programs a count of 9 but costs the same as four words, 20 or 10. The 300 halfwords cost 8 + 299
// x 4 = 1204 on the timed bus.
TEST(DmaCost, EachKindAddsItsCostToTheStall) {
    struct Case {
        const char* kind;
        std::uint32_t channel;
        std::uint16_t control, count;
        std::uint32_t timing; // 0: immediate, 3: FIFO request
        std::uint32_t timed_cost, plain_cost;
    } cases[] = {
        {"immediate", 3, 0x8400, 4, 0, 20, 10},
        {"vblank", 0, 0x9400, 4, 1, 20, 10},
        {"hblank", 2, 0xA600, 4, 2, 20, 10},
        {"fifo, whatever the count", 1, 0xB400, 9, 3, 20, 10},
        {"immediate 300 halfwords", 3, 0x8000, 300, 0, 8 + 299 * 4, 602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlainBus plain;
        CostBus timed;
        for (armv4t::Bus* bus :
             {static_cast<armv4t::Bus*>(&timed), static_cast<armv4t::Bus*>(&plain)}) {
            GbaIo io;
            io.dma_bus = bus;
            // Starting from 7 shows that the cost is added and does not replace the stall: 7 + 20
            // gives 27.
            io.dma_stall_cycles = 7;
            program(io, c.channel, kSlow, kFast, c.count, c.control);
            if (c.timing == 3)
                io.dma_fifo_request(c.channel);
            else if (c.timing != 0)
                io.dma_trigger(c.timing);
            ASSERT_EQ(io.dma_runs[c.channel], 1u);
            const std::uint32_t want = bus == &plain ? c.plain_cost : c.timed_cost;
            EXPECT_EQ(io.dma_stall_cycles, 7 + want)
                << (bus == &plain ? "default" : "timed") << " bus";
        }
    }
}

TEST(DmaCost, ImmediateCostAfterTheCopyTimedBeforeIt) {
    struct Case {
        const char* kind;
        std::uint16_t control;
        std::uint32_t timing, cost;
    } cases[] = {
        {"immediate", 0x8400, 0, (9 + 1 + 2) + (7 + 1)},
        {"vblank", 0x9400, 1, (5 + 1 + 2) + (3 + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CostBus bus;
        GbaIo io;
        io.dma_bus = &bus;
        // Two words go to kSwitch - 4 and kSwitch, so the second one raises the slow costs. Read
        // after the copy, the cost is 12 + 8 = 20; read before it, 8 + 4 = 12.
        program(io, 0, kSlow, kSwitch - 4, 2, c.control);
        if (c.timing != 0)
            io.dma_trigger(c.timing);
        ASSERT_TRUE(bus.slower) << "the copy reached the switch";
        EXPECT_EQ(io.dma_stall_cycles, c.cost);
    }
}

} // namespace
} // namespace gba
