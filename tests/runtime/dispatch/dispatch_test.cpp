// Dispatch by guest PC over synthetic tables of translated-form fixtures.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/guest_thread.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/dispatch/dispatch_cache.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/selfheal/heal.hpp"
#include "runtime/selfheal/self_heal.hpp"

namespace {

// Ten characters and the terminator fit the 16 bytes. The form is the one dispatch prints in its
// own messages, so a failure here can be compared with them directly.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// The fourth field, which the RAM code tests set to a function's length in instructions, stays 0:
// no test in this file attaches a bus or stores over code.
DispatchEntry row(std::uint32_t pc, std::uint8_t thumb, std::uint8_t resume,
                  RuntimeTranslatedFn fn) {
    return DispatchEntry{pc, thumb, resume, 0, fn};
}

// Sorted by PC, then state; at 0x08000460 B's entry row comes before A's resume row.
const std::vector<DispatchEntry> kGame = {
    row(0x03000100, 1, 0, fx_ram),       row(0x08000450, 0, 0, fx_arm_450),
    row(0x08000450, 1, 0, fx_thumb_450), row(0x08000460, 1, 0, fx_entry_b),
    row(0x08000460, 1, 1, fx_body_a),    row(0x08000462, 1, 1, fx_body_a),
    row(0x08002000, 1, 0, fx_chain_a),   row(0x08002002, 1, 1, fx_chain_a),
    row(0x08002100, 1, 0, fx_chain_b),
};
// One row for each state, the second on the last halfword of the BIOS range, which ends at
// 0x00003FFF.
const std::vector<DispatchEntry> kBios = {
    row(0x00000100, 0, 0, fx_bios),
    row(0x00003FFE, 1, 0, fx_bios),
};

// No bus is attached here, so the interpreter bridge cannot run anything. A dispatch in these
// tests has to end in a row, a hook, a healed function or an unwind, or the process dies.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_set_dispatch_tables_for_test(kGame.data(), static_cast<std::uint32_t>(kGame.size()),
                                             kBios.data(),
                                             static_cast<std::uint32_t>(kBios.size()));
        // These counters live in the C fixtures and outlast a test, so they are cleared by hand.
        // The chain counter is set by the tests that use it.
        g_fx_last = g_fx_runs = g_fx_seen_resume = 0;
    }
    // Some tests install tables that are local to their body and already destroyed by now. Nothing
    // dispatches between the end of the body and this call, which drops the pointers to them.
    void TearDown() override {
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    // Touches only the T bit, since dispatch takes the state from it and the other CPSR bits
    // should stay as the test left them.
    static void set_thumb(bool on) {
        g_cpu.cpsr = on ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
    }
};

TEST_F(Dispatch, BitZeroOfTheTargetDoesNotChooseTheState) {
    set_thumb(false);
    // Bit 0 is dropped from the target, and the state comes from T alone. A Thumb row exists at
    // the same PC, so choosing by bit 0 would show as FX_THUMB_450.
    runtime_dispatch(0x08000451);
    EXPECT_EQ(g_fx_last, FX_ARM_450)
        << "0x08000451 with T clear must run the ARM row of 0x08000450";

    // The same target as before, but now bit 0 is moved into T first and the search is for
    // 0x08000450 in Thumb state.
    runtime_dispatch_with_exchange(0x08000451);
    EXPECT_EQ(g_fx_last, FX_THUMB_450) << "with exchange, bit 0 sets T and the Thumb row runs";
    EXPECT_NE(g_cpu.cpsr & CPSR_T_BIT, 0u);

    // T is still set from the call before, so the ARM row can run only if the exchange cleared it.
    runtime_dispatch_with_exchange(0x08000450);
    EXPECT_EQ(g_fx_last, FX_ARM_450) << "bit 0 clear switches back to ARM";
    EXPECT_EQ(g_cpu.cpsr & CPSR_T_BIT, 0u);
}

TEST_F(Dispatch, EntryRowWinsAndResumeRowsTellWhereToStart) {
    set_thumb(true);
    // A stale value is planted so that the zero seen below must have been written by dispatch. The
    // fixture reports whatever it finds in this variable before it clears it.
    g_runtime_resume_pc = 0xDEAD;
    runtime_dispatch(0x08000460);
    EXPECT_EQ(g_fx_last, FX_ENTRY_B)
        << "the function starting at 0x08000460 runs, not A's resume row";
    EXPECT_EQ(g_fx_seen_resume, 0u) << "an entry row starts at the entry";

    // The only row at 0x08000462 is a resume row, so dispatch leaves that PC in
    // g_runtime_resume_pc for the function to read.
    runtime_dispatch(0x08000462);
    EXPECT_EQ(g_fx_last, FX_BODY_A);
    EXPECT_EQ(g_fx_seen_resume, 0x08000462u)
        << "a resume row passes its PC, got " << hex(g_fx_seen_resume);
    EXPECT_EQ(g_runtime_resume_pc, 0u) << "the function cleared it";
}

TEST_F(Dispatch, BiosPcsUseOnlyTheBiosTable) {
    struct Case {
        std::uint32_t pc;
        std::uint32_t thumb;
        bool native;
    };
    // Bit 0 is dropped before the search, so 0x00003FFF finds the row at 0x00003FFE. 0x00004000 is
    // the first PC past the BIOS range and has no game row, and 0x03000100 has a row for Thumb
    // only.
    const Case cases[] = {
        {0x00000100, 0, true}, {0x00000100, 1, false}, {0x00003FFE, 1, true},
        {0x00003FFF, 1, true}, {0x08000450, 0, true},  {0x00004000, 1, false},
        {0x03000100, 1, true}, {0x03000100, 0, false}, {0x08000462, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime_has_native_entry(c.pc, c.thumb), c.native)
            << "pc " << hex(c.pc) << " thumb " << c.thumb;

    // A game row at a BIOS PC, and a BIOS row at a game PC, are never found.
    const std::vector<DispatchEntry> game = {row(0x00000200, 0, 0, fx_game)};
    // The second row sits one step past the BIOS range, where the game table is searched instead,
    // so it must stay unreachable although it matches exactly.
    const std::vector<DispatchEntry> bios = {row(0x00000100, 0, 0, fx_bios),
                                             row(0x00004000, 0, 0, fx_bios)};
    runtime_set_dispatch_tables_for_test(game.data(), 1, bios.data(), 2);
    EXPECT_FALSE(runtime_has_native_entry(0x00000200, 0))
        << "BIOS PCs never look at the game table";
    EXPECT_FALSE(runtime_has_native_entry(0x00004000, 0)) << "0x4000 is the game table's";
    set_thumb(false);
    // The BIOS row is also run here, since the checks above only ask whether a row can be found.
    runtime_dispatch(0x00000100);
    EXPECT_EQ(g_fx_last, FX_BIOS);
}

int g_hook_calls = 0;
std::uint32_t g_hook_pc = 0, g_hook_thumb = 0;
// Starts at a value that is neither 0 nor 1, so a hook that was never called cannot pass for one
// that saw yielding off.
std::uint8_t g_hook_saw_yield = 0xFF;
int g_hook_answer = 0;

// The hook is installed as a plain function pointer and can carry no state, so what it saw and
// what it answers go through the globals above. An answer of 0 declines the PC and 1 claims it.
int ram_hook(std::uint32_t pc, std::uint32_t thumb) {
    ++g_hook_calls;
    g_hook_pc = pc;
    g_hook_thumb = thumb;
    g_hook_saw_yield = g_runtime_yield_allowed;
    return g_hook_answer;
}

TEST_F(Dispatch, RamCodeHookFirstThenTheGameTable) {
    g_runtime_ram_dispatch = ram_hook;
    g_hook_calls = 0;
    // Set to 1 beforehand so that both the drop to 0 inside the hook and the return to 1
    // afterwards can be observed.
    g_runtime_yield_allowed = 1;
    set_thumb(true);

    g_hook_answer = 0;
    // The odd target also checks that the hook is given the PC with bit 0 removed and the state as
    // a separate argument.
    runtime_dispatch(0x03000101);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_hook_pc, 0x03000100u);
    EXPECT_EQ(g_hook_thumb, 1u);
    EXPECT_EQ(g_hook_saw_yield, 0u) << "the hook runs with yielding off";
    EXPECT_EQ(g_runtime_yield_allowed, 1u) << "and the flag comes back";
    EXPECT_EQ(g_fx_last, FX_RAM) << "a declining hook falls to the game table";

    g_hook_answer = 1;
    // Cleared so that a table row run in spite of the claim would show. The first dispatch already
    // found this PC's row, so this also checks that a row found before does not bypass the hook.
    g_fx_last = 0;
    runtime_dispatch(0x03000100);
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(g_fx_last, 0u) << "a claiming hook ran the code itself";

    // The hook would still claim whatever it is asked about, so the fixture running proves that it
    // was not asked.
    runtime_dispatch(0x08000460);
    EXPECT_EQ(g_hook_calls, 2) << "ROM PCs never ask the RAM hook";
    EXPECT_EQ(g_fx_last, FX_ENTRY_B);
}

TEST_F(Dispatch, PcsSharingACacheSlotAreBothFound) {
    // Another Thumb PC whose slot equals 0x08000450's.
    const std::uint32_t a = 0x08000450;
    std::uint32_t b = 0;
    // The search starts one halfword past the first PC, which would match itself, and moves in
    // steps of 2 because Thumb PCs are even. The match is above 0x08000450, so the two-row table
    // below is already in PC order.
    for (std::uint32_t pc = a + 2; pc < 0x08100000; pc += 2)
        if (dispatch_cache_slot(pc, 1) == dispatch_cache_slot(a, 1)) {
            b = pc;
            break;
        }
    ASSERT_NE(b, 0u);
    const std::vector<DispatchEntry> game = {row(a, 1, 0, fx_thumb_450), row(b, 1, 0, fx_other)};
    runtime_set_dispatch_tables_for_test(game.data(), 2, nullptr, 0);
    set_thumb(true);
    // A reference to the one slot both PCs share, so the checks in the loop see each replacement
    // as it happens.
    const DispatchCacheSlot& slot = g_dispatch_cache[dispatch_cache_slot(a, 1)];
    // From the second round on, each dispatch finds the slot held by the other PC. A hit that
    // compared only the slot number would run the wrong function.
    for (int round = 0; round < 3; ++round) {
        runtime_dispatch(a);
        EXPECT_EQ(g_fx_last, FX_THUMB_450) << "round " << round << " pc " << hex(a);
        // The slot holds a pointer to the table's own row, so the address identifies the row.
        EXPECT_EQ(slot.entry, &game[0]);
        runtime_dispatch(b);
        EXPECT_EQ(g_fx_last, FX_OTHER) << "round " << round << " pc " << hex(b);
        EXPECT_EQ(slot.entry, &game[1]) << "the newer PC holds the slot";
    }
}

TEST_F(Dispatch, LookupMissLeavesTheCacheAlone) {
    // The lookup is called directly with a table and its length. It returns a row and runs
    // nothing, so PCs without a row can be tried with no bridge involved.
    const DispatchEntry* t = kGame.data();
    const std::uint32_t n = static_cast<std::uint32_t>(kGame.size());
    ASSERT_EQ(runtime_dispatch_lookup(t, n, 0x08000462, 1), &kGame[5]);
    EXPECT_EQ(runtime_dispatch_lookup(t, n, 0x08000462, 0), nullptr) << "no ARM row at 0x08000462";
    EXPECT_EQ(runtime_dispatch_lookup(t, n, 0x08000464, 1), nullptr);
    // This PC is below the first row and the next one above the last, the two ends where a binary
    // search could step outside the table.
    EXPECT_EQ(runtime_dispatch_lookup(t, n, 0x00000000, 0), nullptr);
    EXPECT_EQ(runtime_dispatch_lookup(t, n, 0xFFFFFFFE, 1), nullptr);
    // This PC has an ARM row at index 1, so only the length of 0 makes the search miss.
    EXPECT_EQ(runtime_dispatch_lookup(t, 0, 0x08000450, 0), nullptr) << "an empty table";
    const DispatchCacheSlot& slot = g_dispatch_cache[dispatch_cache_slot(0x08000462, 1)];
    EXPECT_EQ(slot.entry, &kGame[5]) << "the found row stays cached after the misses";
    // The Thumb row after an ARM row at the same PC.
    EXPECT_EQ(runtime_dispatch_lookup(t, n, 0x08000450, 1), &kGame[2]);
}

TEST_F(Dispatch, AbandonResumeInterceptRedirectsOnce) {
    set_thumb(false);
    g_runtime_abandon_resume_pc = 0x08000450;
    g_runtime_abandon_resume_thumb = 1;
    ::testing::internal::CaptureStderr();
    // The stored request sends this dispatch to the Thumb row at 0x08000450 and sets T. The next
    // one finds 0x08000462 only because T stays set, as there is no ARM row there.
    runtime_dispatch(0x08000462);
    runtime_dispatch(0x08000462);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The whole output is compared, so two dispatches may print the line only once.
    EXPECT_EQ(err, "runtime_dispatch: abandon-resume intercept want=0x08000450 got=0x08000462 "
                   "(thumb=1)\n");
    EXPECT_EQ(g_runtime_abandon_resume_pc, 0u);
    EXPECT_EQ(g_runtime_abandon_resume_thumb, 0u);
    EXPECT_EQ(g_fx_runs, 2u);
    EXPECT_EQ(g_fx_last, FX_BODY_A) << "the second dispatch goes where it was asked";
    EXPECT_NE(g_cpu.cpsr & CPSR_T_BIT, 0u) << "the stored state was set";

    // Redirected to the stored PC: R15 and the Thumb row.
    g_runtime_abandon_resume_pc = 0x08000450;
    g_runtime_abandon_resume_thumb = 1;
    // Zeroed so that the redirect has to write R15 for the check below to pass.
    g_cpu.R[15] = 0;
    ::testing::internal::CaptureStderr();
    runtime_dispatch(0x08000462);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.R[15], 0x08000450u);
    EXPECT_EQ(g_fx_last, FX_THUMB_450);

    // Same PC: only the state changes.
    g_runtime_abandon_resume_pc = 0x08000450;
    g_runtime_abandon_resume_thumb = 0;
    // A marker value that no dispatch here would write, so any store to R15 would show.
    g_cpu.R[15] = 0x1234;
    ::testing::internal::CaptureStderr();
    // With bit 0 dropped the target equals the stored PC. T is set from the dispatch before and
    // the stored state is ARM, so the state still has to change.
    runtime_dispatch(0x08000451);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.R[15], 0x1234u) << "R15 is left alone when the PC already matches";
    EXPECT_EQ(g_fx_last, FX_ARM_450);
    EXPECT_EQ(g_cpu.cpsr & CPSR_T_BIT, 0u);
}

// An ARM row exists at the target, so only the pending unwind keeps it from running. The unwind PC
// goes to R15 unchanged, with its bit 0 still set.
TEST_F(Dispatch, PendingUnwindReturnsAtOnce) {
    g_runtime_unwind_requested = 1;
    g_runtime_unwind_pc = 0x08000123;
    runtime_dispatch(0x08000450);
    EXPECT_EQ(g_fx_runs, 0u);
    EXPECT_EQ(g_cpu.R[15], 0x08000123u);
}

int force_all(std::uint32_t, std::uint32_t) {
    return 1;
}

// The PC has an ARM row, yet the forced answer sends it to the bridge, which cannot run without a
// bus and ends the process. The death test runs the dispatch in a child process, so this one
// carries on.
TEST_F(Dispatch, ForcedPcsGoToTheInterpreter) {
    g_runtime_force_interp = force_all;
    EXPECT_DEATH(runtime_dispatch(0x08000450),
                 "bridge interpret for pc=0x08000450 with no active bus");
}

// One MiB shared by a million dispatches is about one byte for each, so the test can finish only
// if a tail dispatch gives its stack frame back before the next function starts.
TEST_F(Dispatch, MillionChainedDispatchesOnAOneMebibyteStack) {
    set_thumb(true);
    g_chain_left = 1000000;
    halvane::platform::run_on_guest_thread([] { runtime_dispatch(0x08002000); },
                                           std::size_t{1} << 20);
    EXPECT_EQ(g_chain_left, 0u) << "the chain stopped early";
    // The mask accepts any PC of the chain. Three steps make a round and 1000000 is 3 * 333333 +
    // 1, so the last step is the entry of fx_chain_a at 0x08002000.
    EXPECT_EQ(g_cpu.R[15] & 0xFFFFF000u, 0x08002000u);
}

TEST_F(Dispatch, MillionChainedDispatchesStayFlatThroughAHealedLink) {
    // 0x08002100 has no row: the chain reaches it through the registry.
    const std::array<DispatchEntry, 2> chain = {row(0x08002000, 1, 0, fx_chain_a),
                                                row(0x08002002, 1, 1, fx_chain_a)};
    runtime_set_dispatch_tables_for_test(chain.data(), 2, kBios.data(),
                                         static_cast<std::uint32_t>(kBios.size()));
    halvane::self_heal_set_active_for_tests(true, HealBackend::kGcc, "");
    // Describes fx_chain_b as if healing had produced it. It is registered under the key of its PC
    // and state, which is how dispatch finds it once the table has no row.
    LoadedOverlay healed;
    healed.pc = 0x08002100;
    healed.thumb = true;
    healed.end = 0x08002104;
    healed.entry = fx_chain_b;
    self_heal_register_native(heal_key(0x08002100, true), healed);

    set_thumb(true);
    g_chain_left = 1000000;
    halvane::platform::run_on_guest_thread([] { runtime_dispatch(0x08002000); },
                                           std::size_t{1} << 20);
    // Every third step of the chain is fx_chain_b, so a full run makes 333333 calls through the
    // registry. The bound of 300000 below leaves some room under that.
    std::uint64_t calls = 0;
    EXPECT_TRUE(self_heal_lookup(0x08002100, true, &calls));
    // The registry is global, so it is emptied for the tests that follow, but only after the
    // lookup above has read the call count from it.
    halvane::self_heal_reset_for_tests();
    EXPECT_EQ(g_chain_left, 0u) << "the chain stopped early";
    EXPECT_GT(calls, 300000u);
}

} // namespace
