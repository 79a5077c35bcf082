// The inline work-RAM accesses, access cycles and prefetch model of
// translated code against the bus functions they stand in for: the same
// value, memory, counters, exec context and prefetch head afterwards.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_view.h"
#include "runtime/catchup/catch_up.hpp"

namespace {

struct Machine {
    std::uint64_t io_accesses;
    std::uint32_t cpu_pc;
    std::uint8_t cpu_thumb, bios_readable;
    std::uint32_t prefetch_head;
};

class RamView : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        bus = std::make_unique<gba::GbaBus>();
        for (std::uint32_t i = 0; i < gba::kEwramSize; ++i)
            bus->ewram[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (std::uint32_t i = 0; i < gba::kIwramSize; ++i)
            bus->iwram[i] = static_cast<std::uint8_t>(i * 11 + 5);
        runtime_attach_bus(bus.get());
        ASSERT_NE(g_runtime_ram.ewram, nullptr) << "fast forms are on in this test";
        // An instruction in BIOS left the bus's context there.
        bus->set_exec_context(0x100, false);
        g_cpu.R[15] = 0x08000120;
        g_cpu.cpsr |= CPSR_T_BIT;
    }
    void TearDown() override {
        runtime_attach_bus(nullptr);
        halvane::runtime_reset_for_tests();
    }

    Machine machine() const {
        return {g_runtime_io_accesses, bus->cpu_pc, bus->cpu_thumb, bus->bios_readable,
                g_runtime_waits.prefetch_head};
    }
    void expect_same(const Machine& a, const Machine& b, std::uint32_t addr) const {
        EXPECT_EQ(a.io_accesses, b.io_accesses) << std::hex << addr;
        EXPECT_EQ(a.cpu_pc, b.cpu_pc) << std::hex << addr;
        EXPECT_EQ(a.cpu_thumb, b.cpu_thumb) << std::hex << addr;
        EXPECT_EQ(a.bios_readable, b.bios_readable) << std::hex << addr;
        EXPECT_EQ(a.prefetch_head, b.prefetch_head) << std::hex << addr;
    }

    std::unique_ptr<gba::GbaBus> bus;
};

// Mirrors, the last word of each memory, unaligned and run-past-end accesses
// (which the bus wraps), and regions the inline path leaves to the call.
constexpr std::array<std::uint32_t, 12> kAddresses = {
    0x02000000, 0x02FFFFFC, 0x0203FFFE, 0x0203FFFF, 0x02000001, 0x03007FFC,
    0x03FF8003, 0x03007FFF, 0x00000100, 0x05000002, 0x06010000, 0x0E000001};

std::uint32_t load(bool inline_form, std::uint32_t addr, unsigned width) {
    if (inline_form)
        return width == 4   ? runtime_ram_load_u32(addr)
               : width == 2 ? runtime_ram_load_u16(addr)
                            : runtime_ram_load_u8(addr);
    return width == 4 ? bus_read_u32(addr) : width == 2 ? bus_read_u16(addr) : bus_read_u8(addr);
}

void store(bool inline_form, std::uint32_t addr, unsigned width, std::uint32_t v) {
    if (inline_form) {
        if (width == 4)
            runtime_ram_store_u32(addr, v);
        else if (width == 2)
            runtime_ram_store_u16(addr, static_cast<std::uint16_t>(v));
        else
            runtime_ram_store_u8(addr, static_cast<std::uint8_t>(v));
    } else if (width == 4) {
        bus_write_u32(addr, v);
    } else if (width == 2) {
        bus_write_u16(addr, static_cast<std::uint16_t>(v));
    } else {
        bus_write_u8(addr, static_cast<std::uint8_t>(v));
    }
}

TEST_F(RamView, LoadsMatchTheBusFunctions) {
    for (std::uint32_t addr : kAddresses)
        for (unsigned width : {1u, 2u, 4u}) {
            bus->set_exec_context(0x100, false);
            g_runtime_io_accesses = 0;
            const std::uint32_t want = load(false, addr, width);
            const Machine after_call = machine();
            bus->set_exec_context(0x100, false);
            g_runtime_io_accesses = 0;
            EXPECT_EQ(load(true, addr, width), want) << std::hex << addr << " width " << width;
            expect_same(machine(), after_call, addr);
        }
}

TEST_F(RamView, StoresMatchTheBusFunctions) {
    static std::uint8_t ewram_call[gba::kEwramSize], iwram_call[gba::kIwramSize];
    for (std::uint32_t addr : kAddresses)
        for (unsigned width : {1u, 2u, 4u}) {
            const std::uint32_t v = 0xA1B2C3D4u ^ addr;
            g_runtime_io_accesses = 0;
            store(false, addr, width, v);
            const Machine after_call = machine();
            std::memcpy(ewram_call, bus->ewram, sizeof ewram_call);
            std::memcpy(iwram_call, bus->iwram, sizeof iwram_call);
            store(true, addr, width, ~v);
            g_runtime_io_accesses = 0;
            store(true, addr, width, v); // over a different value: the store lands
            expect_same(machine(), after_call, addr);
            EXPECT_EQ(std::memcmp(ewram_call, bus->ewram, sizeof ewram_call), 0)
                << std::hex << addr;
            EXPECT_EQ(std::memcmp(iwram_call, bus->iwram, sizeof iwram_call), 0)
                << std::hex << addr;
        }
}

int replace_with_five(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                      std::uint32_t* out) {
    *out = 5;
    return 1;
}

class VetoAll : public gba::BusObserver {
public:
    bool on_write(std::uint8_t, std::uint32_t, std::uint32_t, std::uint8_t, std::uint32_t,
                  std::uint32_t) override {
        ++vetoed;
        return true;
    }
    int vetoed = 0;
};

// Installed at any time, without telling the runtime: the inline path sees them.
TEST_F(RamView, ReadHookAndObserverTakeTheCall) {
    g_runtime_read_hook = replace_with_five;
    EXPECT_EQ(runtime_ram_load_u32(0x02000000), 5u);
    EXPECT_EQ(runtime_ram_load_u8(0x03000001), 5u);
    g_runtime_read_hook = nullptr;

    VetoAll veto;
    bus->observer = &veto;
    const std::uint32_t before = runtime_ram_load_u32(0x03000010);
    runtime_ram_store_u32(0x03000010, ~before);
    runtime_ram_store_u8(0x02000003, 0);
    bus->observer = nullptr;
    EXPECT_EQ(veto.vetoed, 2);
    EXPECT_EQ(runtime_ram_load_u32(0x03000010), before);
}

TEST_F(RamView, CyclesAndPrefetchMatchTheTables) {
    bus->write16(0x04000204, 0x4317); // WAITCNT with prefetch on
    ASSERT_EQ(g_runtime_waits.prefetch_enabled, 1u);
    for (std::uint32_t addr : {0x02000000u, 0x03000000u, 0x05000000u, 0x08000000u, 0x0D000000u,
                               0x0E000000u, 0x10000000u})
        for (unsigned width : {1u, 2u, 4u})
            for (unsigned seq : {0u, 1u})
                EXPECT_EQ(runtime_mem_cycles_inline(addr, width, seq),
                          runtime_mem_cycles(addr, width, seq))
                    << std::hex << addr << " " << width << " " << seq;

    // The same sequence of corrections from the same head, through the call
    // and inline: equal corrections and heads at every step.
    const std::uint32_t steps[][3] = {{3, 0x08000100, 0},  {1, 0x08000104, 0}, {9, 0x08000108, 1},
                                      {30, 0x0800010A, 1}, {2, 0x08000300, 0}, {6, 0x03000000, 0}};
    for (std::uint32_t data : {0x02000000u, 0x08000000u}) {
        g_runtime_waits.prefetch_head = 0x08000100;
        std::uint32_t call[6], head[6];
        for (int i = 0; i < 6; ++i) {
            call[i] = runtime_prefetch_adjust(steps[i][0], data, steps[i][1], steps[i][2]);
            head[i] = g_runtime_waits.prefetch_head;
        }
        g_runtime_waits.prefetch_head = 0x08000100;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(runtime_prefetch_adjust_inline(steps[i][0], data, steps[i][1], steps[i][2]),
                      call[i])
                << i;
            EXPECT_EQ(g_runtime_waits.prefetch_head, head[i]) << i;
        }
    }
    // A probe's corrections leave the head alone on both paths.
    g_runtime_speculative = 1;
    g_runtime_waits.prefetch_head = 0x08000100;
    runtime_prefetch_adjust_inline(3, 0x02000000, 0x08000100, 0);
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0x08000100u);
    g_runtime_speculative = 0;
}

} // namespace
