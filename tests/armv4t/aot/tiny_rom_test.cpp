// The tiny image (tiny.s), translated by halvanec and linked in: the rules a
// translated function keeps at entry, at calls and at returns, its tables and
// symbols, a yield thrown through its frames, and a long call loop on a small
// native stack.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_functions.h"
#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/pc_hooks.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/dispatch/dispatch_tables.h"
#include "runtime/symbols/symbols.hpp"

namespace {

constexpr std::uint32_t kThumb = CPSR_T_BIT;
constexpr std::uint32_t kSystem = 0x1F;
// The guest stack grows down from here; the tests put their popped values just below it.
constexpr std::uint32_t kStack = 0x03007F00;
// A return address of the test's own: on the call-return stack, never run.
constexpr std::uint32_t kHostReturn = 0x08000F00;
constexpr std::uint32_t kElsewhere = 0x08000200;

// Ten characters and the terminator fit the 16-byte buffer.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// The runtime takes its hooks as plain function pointers, which cannot carry a fixture, so the
// counters are globals that SetUp clears.
int g_entry_hooks = 0;
std::uint32_t g_last_entry = 0;
int g_mod_hooks = 0;
std::uint32_t g_throw_at = 0;
int g_throw_after = 0;

// The countdown moves only on entries at g_throw_at. With g_throw_after = 3 it goes 2, 1, 0 and
// the third such entry throws; a later one makes it negative and does not throw again. SetUp
// leaves g_throw_at at 0, which no function in these tests has as its entry.
void count_entry(std::uint32_t pc) {
    ++g_entry_hooks;
    g_last_entry = pc;
    if (pc == g_throw_at && --g_throw_after == 0)
        runtime_throw_dispatch_yield();
}

int count_mod_hook(std::uint32_t, std::uint32_t, GbaCpuState*) {
    ++g_mod_hooks;
    return 0; // declines: the guest function runs
}

// What the constructors registered, seen before any test resets the runtime.
bool g_code_symbols_at_start = false;
bool g_data_symbols_at_start = false;
// Google Test runs an environment's SetUp after main has started but before the first test. The
// answers are kept as flags because each fixture's reset would wipe the evidence.
struct SymbolsAtStart : ::testing::Environment {
    void SetUp() override {
        const char* code = runtime_lookup_code_symbol(0x08000450, nullptr);
        const char* data = runtime_lookup_data_symbol(0x02000000, nullptr);
        g_code_symbols_at_start = code != nullptr && std::strcmp(code, "gf_tfunc_08000450") == 0;
        g_data_symbols_at_start = data != nullptr && std::strcmp(data, "ewram_block") == 0;
    }
};
// The variable exists for its initializer, which registers the environment during static
// initialization. Google Test takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_symbols_env =
    ::testing::AddGlobalTestEnvironment(new SymbolsAtStart);

class TinyRom : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the bus, registers and hooks are installed, so that each test
        // begins from the same state and builds on it.
        halvane::runtime_reset_for_tests();
        std::ifstream in(HALVANE_TINY_IMAGE, std::ios::binary);
        rom.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(rom.empty()) << "cannot read " << HALVANE_TINY_IMAGE;
        bus = std::make_unique<gba::GbaBus>();
        // The bus gets a raw pointer into the vector, so rom must not be resized while the bus is
        // in use. The size is set twice because the remap state has a field of its own for it.
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get()); // no picture chip: ticks charge nothing
        // The fixture's code is Thumb, so a direct call to a native function also needs the T bit
        // set beforehand.
        g_cpu.cpsr = kSystem | kThumb;
        g_cpu.R[13] = kStack;
        g_entry_hooks = g_mod_hooks = 0;
        g_last_entry = g_throw_at = 0;
        g_throw_after = 0;
        g_runtime_fn_entry_hook = count_entry;
        // Sits on the entry of the two-POP function, so tests can tell a real entry from a resume.
        // The hook is registered first and then enabled under the same plugin name.
        ASSERT_EQ(gba_mod_register_pc_hook("aot_test", 0x08000450, 1, count_mod_hook), 1);
        ASSERT_EQ(gba_mod_enable_plugin_hooks("aot_test", 1), 1);
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // Full descending, like the guest's PUSH: SP moves first, then the word is stored. The value
    // pushed last is therefore popped first.
    void push(std::uint32_t value) {
        g_cpu.R[13] -= 4;
        bus->write32(g_cpu.R[13], value);
    }

    // Declared before bus so that it is destroyed after it; the bus points into this buffer.
    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
};

TEST_F(TinyRom, ResumedFunctionRunsNoEntryHooks) {
    // The function at 0x08000450 pops R7, pops the return address and then branches to it, so the
    // return address is pushed first and lies above 0x77.
    push(kHostReturn | 1);
    push(0x77);
    g_cpu.R[7] = 0x1234;
    runtime_call_push_return(kHostReturn);
    // At the second POP: the first one (into R7) is skipped.
    g_cpu.R[13] += 4;
    // 0x08000452 has a resume row, so the dispatcher enters the same native function partway in.
    // SP was moved past 0x77 by hand, which makes the remaining POP read the return address.
    runtime_dispatch(0x08000452);
    EXPECT_EQ(g_entry_hooks, 0) << "entry hook ran on a resume";
    EXPECT_EQ(g_mod_hooks, 0) << "guest-PC hook ran on a resume";
    EXPECT_EQ(g_cpu.R[7], 0x1234u) << "the skipped POP ran";
    EXPECT_EQ(g_cpu.R[15], kHostReturn) << "got " << hex(g_cpu.R[15]);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(TinyRom, ResumeValueOutsideTheFunctionStartsAtItsEntry) {
    push(kHostReturn | 1);
    push(0x77);
    // Three ways to miss: an odd address inside the function, the first address past its end, and
    // an instruction of another function. Each must act as if no resume had been asked for.
    for (std::uint32_t bogus : {0x08000451u, 0x08000456u, 0x08000140u}) {
        SCOPED_TRACE(hex(bogus));
        // Each pass pops two words, so SP goes back to 0x03007EF8. The words themselves are still
        // in memory, but the call-return entry was used up and has to be pushed again.
        g_cpu.R[13] = kStack - 8;
        runtime_call_push_return(kHostReturn);
        g_entry_hooks = g_mod_hooks = 0;
        g_runtime_resume_pc = bogus;
        // Called directly, so that the value set above reaches the function without a table lookup
        // choosing one first.
        gf_tfunc_08000450();
        EXPECT_EQ(g_runtime_resume_pc, 0u) << "the function left its resume value set";
        EXPECT_EQ(g_entry_hooks, 1);
        EXPECT_EQ(g_last_entry, 0x08000450u);
        EXPECT_EQ(g_mod_hooks, 1);
        EXPECT_EQ(g_cpu.R[7], 0x77u) << "the first POP did not run";
    }
}

TEST_F(TinyRom, PopBxToAddressOnTheCallStackReturnsNatively) {
    push(kHostReturn | 1);
    push(0x77);
    runtime_call_push_return(kHostReturn);
    // The code at kElsewhere sets R5 to 5, so a zero afterwards shows that the BX ended as a
    // native return.
    g_cpu.R[5] = 0;
    runtime_dispatch(0x08000450);
    EXPECT_EQ(g_cpu.R[15], kHostReturn);
    EXPECT_EQ(g_cpu.R[7], 0x77u);
    EXPECT_EQ(g_cpu.R[5], 0u) << "something was dispatched";
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_entry_hooks, 1);
}

TEST_F(TinyRom, PopBxToAddressNotOnTheCallStackDispatchesWithExchange) {
    // This address differs from the one on the call-return stack, so the BX cannot be taken for a
    // return and has to go through the dispatcher.
    push(kElsewhere | 1);
    push(0x77);
    runtime_call_push_return(kHostReturn);
    g_cpu.R[14] = kHostReturn | 1; // where "elsewhere" goes back to
    runtime_dispatch(0x08000450);
    EXPECT_EQ(g_cpu.R[5], 5u) << "elsewhere did not run";
    EXPECT_EQ(g_last_entry, kElsewhere);
    EXPECT_NE(g_cpu.cpsr & kThumb, 0u) << "BX to an odd address left Thumb";
    EXPECT_EQ(g_cpu.R[15], kHostReturn);
    // The entry pushed above stays through the detour and is removed when the code at kElsewhere
    // returns through R14.
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(TinyRom, CallWhoseCalleeReturnsNativelyGoesOn) {
    // The caller makes a call of its own, so it must return to this value even though its BL
    // overwrites R14.
    g_cpu.R[14] = kHostReturn | 1;
    runtime_call_push_return(kHostReturn);
    g_cpu.R[1] = g_cpu.R[2] = 0;
    runtime_dispatch(0x08000100);
    EXPECT_EQ(g_cpu.R[2], 2u) << "the callee did not run";
    EXPECT_EQ(g_cpu.R[1], 1u) << "the instruction after the call did not run";
    EXPECT_EQ(g_cpu.R[15], kHostReturn) << "got " << hex(g_cpu.R[15]);
    // Two entries came and went: the one pushed here and the one the caller pushed for its callee.
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(TinyRom, CallWhoseCalleeWasUnwoundReturnsAndDropsItsEntry) {
    // The callee stops at its BX (a break PC): R15 is not the return address.
    g_cpu.R[14] = kHostReturn | 1;
    runtime_call_push_return(kHostReturn);
    // The callee begins at 0x08000140, so it runs one instruction and stops at the BX with its
    // call unfinished.
    runtime_set_break_pc(0x08000142);
    g_cpu.R[1] = 0;
    runtime_dispatch(0x08000100);
    EXPECT_EQ(g_cpu.R[15], 0x08000142u) << "got " << hex(g_cpu.R[15]);
    EXPECT_EQ(g_cpu.R[1], 0u) << "the caller went on after an unwound call";
    // Two entries were pushed. The caller drops the one for its unfinished call, and the one left
    // belongs to the test; dropping both would lose the outer return.
    ASSERT_EQ(runtime_call_stack_depth(), 1u) << "the caller kept its own entry";
    EXPECT_EQ(runtime_call_stack_data()[0], kHostReturn);
}

TEST_F(TinyRom, CallWhoseCalleeContinuedElsewhereReturns) {
    g_cpu.R[14] = kHostReturn | 1;
    // R6 and R14 both hold the test's return address, so the diverted path ends there and not
    // after the call. The caller must compare R15 with its own return address and leave when they
    // differ.
    g_cpu.R[6] = kHostReturn | 1;
    runtime_call_push_return(kHostReturn);
    g_cpu.R[1] = 0;
    runtime_dispatch(0x08000180);
    EXPECT_EQ(g_cpu.R[5], 5u) << "the diverted call did not reach elsewhere";
    EXPECT_EQ(g_cpu.R[1], 0u) << "the caller went on after an unwound call";
    EXPECT_EQ(g_cpu.R[15], kHostReturn);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(TinyRom, DispatchYieldCrossesTranslatedFramesToTheHost) {
    g_cpu.R[14] = kHostReturn | 1;
    runtime_call_push_return(kHostReturn);
    g_cpu.R[4] = 100;
    g_throw_at = 0x08000640; // the leaf, on its third call
    // The entry at 0x08000600 also runs the hook but does not match g_throw_at, so only entries of
    // the leaf count down.
    g_throw_after = 3;
    bool caught = false;
    try {
        runtime_dispatch(0x08000600);
    } catch (const halvane::RuntimeDispatchYield&) {
        caught = true;
    }
    EXPECT_TRUE(caught) << "the yield did not reach the C++ caller";
    // Two rounds finished, taking R4 from 100 to 99 to 98. The third threw on entry to the leaf,
    // before its decrement.
    EXPECT_EQ(g_cpu.R[4], 98u) << "the loop ran on after the throw";
}

// Filled in on the small-stack thread and read by the test after the join, so the two never touch
// it at once.
struct LoopRun {
    std::uint32_t rounds = 0;
    std::uint32_t r4 = 0;
    std::uint32_t pc = 0;
};

// Runs as a pthread body. It dispatches again from R15 if the run stops early, at most 16 times,
// so a loop that never gets home ends in a failed check and not a hang.
void* run_bl_loop(void* arg) {
    auto* run = static_cast<LoopRun*>(arg);
    g_cpu.R[14] = kHostReturn | 1;
    g_cpu.R[4] = 1000000;
    runtime_call_push_return(kHostReturn);
    g_cpu.R[15] = 0x08000600;
    // A break (none is expected) leaves R15 at an instruction to resume.
    while (g_cpu.R[15] != kHostReturn && run->rounds < 16) {
        runtime_dispatch(g_cpu.R[15]);
        ++run->rounds;
    }
    run->r4 = g_cpu.R[4];
    run->pc = g_cpu.R[15];
    return nullptr;
}

TEST_F(TinyRom, MillionCallLoopRunsOnAOneMebibyteStack) {
    // The loop then runs without the counting hook, and so without its throw check, on a million
    // leaf entries.
    g_runtime_fn_entry_hook = nullptr;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 1 << 20 bytes is 1 MiB. If each of the million calls left even 16 bytes of native stack
    // behind, the loop would need about 16 MB, so it finishes only if calls give their frames
    // back.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 1u << 20), 0);
    LoopRun run;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run_bl_loop, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.r4, 0u) << "the loop stopped early";
    EXPECT_EQ(run.pc, kHostReturn) << "got " << hex(run.pc);
    // One dispatch ran the whole loop; more would mean that a break had sent it back to the host.
    EXPECT_EQ(run.rounds, 1u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST(TinyRomTables, RowsAreInDispatchOrderWithAResumeRowPerLaterInstruction) {
    ASSERT_GT(g_game_dispatch_count, 0u);
    std::uint32_t entries = 0;
    for (std::uint32_t i = 0; i < g_game_dispatch_count; ++i) {
        const DispatchEntry& r = g_game_dispatch_table[i];
        SCOPED_TRACE("row " + std::to_string(i) + " pc " + hex(r.guest_pc));
        EXPECT_EQ(r.guest_pc & 1u, 0u);
        EXPECT_EQ(r.reserved, 0u);
        // Adds 1 for an entry row and 0 for a resume row; the total is compared with the named
        // symbols below.
        entries += r.resume_point == 0;
        if (i > 0) {
            const DispatchEntry& p = g_game_dispatch_table[i - 1];
            // Lookup relies on this order. Equal keys are allowed because two functions may cover
            // the same instruction and each has a resume row for it.
            const bool ordered =
                p.guest_pc < r.guest_pc ||
                (p.guest_pc == r.guest_pc &&
                 (p.thumb < r.thumb || (p.thumb == r.thumb && p.resume_point <= r.resume_point)));
            EXPECT_TRUE(ordered) << "after " << hex(p.guest_pc) << " thumb " << int{p.thumb};
        }
        // Every resume row names a function whose entry lies below it, in steps
        // of the instruction width.
        if (r.resume_point != 0) {
            bool found = false;
            for (std::uint32_t j = 0; j < g_game_dispatch_count; ++j) {
                const DispatchEntry& e = g_game_dispatch_table[j];
                // The shared native function ties a resume row to its entry row. For 0x08000454
                // the entry is 0x08000450: same mode, and the distance 4 is a multiple of the
                // Thumb width 2.
                if (e.fn == r.fn && e.resume_point == 0) {
                    found = e.guest_pc < r.guest_pc && e.thumb == r.thumb &&
                            (r.guest_pc - e.guest_pc) % (r.thumb ? 2u : 4u) == 0;
                }
            }
            EXPECT_TRUE(found) << "resume row without a matching entry row";
        }
    }
    // gf_tfunc_08000450: its entry and one resume row for each later instruction.
    const DispatchEntry* e =
        runtime_dispatch_lookup(g_game_dispatch_table, g_game_dispatch_count, 0x08000450, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fn, &gf_tfunc_08000450);
    EXPECT_EQ(e->resume_point, 0u);
    for (std::uint32_t pc : {0x08000452u, 0x08000454u}) {
        const DispatchEntry* r =
            runtime_dispatch_lookup(g_game_dispatch_table, g_game_dispatch_count, pc, 1);
        ASSERT_NE(r, nullptr) << hex(pc);
        EXPECT_EQ(r->fn, &gf_tfunc_08000450) << hex(pc);
        EXPECT_EQ(r->resume_point, 1u) << hex(pc);
    }
    // Three Thumb instructions from 0x08000450 end at 0x08000456, so this is the first address
    // outside and must find nothing.
    EXPECT_EQ(runtime_dispatch_lookup(g_game_dispatch_table, g_game_dispatch_count, 0x08000456, 1),
              nullptr);

    // One code symbol per entry row, named as its native function. (A runtime
    // reset for tests clears the tables the constructors registered.)
    register_game_code_symbols();
    std::uint32_t named = 0;
    for (std::uint32_t i = 0; i < g_game_dispatch_count; ++i) {
        const DispatchEntry& r = g_game_dispatch_table[i];
        if (r.resume_point != 0)
            continue;
        // Starts at 1 so that a lookup which left it unwritten would fail the check for 0.
        std::uint32_t offset = 1;
        const char* name = runtime_lookup_code_symbol(r.guest_pc, &offset);
        ASSERT_NE(name, nullptr) << hex(r.guest_pc);
        EXPECT_EQ(offset, 0u) << hex(r.guest_pc);
        named += std::strncmp(name, "gf_", 3) == 0;
    }
    // Equality means that each entry row's name carries the gf_ prefix, not just that a name was
    // found.
    EXPECT_EQ(named, entries);
    std::uint32_t offset = 0;
    // An address inside a function gives that function's name and the distance from its entry,
    // here 0x454 - 0x450 = 4.
    const char* name = runtime_lookup_code_symbol(0x08000454, &offset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "gf_tfunc_08000450");
    EXPECT_EQ(offset, 4u);
    name = runtime_lookup_code_symbol(0x08000102, &offset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "gf_caller");
}

TEST(TinyRomText, TakenBackwardBranchChargesBeforeTheIdleBackEdge) {
    std::ifstream in(HALVANE_TINY_GENERATED);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const std::size_t fn = text.find("void gf_countdown(void) {");
    ASSERT_NE(fn, std::string::npos) << "gf_countdown not in " << HALVANE_TINY_GENERATED;
    // Both searches start at the function's opening line, so the same text in an earlier function
    // cannot match.
    const std::size_t branch = text.find("L_08000502:", fn);
    const std::size_t idle = text.find("runtime_idle_backedge(0x08000500u);", fn);
    ASSERT_NE(branch, std::string::npos);
    ASSERT_NE(idle, std::string::npos) << "the loop is no idle candidate";
    // Searches backward from the back-edge call for the nearest charge. It has to lie after the
    // branch's label; a charge found before the label belongs to earlier instructions, and the
    // branch's own cycles would be missing when the idle check runs.
    const std::size_t tick = text.rfind("runtime_tick(", idle);
    EXPECT_TRUE(tick != std::string::npos && tick > branch)
        << "no charge between the branch and its back-edge call:\n"
        << text.substr(branch, idle - branch + 40);
    EXPECT_LT(idle, text.find("goto L_08000500;", idle));
}

TEST(TinyRomTables, DataSymbolsAreRegistered) {
    EXPECT_TRUE(g_code_symbols_at_start) << "code symbols were not registered before main";
    EXPECT_TRUE(g_data_symbols_at_start) << "data symbols were not registered before main";
    // Fixture tests may have run first and their resets clear the registered symbols, so they are
    // put back before the lookups.
    register_game_data_symbols();
    std::uint32_t offset = 0;
    // The symbol starts at 0x03000100, so 0x0300011F lies 0x1F bytes in.
    const char* name = runtime_lookup_data_symbol(0x0300011F, &offset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "scratch");
    EXPECT_EQ(offset, 0x1Fu);
    name = runtime_lookup_data_symbol(0x0200000F, &offset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "ewram_block");
    // The block starts at 0x02000000 and 0x0200000F is still inside it. One byte further is past
    // its end, and the lookup must not stretch the last name before it.
    EXPECT_EQ(runtime_lookup_data_symbol(0x02000010, &offset), nullptr);
}

} // namespace
