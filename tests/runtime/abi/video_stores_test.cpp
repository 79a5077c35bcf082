// Halfword and word stores of fast runs to palette, VRAM and OAM against the
// bus functions: where runtime_video_fast_in lets one inline, the direct store
// leaves the memories, the store and video-write counts, the written-code
// mark and the interpreter's prefetch queue as bus_write_u16/u32 leaves them;
// where the bus would do more (an observer, code that ran, a kept opcode, a
// bus of its own class) the test says no.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/interpreter/prefetch_queue.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_view.h"
#include "runtime/catchup/catch_up.hpp"
#include "veto_all.hpp"

namespace {

// What a store may change besides the memories.
struct Effects {
    std::uint64_t io_accesses, video_writes;
    std::uint8_t code_written;
    std::uint32_t queue_at0, queue_at1, queue_op0, queue_op1;
    bool operator==(const Effects&) const = default;
};

// A bus with a write of its own: its stores must never be made inline.
struct OwnWrites : gba::GbaBus {
    void write16(std::uint32_t address, std::uint16_t value) override {
        gba::GbaBus::write16(address, static_cast<std::uint16_t>(value + 1));
    }
};

class VideoStores : public ::testing::Test {
public:
    void SetUp() override { attach(std::make_unique<gba::GbaBus>()); }
    void TearDown() override {
        runtime_attach_bus(nullptr);
        halvane::runtime_reset_for_tests();
    }

    void attach(std::unique_ptr<gba::GbaBus> b) {
        runtime_attach_bus(nullptr);
        halvane::runtime_reset_for_tests();
        bus = std::move(b);
        for (std::uint32_t i = 0; i < gba::kPaletteSize; ++i)
            bus->palette[i] = static_cast<std::uint8_t>(i * 5 + 1);
        for (std::uint32_t i = 0; i < gba::kVramSize; ++i)
            bus->vram[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (std::uint32_t i = 0; i < gba::kOamSize; ++i)
            bus->oam[i] = static_cast<std::uint8_t>(i * 11 + 2);
        runtime_attach_bus(bus.get());
        bus->set_exec_context(0x08000100, true);
    }

    std::vector<std::uint8_t> memories() const {
        std::vector<std::uint8_t> m(bus->palette, bus->palette + gba::kPaletteSize);
        m.insert(m.end(), bus->vram, bus->vram + gba::kVramSize);
        m.insert(m.end(), bus->oam, bus->oam + gba::kOamSize);
        return m;
    }
    void restore(const std::vector<std::uint8_t>& m) {
        std::memcpy(bus->palette, m.data(), gba::kPaletteSize);
        std::memcpy(bus->vram, m.data() + gba::kPaletteSize, gba::kVramSize);
        std::memcpy(bus->oam, m.data() + gba::kPaletteSize + gba::kVramSize, gba::kOamSize);
    }
    Effects effects() const {
        return {g_runtime_io_accesses, bus->video_writes, bus->code_written, queue.at[0],
                queue.at[1],           queue.op[0],       queue.op[1]};
    }
    void reset_effects() {
        bus->code_written = 0;
        queue.flush();
        queue.op[0] = queue.op[1] = 0;
    }

    bool fast_in(std::uint32_t addr, std::uint32_t width) const {
        return runtime_video_fast_in(addr & ~(width - 1u), width, runtime_ram_run_ok()) != 0;
    }

    // The store through the bus function, then (from the same memories and
    // marks) the direct one: the same memories and effects after both.
    void expect_direct_like_the_bus(std::uint32_t addr, std::uint32_t width) {
        const std::uint32_t v = 0xA1B2C3D4u ^ addr;
        const std::vector<std::uint8_t> before = memories();
        reset_effects();
        const Effects start = effects();
        if (width == 4)
            bus_write_u32(addr, v);
        else
            bus_write_u16(addr, static_cast<std::uint16_t>(v));
        const Effects by_call = effects();
        const std::vector<std::uint8_t> after_call = memories();
        ASSERT_NE(after_call, before) << std::hex << addr << ": the store lands";

        restore(before);
        reset_effects();
        g_runtime_io_accesses = start.io_accesses;
        bus->video_writes = start.video_writes;
        if (width == 4)
            runtime_video_direct_store_u32(addr, v);
        else
            runtime_video_direct_store_u16(addr, static_cast<std::uint16_t>(v));
        EXPECT_TRUE(effects() == by_call) << std::hex << addr << " width " << width;
        EXPECT_TRUE(memories() == after_call) << std::hex << addr << " width " << width;
    }

    std::unique_ptr<gba::GbaBus> bus;
    armv4t::PrefetchQueue queue;
};

// Each region, its last halfword and word, its mirrors (VRAM's last window
// shows the OBJ area again), and unaligned addresses the store aligns.
constexpr std::uint32_t kVideo[] = {0x05000000, 0x050003FC, 0x050003FE, 0x05FFFC02, 0x05000001,
                                    0x06000000, 0x06017FFC, 0x06018000, 0x0601FFFE, 0x06FE4006,
                                    0x0600000B, 0x07000000, 0x070003FC, 0x07FFFFFE, 0x07000403};

TEST_F(VideoStores, DirectStoresMatchTheBusFunctions) {
    for (std::uint32_t addr : kVideo)
        for (std::uint32_t width : {2u, 4u}) {
            ASSERT_TRUE(fast_in(addr, width)) << std::hex << addr << " width " << width;
            expect_direct_like_the_bus(addr, width);
        }
    // Other regions and the edges of the video ones stay with their own paths.
    for (std::uint32_t addr : {0x04FFFFFCu, 0x04000000u, 0x02000000u, 0x03000000u, 0x08000000u,
                               0x0E000000u, 0x00000100u, 0x10000000u})
        for (std::uint32_t width : {2u, 4u})
            EXPECT_FALSE(fast_in(addr, width)) << std::hex << addr << " width " << width;
}

// An observer (may veto) and a bus of its own class take the call.
TEST_F(VideoStores, ObserverAndOwnBusClassTakeTheCall) {
    VetoAll veto;
    bus->observer = &veto;
    for (std::uint32_t addr : {0x05000000u, 0x06000000u, 0x07000000u})
        EXPECT_FALSE(fast_in(addr, 2)) << std::hex << addr;
    const std::uint64_t writes = bus->video_writes;
    bus_write_u16(0x06000000, 0x1234);
    EXPECT_EQ(veto.vetoed, 1);
    EXPECT_EQ(bus->video_writes, writes) << "a vetoed store is no video write";
    bus->observer = nullptr;
    EXPECT_TRUE(fast_in(0x06000000, 2));

    attach(std::make_unique<OwnWrites>());
    ASSERT_NE(g_runtime_ram.ewram, nullptr) << "its RAM stays inline";
    for (std::uint32_t addr : {0x05000000u, 0x06000000u, 0x07000000u})
        EXPECT_FALSE(fast_in(addr, 2)) << std::hex << addr;
}

// Code that has run in VRAM: a store to its page (by either address of the
// OBJ area) marks it written through the bus, so it stays with the bus.
TEST_F(VideoStores, StoresOverCodeThatRanTakeTheCall) {
    const std::uint32_t page = (gba::kEwramSize + gba::kIwramSize + 0x10040u) >> 6;
    bus->mark_code_page(page);
    struct Case {
        std::uint32_t addr, width;
        bool ok;
    };
    const Case cases[] = {{0x06010040, 2, false}, {0x0601007C, 4, false}, {0x0601007E, 2, false},
                          {0x06018040, 4, false}, {0x0601003C, 4, true},  {0x06010080, 2, true},
                          {0x06018080, 4, true},  {0x05000040, 2, true},  {0x07000040, 4, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(fast_in(c.addr, c.width), c.ok) << std::hex << c.addr << " width " << c.width;
        if (c.ok) {
            expect_direct_like_the_bus(c.addr, c.width);
        } else {
            bus->code_written = 0;
            bus_write_u16(c.addr, 0);
            EXPECT_EQ(bus->code_written, 1u) << std::hex << c.addr;
        }
    }
}

// The interpreter's queue: the test allows no store after which the bus
// leaves it otherwise (one over the two opcodes after the context's pc), in
// either state, and any store while the queue is unset.
TEST_F(VideoStores, StoresTheQueueKeepsOpcodesForTakeTheCall) {
    for (const bool thumb : {true, false})
        for (const std::uint32_t pc : {0x06000100u, 0x06017FFCu}) {
            bus->prefetched = nullptr;
            bus->set_exec_context(pc, thumb);
            EXPECT_TRUE(fast_in(pc + 4, 2)) << "no queue";
            bus->prefetched = &queue;
            int kept = 0, allowed = 0;
            for (std::uint32_t width : {2u, 4u})
                for (std::uint32_t addr = pc - 8; addr != pc + 20; addr += width) {
                    bus->set_exec_context(pc, thumb);
                    const bool ok = fast_in(addr, width);
                    reset_effects();
                    const Effects start = effects();
                    if (width == 4)
                        bus_write_u32(addr, 0);
                    else
                        bus_write_u16(addr, 0);
                    const bool queue_kept = !(effects().queue_at0 == start.queue_at0 &&
                                              effects().queue_at1 == start.queue_at1);
                    kept += queue_kept ? 1 : 0;
                    EXPECT_FALSE(ok && queue_kept) << std::hex << "pc " << pc << " thumb " << thumb
                                                   << " addr " << addr << " width " << width;
                    if (ok) {
                        ++allowed;
                        bus->set_exec_context(pc, thumb);
                        expect_direct_like_the_bus(addr, width);
                    }
                }
            EXPECT_GT(kept, 0) << std::hex << pc;
            EXPECT_GT(allowed, 0) << std::hex << pc;
        }
}

// The run's copies of the entries give the bus's cycles.
TEST_F(VideoStores, CyclesMatchTheTables) {
    const RuntimeWaitTable& w = g_runtime_waits;
    for (std::uint32_t addr : {0x05000000u, 0x06000000u, 0x07000000u}) {
        EXPECT_EQ(runtime_video_cycles_of(addr, w.n16[5], w.n16[6], w.n16[7]),
                  runtime_mem_cycles(addr, 2, 0))
            << std::hex << addr;
        EXPECT_EQ(runtime_video_cycles_of(addr, w.n32[5], w.n32[6], w.n32[7]),
                  runtime_mem_cycles(addr, 4, 0))
            << std::hex << addr;
    }
}

} // namespace
