// The guest-PC hook table: registration rules, enabling by plugin id, and the
// entry test with claiming and declining hooks.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/pc_hooks.h"

namespace {

// Stub hooks append to this log, so a test can tell which of them ran, in what order and with what
// arguments. A hook has to be registered and then enabled by its id before gba_mod_function_entry
// calls it. The hook table, the hit counter and g_cpu outlive a test, so the fixture resets the
// runtime before and after each one and empties the log before.
std::vector<std::string> g_calls;

// Acts as a replaced function that returns at once: the guest pc becomes the link register, and
// the 1 claims the entry. Both arguments are logged in decimal, so the tests can check what the
// table passed in.
int claim(std::uint32_t pc, std::uint32_t thumb, GbaCpuState* cpu) {
    g_calls.push_back("claim " + std::to_string(pc) + " " + std::to_string(thumb));
    cpu->R[15] = cpu->R[14];
    return 1;
}

// Changes a register, the flags and a banked SPSR before returning 0, so a restore that covers
// only part of the record shows up. The XOR flips the top four bits whatever they were: 0x6000001F
// becomes 0x9000001F.
int decline_after_scribbling(std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
    g_calls.push_back("decline");
    cpu->R[0] = 0xDEAD;
    cpu->cpsr ^= 0xF0000000;
    cpu->spsr_bank[2] = 0x1234;
    return 0;
}

// Serves as a second callback address for the duplicate test, which registers it but never enters
// it.
int other(std::uint32_t, std::uint32_t, GbaCpuState*) {
    g_calls.push_back("other");
    return 0;
}

class PcHooks : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        g_calls.clear();
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

TEST_F(PcHooks, RegistrationRejections) {
    struct Row {
        const char* what;
        const char* id;
        std::uint32_t pc, thumb;
        GbaModHookFn fn;
        int expected;
    };
    // The address rows turn on alignment: ARM needs a multiple of 4 and Thumb a multiple of 2, so
    // 0x08000002 is refused for one and taken for the other.
    const Row rows[] = {
        {"null id", nullptr, 0x08000100, 1, claim, 0},
        {"empty id", "", 0x08000100, 1, claim, 0},
        {"null callback", "p", 0x08000100, 1, nullptr, 0},
        {"thumb 2", "p", 0x08000100, 2, claim, 0},
        {"odd Thumb pc", "p", 0x08000101, 1, claim, 0},
        {"ARM pc 0x08000002", "p", 0x08000002, 0, claim, 0},
        {"Thumb pc 0x08000002", "p", 0x08000002, 1, claim, 1},
        {"ARM pc 0x08000004", "p", 0x08000004, 0, claim, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(gba_mod_register_pc_hook(r.id, r.pc, r.thumb, r.fn), r.expected) << r.what;
    // The two accepted rows alone took slots; a rejected call leaves the table as it was.
    EXPECT_EQ(g_mod_hooks.registered, 2);
}

TEST_F(PcHooks, DuplicatesShareASlotAndTheTableHoldsThirtyTwo) {
    // An equal id text at another address counts as the same id.
    std::string copy = "plugin";
    EXPECT_EQ(gba_mod_register_pc_hook("plugin", 0x08000100, 1, claim), 1);
    EXPECT_EQ(gba_mod_register_pc_hook(copy.c_str(), 0x08000100, 1, claim), 1);
    EXPECT_EQ(g_mod_hooks.registered, 1) << "the duplicate took a slot";
    // Id, pc, state and callback together make a registration distinct; changing just one of them
    // takes a new slot.
    EXPECT_EQ(gba_mod_register_pc_hook("plugin", 0x08000100, 1, other), 1) << "other callback";
    EXPECT_EQ(gba_mod_register_pc_hook("plugin", 0x08000100, 0, claim), 1) << "ARM state";
    // Three slots are in use by now, so i from 3 to 31 adds the other 29. Their addresses run from
    // 0x0800100C to 0x0800107C and repeat none of the earlier ones.
    for (std::uint32_t i = 3; i < 32; ++i)
        ASSERT_EQ(gba_mod_register_pc_hook("plugin", 0x08001000 + 4 * i, 1, claim), 1) << i;
    EXPECT_EQ(g_mod_hooks.registered, 32);
    EXPECT_EQ(gba_mod_register_pc_hook("plugin", 0x08002000, 1, claim), 0) << "33rd";
    EXPECT_EQ(gba_mod_register_pc_hook("plugin", 0x08000100, 1, claim), 1)
        << "a duplicate still answers 1 on a full table";
    EXPECT_EQ(g_mod_hooks.registered, 32);
}

TEST_F(PcHooks, EnableCountsEachSlotOnce) {
    gba_mod_register_pc_hook("a", 0x08000100, 1, claim);
    gba_mod_register_pc_hook("a", 0x08000200, 1, claim);
    gba_mod_register_pc_hook("b", 0x08000300, 1, claim);
    // The result says whether the id matched, not how many slots did: "a" has two and still
    // answers 1.
    EXPECT_EQ(gba_mod_enable_plugin_hooks("a", 1), 1);
    EXPECT_EQ(gba_mod_enable_plugin_hooks("a", 1), 1);
    EXPECT_EQ(g_mod_hooks.enabled_count.load(), 2) << "enabling twice";
    EXPECT_EQ(gba_mod_plugin_hooks_enabled("a"), 1);
    EXPECT_EQ(gba_mod_plugin_hooks_enabled("b"), 0);
    // Any nonzero value enables, and it adds one to the count, not five.
    EXPECT_EQ(gba_mod_enable_plugin_hooks("b", 5), 1);
    EXPECT_EQ(g_mod_hooks.enabled_count.load(), 3);
    EXPECT_EQ(gba_mod_enable_plugin_hooks("a", 0), 1);
    EXPECT_EQ(gba_mod_enable_plugin_hooks("a", 0), 1);
    EXPECT_EQ(g_mod_hooks.enabled_count.load(), 1) << "disabling twice";
    EXPECT_EQ(gba_mod_enable_plugin_hooks("c", 1), 0) << "unknown id";
    EXPECT_EQ(gba_mod_enable_plugin_hooks(nullptr, 1), 0) << "null id";
    gba_mod_disable_all_pc_hooks();
    EXPECT_EQ(g_mod_hooks.enabled_count.load(), 0);
    EXPECT_EQ(gba_mod_plugin_hooks_enabled("b"), 0);
}

// Stands outside the fixture, so it resets the runtime itself.
TEST(PcHooksEmpty, EnableOnAnEmptyTableMatchesNothing) {
    halvane::runtime_reset_for_tests();
    EXPECT_EQ(gba_mod_enable_plugin_hooks("a", 1), 0);
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 0u);
}

TEST_F(PcHooks, ClaimingHookSkipsTheFunction) {
    gba_mod_register_pc_hook("a", 0x08000100, 1, claim);
    gba_mod_enable_plugin_hooks("a", 1);
    g_cpu.R[14] = 0x08000555;
    // The entry is normalised before the lookup: 0x08000101 loses bit 0 and 7 becomes 1, which
    // matches the hook at 0x08000100.
    EXPECT_EQ(gba_mod_function_entry(0x08000101, 7, &g_cpu), 1u) << "pc bit 0 and thumb != 0";
    ASSERT_EQ(g_calls.size(), 1u);
    // 134217984 is 0x08000100 in decimal.
    EXPECT_EQ(g_calls[0], "claim 134217984 1") << "called with pc & ~1 and thumb 1";
    EXPECT_EQ(g_cpu.R[15], 0x08000555u) << "the claiming hook's writes stay";
    EXPECT_EQ(gba_mod_pc_hook_hits(), 1u);

    EXPECT_EQ(gba_mod_function_entry(0x08000100, 0, &g_cpu), 0u) << "ARM state: no hook";
    EXPECT_EQ(gba_mod_function_entry(0x08000102, 1, &g_cpu), 0u) << "other pc";
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, nullptr), 0u) << "null cpu";
    EXPECT_EQ(g_calls.size(), 1u);
    // Entries that reach no hook leave the hit counter alone.
    EXPECT_EQ(gba_mod_pc_hook_hits(), 1u);
}

TEST_F(PcHooks, DecliningHookIsUndoneAndTheNextRuns) {
    gba_mod_register_pc_hook("a", 0x08000100, 1, decline_after_scribbling);
    // Same pc and state under another id, so both hooks are candidates for one entry.
    gba_mod_register_pc_hook("b", 0x08000100, 1, claim);
    gba_mod_enable_plugin_hooks("a", 1);
    gba_mod_enable_plugin_hooks("b", 1);
    // Values the first hook will overwrite, chosen to differ from what it writes.
    g_cpu.R[0] = 7;
    g_cpu.cpsr = 0x6000001F;
    g_cpu.R[14] = 0x08000999;
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 1u);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], "decline");
    EXPECT_EQ(g_calls[1], "claim 134217984 1");
    EXPECT_EQ(g_cpu.R[0], 7u) << "R0 as before the declining hook";
    EXPECT_EQ(g_cpu.cpsr, 0x6000001Fu);
    // Not set above: the zero comes from the fixture's reset.
    EXPECT_EQ(g_cpu.spsr_bank[2], 0u);
    // The second hook's write survives, so the restore undoes the declining hook and not the one
    // that claims.
    EXPECT_EQ(g_cpu.R[15], 0x08000999u);
}

TEST_F(PcHooks, DisabledHooksAreNeverCalled) {
    gba_mod_register_pc_hook("a", 0x08000100, 1, claim);
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 0u) << "registered disabled";
    gba_mod_enable_plugin_hooks("a", 1);
    // Clears the enabling while the hook stays registered, so this entry must miss for the same
    // reason as the first.
    gba_mod_disable_all_pc_hooks();
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 0u);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(gba_mod_pc_hook_hits(), 0u);
}

} // namespace
