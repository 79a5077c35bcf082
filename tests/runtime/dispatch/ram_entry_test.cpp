// The slots through which translated code enters a RAM function by name
// without dispatch: filled when dispatch enters a live function, and no
// longer answering once anything dispatch would have looked at changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_entry.h"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/state/snapshot.hpp"

namespace {

// Two ARM functions in IWRAM, four instructions each, and a Thumb one.
const std::vector<DispatchEntry> kGame = {
    {0x03000100, 0, 0, 4, fx_ram},
    {0x03000110, 0, 0, 4, fx_game},
    {0x03000200, 1, 0, 4, fx_other},
};
// Gives the first address of kGame another function, so a slot filled from kGame would enter the
// wrong one once these tables are in place.
const std::vector<DispatchEntry> kOtherGame = {
    {0x03000100, 0, 0, 4, fx_other},
};

int declining_hook(std::uint32_t, std::uint32_t) {
    return 0;
}

class RamEntry : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_set_dispatch_tables_for_test(kGame.data(), static_cast<std::uint32_t>(kGame.size()),
                                             nullptr, 0);
        bus = std::make_unique<gba::GbaBus>();
        bus->io.ppu = &ppu;
        runtime_attach_bus(bus.get());
        runtime_attach_ppu(&ppu);
        // The T bit is clear, so dispatch starts in ARM state, which the first two rows of kGame
        // need.
        g_cpu.cpsr = 0x1F;
        g_cpu.R[15] = 0x08000100;
    }
    // Also clears the hook, which one case leaves installed, and detaches the bus and PPU while
    // the fixture still owns them.
    void TearDown() override {
        g_runtime_ram_dispatch = nullptr;
        runtime_attach_ppu(nullptr);
        runtime_attach_bus(nullptr);
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    // What translated code would ask, with the word as the runtime keeps it.
    static bool direct(std::uint32_t pc, std::uint32_t thumb = 0) {
        runtime_fast_gate_refresh();
        (void)runtime_break_gated();
        runtime_tick_gated(1);
        return runtime_ram_entry_ok(pc, thumb) != 0;
    }

public:
    // Public because the case lambdas reach these through a RamEntry reference, which protected
    // access from a derived test would not allow. The bus is declared last and so destroyed first,
    // while the PPU it points to still exists.
    gba::GbaPpu ppu;
    std::unique_ptr<gba::GbaBus> bus;
};

TEST_F(RamEntry, OnlyAFunctionDispatchEnteredLiveIsEnteredByName) {
    ASSERT_FALSE(direct(0x03000100)) << "never entered";
    runtime_dispatch(0x03000100);
    EXPECT_TRUE(direct(0x03000100));
    EXPECT_FALSE(direct(0x03000110)) << "its neighbour was not entered";
    EXPECT_FALSE(direct(0x03000100, 1)) << "in the other state dispatch finds another row";
    // runtime_dispatch takes only an address, so the T bit must be set first for the Thumb row to
    // be the one found.
    g_cpu.cpsr |= CPSR_T_BIT;
    runtime_dispatch(0x03000200);
    EXPECT_TRUE(direct(0x03000200, 1));
}

TEST_F(RamEntry, AnythingDispatchWouldLookAtEndsIt) {
    struct Case {
        const char* what;
        std::function<void(RamEntry&)> change;
        bool settle = true; // the runtime's own checks run before the question
    };
    const Case cases[] = {
        {"its code rewritten and looked at",
         [](RamEntry&) {
             // Four 4-byte instructions from 0x03000100 end just before 0x03000110, so this store
             // lands on the second of them.
             bus_write_u32(0x03000104, 0xE3A00002u);
             runtime_break_gated();
         }},
        {"a store over its code not looked at yet: the word stays set",
         [](RamEntry&) { bus_write_u32(0x03000104, 0xE3A00002u); }, false},
        {"a state loaded", [](RamEntry&) { ++g_runtime_state_epoch; }},
        {"another bus",
         [](RamEntry& t) {
             // The new bus is attached before the old one is destroyed, so the runtime is never
             // left with a dead pointer. After the swap the fixture owns the attached bus, and
             // reset frees the old one.
             auto other = std::make_unique<gba::GbaBus>();
             other->io.ppu = &t.ppu;
             runtime_attach_bus(other.get());
             t.bus.swap(other);
             other.reset();
         }},
        {"a RAM-code hook", [](RamEntry&) { g_runtime_ram_dispatch = declining_hook; }},
        {"other tables",
         [](RamEntry&) {
             runtime_set_dispatch_tables_for_test(
                 kOtherGame.data(), static_cast<std::uint32_t>(kOtherGame.size()), nullptr, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        bus->write32(0x03000104, 0xE3A00001u);
        runtime_dispatch(0x03000100);
        ASSERT_TRUE(direct(0x03000100));
        c.change(*this);
        // The unsettled case must skip direct(), whose call to runtime_break_gated would look at
        // the store before the question is put.
        EXPECT_FALSE(c.settle ? direct(0x03000100) : runtime_ram_entry_ok(0x03000100, 0) != 0);
    }
}

} // namespace
