// Dispatch of RAM code the guest rewrote after it ran, and the callbacks a
// multiplayer context gives dispatch: its claim, the RAM filter and notice,
// and the errors where it needs native coverage.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/irq/context.hpp"

namespace {

// Two ARM functions in IWRAM, four instructions each, side by side in one
// page, and one in EWRAM two pages long.
const std::vector<DispatchEntry> kGame = {
    {0x02000100, 0, 0, 32, fx_other}, {0x02000170, 0, 1, 0, fx_other},
    {0x03000100, 0, 0, 4, fx_ram},    {0x03000108, 0, 1, 0, fx_ram},
    {0x03000110, 0, 0, 4, fx_game},   {0x08000450, 0, 0, 0, fx_arm_450},
};

// A bus is attached here, because dispatch compares RAM code with the bytes on the bus and marks
// the pages it has run from.
class RamCode : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_set_dispatch_tables_for_test(kGame.data(), static_cast<std::uint32_t>(kGame.size()),
                                             nullptr, 0);
        // A new bus for each test, so that page marks and memory contents from one test do not
        // reach the next.
        bus = std::make_unique<gba::GbaBus>();
        runtime_attach_bus(bus.get());
        // T is clear in this value, so dispatch looks for ARM rows, the only kind in this table.
        g_cpu.cpsr = 0x1F;
        g_fx_last = g_fx_runs = 0;
    }
    void TearDown() override {
        // Detached while the bus still exists, since the fixture frees it after this function and
        // the runtime holds a plain pointer.
        runtime_attach_bus(nullptr);
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    // Runs no guest code, yet the question counts as an entry: it marks the function's pages and
    // looks at the stores made since the last one.
    static bool entered(std::uint32_t pc) { return runtime_has_native_entry(pc, 0); }

    std::unique_ptr<gba::GbaBus> bus;
};

TEST_F(RamCode, CodeRewrittenAfterItRanIsNeverEnteredAgain) {
    bus->write32(0x03000104, 0xE3A00001u); // before it ever ran: the copy it runs with
    runtime_dispatch(0x03000100);
    EXPECT_EQ(g_fx_last, FX_RAM);
    EXPECT_TRUE(entered(0x03000110)) << "first entry of the neighbour";

    // The store lands on a watched page but leaves the bytes equal, so the code must still be
    // accepted. Staleness is decided by contents, not by the fact of a store.
    bus->write32(0x03000104, 0xE3A00001u); // the same word again
    // The neighbour covers 0x03000110 to 0x0300011F, so this word is the first one past it, inside
    // the same 64-byte page.
    bus->write32(0x03000120, 0x12345678u); // data beside the code, same page
    EXPECT_TRUE(entered(0x03000100));
    EXPECT_TRUE(entered(0x03000108)) << "a resume row of the function";

    // The byte lies within 0x03000100 to 0x0300010F, the four instructions of the first function.
    // Its entry row and its resume row are both refused from then on.
    bus->write8(0x0300010B, 0xE2); // its last instruction
    EXPECT_FALSE(entered(0x03000100));
    EXPECT_FALSE(entered(0x03000108));
    EXPECT_TRUE(entered(0x03000110)) << "the function beside it is untouched";
    // RAM was zero here when the function first ran, so this restores its bytes exactly. The
    // function stays refused, so matching contents do not bring it back.
    bus->write32(0x03000108, 0); // its bytes as they were
    EXPECT_FALSE(entered(0x03000100)) << "stale for good";
    EXPECT_TRUE(entered(0x08000450)) << "the cartridge's code is not watched";
}

TEST_F(RamCode, ItsPagesAreWatchedOnlyOnceItRan) {
    EXPECT_FALSE(bus->code_page_marked(gba::GbaBus::code_page_of(0x02000100)));
    // The resume row has length 0 itself, so the marked range comes from the function it belongs
    // to: 32 ARM instructions are 128 bytes, 0x02000100 to 0x0200017F, which is two pages of 64
    // bytes and ends just before 0x02000180.
    EXPECT_TRUE(entered(0x02000170)); // a resume row is an entry too
    EXPECT_TRUE(bus->code_page_marked(gba::GbaBus::code_page_of(0x02000100)));
    EXPECT_TRUE(bus->code_page_marked(gba::GbaBus::code_page_of(0x0200017C)));
    EXPECT_FALSE(bus->code_page_marked(gba::GbaBus::code_page_of(0x02000180)));
    EXPECT_FALSE(bus->code_page_marked(gba::GbaBus::code_page_of(0x03000100)));
    // EWRAM repeats every 0x40000 bytes, so this address is 0x02000170, inside the function. A
    // store through a mirror has to be noticed like one at the usual address.
    bus->write16(0x02040170, 0xBEEF); // a mirror of its second page
    EXPECT_EQ(bus->code_written, 1u);
    EXPECT_FALSE(entered(0x02000100));
    // The question on the line before consumed the note of the store, so the next entry has
    // nothing to compare until another store hits a marked page.
    EXPECT_EQ(bus->code_written, 0u) << "the store was looked at";
}

// What the callbacks saw.
struct Seen {
    // The counts are filled in by the callbacks and the answers are set by the tests. By default
    // no PC is claimed and the gate lets RAM PCs through to the hook.
    int claims = 0, gates = 0, notices = 0, hooks = 0;
    int claim_answer = 0, gate_answer = 1;
};
// The callbacks are lambdas without captures, so they need a global to count in.
Seen g_seen;

class MultiplayerDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_set_dispatch_tables_for_test(kGame.data(), static_cast<std::uint32_t>(kGame.size()),
                                             nullptr, 0);
        g_seen = Seen{};
        g_fx_last = 0;
        g_cpu.cpsr = 0x1F;
        context.dispatch_claim = [](std::uint32_t, std::uint32_t) {
            ++g_seen.claims;
            return g_seen.claim_answer;
        };
        context.ram_code_gate = [](std::uint32_t, std::uint32_t) {
            ++g_seen.gates;
            return g_seen.gate_answer;
        };
        context.ram_code_notify = [](std::uint32_t, RuntimeExecutionContext*) { ++g_seen.notices; };
        // Always declines, so a RAM PC goes on to the table and the fixture that runs shows it.
        g_runtime_ram_dispatch = [](std::uint32_t, std::uint32_t) {
            ++g_seen.hooks;
            return 0;
        };
        runtime_set_multiplayer_context(&context);
    }
    void TearDown() override {
        // The context is a member of the fixture, so the runtime has to let go of it before it is
        // destroyed.
        runtime_set_multiplayer_context(nullptr);
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    RuntimeExecutionContext context;
};

TEST_F(MultiplayerDispatch, AClaimedPcRunsNothing) {
    g_seen.claim_answer = 1;
    runtime_dispatch(0x08000450);
    EXPECT_EQ(g_seen.claims, 1);
    EXPECT_EQ(g_fx_last, 0u);
    // The same PC runs once it is no longer claimed, so the claim is asked at each dispatch and
    // the row was there all along.
    g_seen.claim_answer = 0;
    runtime_dispatch(0x08000450);
    EXPECT_EQ(g_fx_last, FX_ARM_450);
}

TEST_F(MultiplayerDispatch, TheRamFilterDecidesWhetherTheHookIsAskedAndTheNoticeHearsOfIt) {
    runtime_dispatch(0x03000100);
    EXPECT_EQ(g_seen.gates, 1);
    EXPECT_EQ(g_seen.notices, 1);
    EXPECT_EQ(g_seen.hooks, 1);
    EXPECT_EQ(g_fx_last, FX_RAM) << "a declining hook falls to the table";

    // A gate answer of 0 only skips the notice and the hook. The table is still searched, so the
    // function runs natively.
    g_seen.gate_answer = 0;
    runtime_dispatch(0x03000110);
    EXPECT_EQ(g_seen.gates, 2);
    EXPECT_EQ(g_seen.notices, 1) << "a filtered PC is not noticed";
    EXPECT_EQ(g_seen.hooks, 1) << "nor handed to the hook";
    EXPECT_EQ(g_fx_last, FX_GAME);

    runtime_dispatch(0x08000450);
    EXPECT_EQ(g_seen.gates, 2) << "only RAM PCs are filtered";
}

TEST_F(MultiplayerDispatch, WithoutNativeCoverageItIsALogicError) {
    try {
        // There is no row at 0x08000460 in this table. Without a multiplayer context such a miss
        // would go to the interpreter bridge, but here it throws, and the message gives the PC
        // with bit 0 removed.
        runtime_dispatch(0x08000461);
        ADD_FAILURE() << "a missing entry ran";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "multiplayer native dispatch entry is missing: 08000460 (ARM)");
    }
    g_cpu.cpsr |= CPSR_T_BIT;
    try {
        runtime_dispatch(0x09ABCDE0);
        ADD_FAILURE() << "a missing entry ran";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "multiplayer native dispatch entry is missing: 09abcde0 (Thumb)");
    }
    // T is still set and 0x08000450 has only an ARM row, so the table would miss as well. The
    // different message shows that the forced answer is looked at before the table.
    g_runtime_force_interp = [](std::uint32_t, std::uint32_t) { return 1; };
    try {
        runtime_dispatch(0x08000450);
        ADD_FAILURE() << "the interpreter ran";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "multiplayer requires native dispatch coverage");
    }
}

} // namespace
