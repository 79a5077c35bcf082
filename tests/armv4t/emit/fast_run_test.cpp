// Fast runs in emitted functions: where a guarded straight line starts and
// ends, and where none may be (overlay form, the BIOS, short lines, writes to
// R15, memory accesses).
#include "armv4t/emit/function.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace armv4t {
namespace {

constexpr std::uint32_t kMovR0 = 0xE3A00001;  // mov r0, #1
constexpr std::uint32_t kAddR1 = 0xE0811000;  // add r1, r1, r0
constexpr std::uint32_t kAddsR2 = 0xE2922001; // adds r2, r2, #1
constexpr std::uint32_t kLdrR0 = 0xE5910000;  // ldr r0, [r1]
constexpr std::uint32_t kLdrPc = 0xE59F0000;  // ldr r0, [pc]: a literal from the cartridge
constexpr std::uint32_t kLdrbPc = 0xE5DF0000; // ldrb r0, [pc]
constexpr std::uint32_t kSwp = 0xE1010092;    // swp r0, r2, [r1]
constexpr std::uint32_t kStmR2 = 0xE8A20003;  // stmia r2!, {r0, r1}
constexpr std::uint32_t kLdmPc = 0xE8BD8000;  // ldmia sp!, {pc}
constexpr std::uint32_t kMovPcLr = 0xE1A0F00E;
constexpr std::uint32_t kRom = 0x08000000;

std::uint32_t arm_b(std::uint32_t pc, std::uint32_t target) {
    return 0xEA000000u | (((target - pc - 8) >> 2) & 0x00FFFFFFu);
}

// bne from pc to target.
std::uint32_t arm_bne(std::uint32_t pc, std::uint32_t target) {
    return 0x1A000000u | (((target - pc - 8) >> 2) & 0x00FFFFFFu);
}

// blt from kRom + 8 to kRom + 0x100, outside the short functions here.
constexpr std::uint32_t kBltOut = 0xBA00003C;

std::string emit(const std::vector<std::uint32_t>& words, std::uint32_t base, bool static_form) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    FoundFunction fn;
    fn.start = base;
    fn.end = base + static_cast<std::uint32_t>(4 * words.size());
    const KnownFunctionMap known;
    EmitOptions options;
    options.static_form = static_form;
    return emit_function(fn, bytes.data(), bytes.size(), base, &known, nullptr, nullptr, options);
}

std::vector<std::uint8_t> le_words(std::initializer_list<std::uint32_t> ws) {
    std::vector<std::uint8_t> b;
    for (std::uint32_t w : ws)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return b;
}

std::vector<std::uint8_t> le_halves(std::initializer_list<std::uint16_t> hs) {
    std::vector<std::uint8_t> b;
    for (std::uint16_t h : hs) {
        b.push_back(static_cast<std::uint8_t>(h));
        b.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    return b;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct Case {
    const char* name;
    std::vector<std::uint32_t> words;
    std::uint32_t base;
    bool static_form;
    std::vector<const char*> runs; // "/* fast run A-B */" ranges expected, in order
};

TEST(FastRun, RunsStartAndEndWhereNothingCanLook) {
    const std::vector<Case> cases = {
        {"a branch inside the function ends its run",
         {kMovR0, kAddR1, kAddsR2, arm_b(kRom + 12, kRom), kAddR1, kAddsR2},
         kRom,
         true,
         {"08000000-0800000C", "08000010-08000014"}},
        {"overlay form has none", {kMovR0, kAddR1, kAddsR2, kMovPcLr}, kRom, false, {}},
        {"none in the BIOS", {kMovR0, kAddR1, kAddsR2, kMovPcLr}, 0x00000100, true, {}},
        {"one instruction is too short", {kMovR0, kSwp, kAddR1, kMovPcLr}, kRom, true, {}},
        {"loads and block stores stay in the run",
         {kMovR0, kAddR1, kLdrR0, kStmR2, kAddsR2, kMovPcLr},
         kRom,
         true,
         {"08000000-08000010"}},
        {"a word literal from the cartridge stays in the run",
         {kMovR0, kAddR1, kLdrPc, kAddR1, kAddsR2, kMovPcLr},
         kRom,
         true,
         {"08000000-08000010"}},
        {"a byte literal from the cartridge ends the run",
         {kMovR0, kAddR1, kLdrbPc, kAddR1, kAddsR2, kMovPcLr},
         kRom,
         true,
         {"08000000-08000004", "0800000C-08000010"}},
        {"a literal at the cartridge port's registers ends the run",
         {kMovR0, kAddR1, kLdrPc, kAddR1, kAddsR2, kMovPcLr},
         kRom + 0xB0,
         true,
         {"080000B0-080000B4", "080000BC-080000C0"}},
        {"a literal from work RAM stays in the run",
         {kMovR0, kAddR1, kLdrPc, kAddR1, kMovPcLr},
         0x03000000,
         true,
         {"03000000-0300000C"}},
        {"a swap ends the run",
         {kMovR0, kAddR1, kSwp, kAddR1, kAddsR2, kMovPcLr},
         kRom,
         true,
         {"08000000-08000004", "0800000C-08000010"}},
        // The fall-through into the next function counts as a run's ender.
        {"a load of R15 ends the run",
         {kMovR0, kAddR1, kLdmPc, kAddR1},
         kRom,
         true,
         {"08000000-08000004", "0800000C-0800000C"}},
        {"a write to R15 is no member",
         {kMovR0, kMovPcLr, kAddR1},
         kRom,
         true,
         {"08000008-08000008"}},
        {"a branch target starts a new run",
         {kMovR0, kAddR1, kAddsR2, kAddR1, arm_b(kRom + 16, kRom + 8)},
         kRom,
         true,
         {"08000000-08000004", "08000008-08000010"}},
        {"a run reaching the end falls through",
         {kMovR0, kAddR1},
         kRom,
         true,
         {"08000000-08000004"}},
        // Taken, a conditional branch leaves; not taken, its run goes on.
        {"a conditional branch out of the function goes on in its run",
         {kMovR0, kAddsR2, kBltOut, kAddR1, kAddsR2, kMovPcLr},
         kRom,
         true,
         {"08000000-08000010"}},
        {"a conditional branch back to an earlier run goes on in its run",
         {kMovR0, kAddR1, kAddR1, kSwp, kAddsR2, arm_bne(kRom + 20, kRom + 4), kAddR1, kMovPcLr},
         kRom,
         true,
         {"08000004-08000008", "08000010-08000018"}},
        {"a branch target after a conditional branch starts a new run",
         {kMovR0, kAddsR2, kBltOut, kAddR1, kAddsR2, arm_bne(kRom + 20, kRom + 12), kMovPcLr},
         kRom,
         true,
         {"08000000-08000008", "0800000C-08000014"}},
        {"a loop's back edge ends its run",
         {kAddR1, kAddsR2, arm_bne(kRom + 8, kRom), kAddR1, kAddsR2, kMovPcLr},
         kRom,
         true,
         {"08000000-08000008", "0800000C-08000010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = emit(c.words, c.base, c.static_form);
        EXPECT_EQ(count(text, "/* fast run "), c.runs.size()) << text;
        // One guard a run at its head, on its bound (the rechecks after members
        // that may go out of line and at a loop's back edge are others).
        EXPECT_EQ(count(text, "if (runtime_fast_run_ok(_fbound)) {"), c.runs.size()) << text;
        std::size_t from = 0;
        for (const char* r : c.runs) {
            const std::size_t at = text.find(std::string("/* fast run ") + r + " */", from);
            ASSERT_NE(at, std::string::npos) << r << "\n" << text;
            from = at + 1;
            // The fast form goes on at the label after its last instruction.
            const std::string end = std::string(r).substr(9);
            const std::uint32_t next = static_cast<std::uint32_t>(std::stoul(end, nullptr, 16)) + 4;
            char label[32];
            std::snprintf(label, sizeof label, "L_%08X:", next);
            EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
        }
        // Every instruction keeps its slow form with its own checks.
        EXPECT_EQ(count(text, "if (runtime_break_traced()) return;"),
                  c.static_form ? c.words.size() : 0u);
    }
}

// An access beyond plain RAM charges the run so far, goes through the bus
// functions and charges its own cycles in full; the run goes on only while
// its guard holds for the members after it, else at the next label.
TEST(FastRun, AccessesBeyondRamGoOutOfLine) {
    constexpr std::uint32_t kIwram = 0x03000000;
    const std::string text = emit({kLdrR0, kAddR1, kStmR2, kMovPcLr}, kIwram, true);
    EXPECT_EQ(count(text, "runtime_ram_fast_at("), 2u) << text;
    EXPECT_EQ(count(text, "_ool = 1u; runtime_fast_run_charge(_fcyc); _fcyc = 0u;"), 2u);
    EXPECT_EQ(count(text, "runtime_tick(_fcyc);"), 2u);
    // Each access at the most plain RAM costs; after the load the rest, once
    // the copies of the wait entries are loaded again.
    EXPECT_NE(text.find("uint32_t _fbound = 2u + _wram_max + 1u + 1u + 2u * _wram_max;"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("if (runtime_fast_run_ok(_fbound)) {"), std::string::npos);
    EXPECT_NE(text.find("if (!runtime_fast_run_ok((_wn32_2 = g_runtime_waits.n32[2], "),
              std::string::npos);
    EXPECT_NE(text.find("_fbound = 2u + _wram_max + 1u + 1u + 2u * _wram_max, 1u + 1u + 2u * "
                        "_wram_max))) goto L_03000004;"),
              std::string::npos);
    EXPECT_NE(text.find("if (!runtime_fast_run_ok(0u)) goto L_0300000C;"), std::string::npos);
    for (const char* label : {"L_03000004:", "L_0300000C:"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
}

// The guard's bound covers a skipped and an executed conditional instruction.
TEST(FastRun, BoundCoversBothOutcomesOfAConditionalMember) {
    const std::uint32_t addne = 0x10811000; // addne r1, r1, r0
    const std::string text = emit({kMovR0, addne, kMovPcLr}, 0x03000000, true);
    EXPECT_NE(text.find("uint32_t _fbound = 1u + (1u) + (1u);"), std::string::npos) << text;
}

} // namespace
} // namespace armv4t

namespace armv4t {
namespace {

// body from kRom, its back edge to kRom and a return appended.
std::vector<std::uint32_t> rom_loop(std::vector<std::uint32_t> words) {
    const std::uint32_t edge = kRom + static_cast<std::uint32_t>(4 * words.size());
    words.push_back(arm_bne(edge, kRom));
    words.push_back(kMovPcLr);
    return words;
}

struct LoopCase {
    const char* name;
    std::vector<std::uint32_t> body; // the loop from kRom, its back edge appended
    bool stepping;
};

// A loop that steps one register by a constant never repeats its head's
// record, so its visit is left out; any doubt keeps the visit.
TEST(FastRun, SteppingLoopsLeaveTheirVisitOut) {
    constexpr std::uint32_t subsR3 = 0xE2533001;    // subs r3, r3, #1
    constexpr std::uint32_t cmpR0 = 0xE3500000;     // cmp r0, #0
    constexpr std::uint32_t ldrR3 = 0xE5913000;     // ldr r3, [r1]
    constexpr std::uint32_t addR3R0 = 0xE0833000;   // add r3, r3, r0
    constexpr std::uint32_t addR3Zero = 0xE2833000; // add r3, r3, #0
    const std::vector<LoopCase> cases = {
        {"count down", {kAddR1, subsR3}, true},
        {"a load beside the step", {kLdrR0, subsR3}, true},
        {"the stepped register also loaded", {ldrR3, subsR3}, false},
        {"stepped by a register", {cmpR0, addR3R0}, false},
        {"stepped by zero", {cmpR0, addR3Zero}, false},
        {"stepped twice", {subsR3, subsR3}, false},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> words = rom_loop(c.body);
        const std::string aot = emit(words, kRom, true);
        const std::string overlay = emit(words, kRom, false);
        const bool visit = aot.find("    runtime_idle_backedge(0x08000000u);") != std::string::npos;
        const bool guarded =
            aot.find("if (g_runtime_slow_forms) runtime_idle_backedge(0x08000000u);") !=
            std::string::npos;
        EXPECT_EQ(guarded, c.stepping) << aot;
        EXPECT_EQ(visit, !c.stepping) << aot;
        EXPECT_NE(overlay.find("runtime_idle_backedge(0x08000000u);"), std::string::npos);
        EXPECT_EQ(overlay.find("g_runtime_slow_forms"), std::string::npos);
    }
}

// A branch to its own address is where programs park: in the ahead-of-time
// form it loops inside the function with the idle visit at its back edge;
// the overlay form keeps leaving the function on every pass.
TEST(FastRun, BranchToItselfIsAnIdleLoopAheadOfTime) {
    struct SelfCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool thumb;
        std::uint32_t self; // the branch's address
    };
    const std::vector<SelfCase> cases = {
        {"ARM b . as the entry", le_words({0xEAFFFFFE}), false, kRom},
        {"ARM b . after a store", le_words({kStmR2, 0xEAFFFFFE}), false, kRom + 4},
        {"ARM bne .", le_words({kMovR0, 0x1AFFFFFE, kMovPcLr}), false, kRom + 4},
        {"Thumb b .", le_halves({0x2001, 0xE7FE}), true, kRom + 2},
        {"Thumb bne .", le_halves({0xD1FE, 0x4770}), true, kRom},
    };
    for (const SelfCase& c : cases) {
        SCOPED_TRACE(c.name);
        FoundFunction fn;
        fn.start = kRom;
        fn.end = kRom + static_cast<std::uint32_t>(c.bytes.size());
        fn.mode = c.thumb ? 1 : 0;
        const KnownFunctionMap known;
        EmitOptions options;
        options.static_form = true;
        const std::string aot = emit_function(fn, c.bytes.data(), c.bytes.size(), kRom, &known,
                                              nullptr, nullptr, options);
        options.static_form = false;
        const std::string overlay = emit_function(fn, c.bytes.data(), c.bytes.size(), kRom, &known,
                                                  nullptr, nullptr, options);
        char visit[64], jump[32];
        std::snprintf(visit, sizeof visit, "runtime_idle_backedge(0x%08Xu);", c.self);
        std::snprintf(jump, sizeof jump, "goto L_%08X;", c.self);
        EXPECT_EQ(count(aot, visit), 1u) << aot;
        EXPECT_EQ(count(aot, jump), 1u) << aot;
        EXPECT_EQ(count(overlay, "runtime_idle_backedge"), 0u) << overlay;
        EXPECT_EQ(count(overlay, jump), 0u) << overlay;
    }
}

} // namespace
} // namespace armv4t

namespace armv4t {
namespace {

struct FlagCase {
    const char* name;
    std::uint32_t first, second;
    bool first_keeps_flags;
};

// A member's flag update is left out only when every flag it may change is
// set again before anything reads it or the run can be left.
TEST(FastRun, FlagUpdatesGoOnlyWhereNothingReadsThem) {
    constexpr std::uint32_t subsR3 = 0xE2533001;    // subs r3, r3, #1
    constexpr std::uint32_t addne = 0x10811000;     // addne r1, r1, r0
    constexpr std::uint32_t adc = 0xE0A11000;       // adc r1, r1, r0
    constexpr std::uint32_t movsR0R1 = 0xE1B00001;  // movs r0, r1 (carry stays)
    constexpr std::uint32_t movsLsl1 = 0xE1B00081;  // movs r0, r1, lsl #1 (overflow stays)
    constexpr std::uint32_t movsLsl13 = 0xE1B03680; // movs r3, r0, lsl #13
    constexpr std::uint32_t movsLsr17 = 0xE1B008A3; // movs r0, r3, lsr #17
    constexpr std::uint32_t eorsR3R0 = 0xE0333000;  // eors r3, r3, r0 (carry stays)
    const std::vector<FlagCase> cases = {
        {"set again by the next", kAddsR2, kAddsR2, false},
        {"set again by a subtraction", kAddsR2, subsR3, false},
        {"a load may leave the run", kAddsR2, kLdrR0, true},
        {"a condition reads them", kAddsR2, addne, true},
        {"a carry-in reads them", kAddsR2, adc, true},
        {"a move leaves carry and overflow", kAddsR2, movsR0R1, true},
        {"a shifted move leaves overflow", kAddsR2, movsLsl1, true},
        {"a logical op without shift leaves the carry", movsLsl13, eorsR3R0, true},
        {"a shift sets the carry again", movsLsl13, movsLsr17, false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = emit({c.first, c.second, kMovPcLr}, kRom, true);
        const std::size_t head = text.find("/* fast run 08000000-08000004 */");
        ASSERT_NE(head, std::string::npos) << text;
        const std::size_t end = text.find("goto L_08000008;", head);
        const std::string run = text.substr(head, end - head);
        // A run's setters write the flags' locals.
        const bool kept = run.find("_fn = _fz = _r_08000000;") != std::string::npos;
        EXPECT_EQ(kept, c.first_keeps_flags) << run;
        // The slow form keeps every flag update.
        const std::string slow = text.substr(end);
        EXPECT_TRUE(slow.find("arm_set_nzcv_add(_rn_08000000") != std::string::npos ||
                    slow.find("arm_set_nzc_logic(_r_08000000") != std::string::npos);
    }
}

// A run reads the wait table once, at its head, into copies; a loop back to
// the head keeps them (loaded once the summary word is clear) unless an idle
// visit (a call that may run the devices) comes first.
TEST(FastRun, WaitEntriesAreCopiedAtTheHead) {
    constexpr std::uint32_t subsR3 = 0xE2533001; // subs r3, r3, #1
    struct CopyCase {
        const char* name;
        std::vector<std::uint32_t> body;
        bool keeps;
    };
    const std::vector<CopyCase> cases = {
        {"a stepping loop with a store", {kStmR2, kAddR1, subsR3}, true},
        {"a loop with its visit", {subsR3, subsR3}, false},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> words = rom_loop(c.body);
        const std::string aot = emit(words, kRom, true);
        const std::size_t from = aot.find("/* fast run 08000000");
        const std::size_t to = aot.find("/* 08000000 ");
        ASSERT_NE(from, std::string::npos) << aot;
        ASSERT_NE(to, std::string::npos) << aot;
        const std::string run = aot.substr(from, to - from);
        EXPECT_EQ(count(run, "uint32_t _wn32_8 = g_runtime_waits.n32[8];"), 1u) << run;
        EXPECT_EQ(count(run, "uint32_t _ws32_8 = g_runtime_waits.s32[8];"), 1u) << run;
        EXPECT_EQ(count(run, "(uint32_t)g_runtime_waits."), 0u) << run;
        // A loop loads its copies behind the summary word; it goes round on
        // them, and out to the head's guard when its own fails.
        EXPECT_EQ(count(run, "if (runtime_fast_run_open()) {"), 1u) << run;
        EXPECT_EQ(count(run, "goto F_08000000;"), c.keeps ? 1u : 0u) << run;
        EXPECT_EQ(count(run, "goto L_08000000;"), 1u) << run;
    }
}

} // namespace
} // namespace armv4t

namespace armv4t {
namespace {

// A run whose branch goes back to its own head goes round inside itself
// (guard at the back edge, flags kept in locals); any other branch leaves it.
// Either way the flags reach the CPSR at every exit.
TEST(FastRun, OnlyABranchToTheRunsHeadLoopsInsideIt) {
    struct LoopCase {
        const char* name;
        std::vector<std::uint32_t> words;
        const char* run;  // its range, as the run's comment names it
        const char* next; // the label after it
        const char* loop; // the jump round inside it; null: none
    };
    const std::vector<LoopCase> cases = {
        {"back to the head",
         {kMovR0, kAddsR2, arm_b(kRom + 8, kRom), kMovPcLr},
         "08000000-08000008",
         "goto L_0800000C;",
         "goto F_08000000;"},
        {"back to before the head",
         {kMovR0, kSwp, kAddR1, kAddsR2, arm_b(kRom + 16, kRom), kMovPcLr},
         "08000008-08000010",
         "goto L_08000014;",
         nullptr},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = emit(c.words, kRom, true);
        const std::size_t head = text.find(std::string("/* fast run ") + c.run + " */");
        ASSERT_NE(head, std::string::npos) << text;
        const std::string run = text.substr(head, text.find(c.next, head) - head);
        EXPECT_EQ(count(run, "goto F_"), c.loop != nullptr ? 1u : 0u) << run;
        if (c.loop != nullptr) {
            EXPECT_EQ(count(run, c.loop), 1u) << run;
        }
        // The run's end and the branch's exit both write the flags back.
        EXPECT_EQ(count(run, "g_cpu.cpsr = arm_rule_local_pack("), 2u) << run;
        // Conditions and setters use the locals, never the CPSR.
        EXPECT_EQ(count(run, "arm_set_nzcv"), 0u) << run;
        EXPECT_EQ(count(run, "cpsr_c()"), 0u) << run;
    }
}

} // namespace
} // namespace armv4t

namespace armv4t {
namespace {

struct EnderCase {
    const char* name;
    std::vector<std::uint8_t> bytes; // from kRom
    bool thumb;
    const char* run;      // the run's range; null: no run at all
    const char* transfer; // what the run's exit does once charged
    const char* then;     // after a call returned: on at the next label; null: no way on
    bool bound_refill;    // the guard's bound holds the target's refill
};

// A run may end in a transfer out of its function. At that exit the flags
// its members changed reach the CPSR and the run is charged before the
// transfer does what its slow form does after its own charge; a call goes on
// at the next instruction's label, after the slow form's empty charge. A
// target known at lowering time puts its refill in the guard's bound; an
// exchange's unknown one leaves the charge to meet the budget as the slow
// form's tick would.
TEST(FastRun, TransfersOutOfTheFunctionEndRuns) {
    constexpr std::uint32_t callee = 0x08000100;
    constexpr std::uint16_t addsT = 0x3201; // adds r2, #1
    constexpr std::uint16_t bxLrT = 0x4770;
    const std::vector<EnderCase> cases = {
        {"ARM call of a known function", le_words({kAddsR2, 0xEB00003D, kAddR1, kMovPcLr}), false,
         "08000000-08000004", "gf_callee();", "goto L_08000008;", true},
        {"ARM branch into another function", le_words({kAddsR2, 0xBA00003D, kMovPcLr}), false,
         "08000000-08000004", "HALVANE_TAIL_CALL(gf_callee);", nullptr, true},
        {"ARM return", le_words({kAddsR2, 0xE12FFF1E}), false, "08000000-08000004",
         "if (runtime_call_should_return(_fr15)) return;", nullptr, false},
        {"ARM conditional return", le_words({kAddsR2, 0x112FFF1E, kMovPcLr}), false,
         "08000000-08000004", "HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(", nullptr, false},
        {"Thumb BL pair", le_halves({addsT, 0xF000, 0xF87D, bxLrT}), true, "08000000-08000004",
         "gf_callee();", "goto L_08000006;", true},
        {"Thumb BL suffix without its prefix", le_halves({addsT, 0xF87D, bxLrT}), true, nullptr,
         nullptr, nullptr, false},
    };
    for (const EnderCase& c : cases) {
        SCOPED_TRACE(c.name);
        FoundFunction fn;
        fn.start = kRom;
        fn.end = kRom + static_cast<std::uint32_t>(c.bytes.size());
        fn.mode = c.thumb ? 1 : 0;
        const KnownFunctionMap known = {
            {std::uint64_t{callee} * 2 + (c.thumb ? 1u : 0u), "gf_callee"}};
        EmitOptions options;
        options.static_form = true;
        const std::string text = emit_function(fn, c.bytes.data(), c.bytes.size(), kRom, &known,
                                               nullptr, nullptr, options);
        if (c.run == nullptr) {
            EXPECT_EQ(count(text, "/* fast run "), 0u) << text;
            continue;
        }
        const std::size_t head = text.find(std::string("/* fast run ") + c.run + " */");
        ASSERT_NE(head, std::string::npos) << text;
        const std::string run = text.substr(head, text.find("/* 08000000 ", head) - head);
        // The ender's member: from its cycle temporary on.
        const std::string ender_pc = std::string(c.run).substr(9);
        const std::size_t ender = run.find("uint32_t _cyc_" + ender_pc + " = ");
        ASSERT_NE(ender, std::string::npos) << run;
        const std::size_t transfer = run.find(c.transfer, ender);
        ASSERT_NE(transfer, std::string::npos) << run;
        const std::size_t charge = run.rfind("runtime_fast_run_charge(_fcyc);", transfer);
        const std::size_t pack = run.rfind("g_cpu.cpsr = arm_rule_local_pack(", transfer);
        ASSERT_NE(charge, std::string::npos) << run;
        EXPECT_GT(charge, ender) << run;
        EXPECT_NE(pack, std::string::npos) << run;
        EXPECT_GT(pack, ender) << run;
        EXPECT_LT(pack, charge) << run;
        // No slow frame inside the run.
        EXPECT_EQ(count(run, "runtime_break()"), 0u) << run;
        if (c.then != nullptr) {
            const std::size_t cancel = run.find("runtime_call_cancel_return(", transfer);
            ASSERT_NE(cancel, std::string::npos) << run;
            const std::size_t on = run.find(c.then, cancel);
            ASSERT_NE(on, std::string::npos) << run;
            EXPECT_NE(run.substr(cancel, on - cancel).find("runtime_tick(_cyc_" + ender_pc + ");"),
                      std::string::npos)
                << run;
        }
        const std::size_t bound = run.find("uint32_t _fbound = ");
        ASSERT_NE(bound, std::string::npos) << run;
        const std::string bound_line = run.substr(bound, run.find('\n', bound) - bound);
        const char* refill = c.thumb ? "_wn16_8 + _ws16_8" : "_wn32_8 + _ws32_8";
        EXPECT_EQ(bound_line.find(refill) != std::string::npos, c.bound_refill) << bound_line;
        EXPECT_EQ(run.find("runtime_tick_due(") != std::string::npos, !c.bound_refill) << run;
    }
}

} // namespace
} // namespace armv4t

namespace armv4t {
namespace {

// A conditional branch inside a run: taken, it writes the flags back and
// charges the run so far before it leaves; not taken, the run goes on. The
// guard's bound holds every member, those after the branch too, and a loop
// round the run keeps its flags in locals past the branch.
TEST(FastRun, AConditionalBranchLeavesInTheMiddleOfItsRun) {
    constexpr std::uint32_t kIwram = 0x03000000;
    struct MidCase {
        const char* name;
        std::vector<std::uint32_t> words; // from kIwram; the branch out at exit_pc
        const char* run;
        const char* bound;
        const char* exit_pc;
        const char* after; // the member after the branch
        bool loop;
        // The recheck after the store, on the members after it (null: none).
        const char* reguard;
    };
    const std::vector<MidCase> cases = {
        {"a straight line",
         {kAddsR2, 0x0A00003D, kAddR1, kMovPcLr}, // beq 0x03000100
         "03000000-03000008",
         "uint32_t _fbound = 1u + (3u) + (1u) + 1u;",
         "03000004",
         "uint32_t _cyc_03000008 = 1u;",
         false,
         nullptr},
        {"a loop round the run (a store: no idle loop)",
         {kStmR2, kAddsR2, 0x0A00003C, kAddR1, arm_bne(kIwram + 16, kIwram), kMovPcLr},
         "03000000-03000010",
         "uint32_t _fbound = 1u + 2u * _wram_max + 1u + (3u) + (1u) + 1u + (3u) + (1u);",
         "03000008",
         "uint32_t _cyc_0300000C = 1u;",
         true,
         ", 1u + (3u) + (1u) + 1u + (3u) + (1u)))) goto L_03000004;"},
    };
    for (const MidCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = emit(c.words, kIwram, true);
        const std::size_t head = text.find(std::string("/* fast run ") + c.run + " */");
        ASSERT_NE(head, std::string::npos) << text;
        const std::string run = text.substr(head, text.find("/* 03000000 ", head) - head);
        EXPECT_NE(run.find(c.bound), std::string::npos) << run;
        if (c.reguard != nullptr) {
            EXPECT_NE(run.find(c.reguard), std::string::npos) << run;
        }
        const std::size_t member = run.find(std::string("uint32_t _cyc_") + c.exit_pc + " = ");
        ASSERT_NE(member, std::string::npos) << run;
        const std::size_t pack = run.find("g_cpu.cpsr = arm_rule_local_pack(", member);
        const std::size_t charge = run.find("runtime_fast_run_charge(_fcyc);", member);
        const std::size_t leave = run.find("HALVANE_TAIL_DISPATCH(0x03000100u);", member);
        ASSERT_NE(leave, std::string::npos) << run;
        EXPECT_LT(pack, charge) << run;
        EXPECT_LT(charge, leave) << run;
        // Not taken: the next member in the same run, before any other exit.
        const std::size_t after = run.find(c.after, leave);
        ASSERT_NE(after, std::string::npos) << run;
        EXPECT_EQ(run.substr(leave, after - leave).find("goto "), std::string::npos) << run;
        EXPECT_EQ(count(run, "goto F_03000000;"), c.loop ? 1u : 0u) << run;
        EXPECT_EQ(count(run, "if (runtime_fast_run_ok(_fbound + _fcyc)) goto F_03000000;"),
                  c.loop ? 1u : 0u)
            << run;
        EXPECT_EQ(count(run, "arm_set_nzcv"), 0u) << run;
    }
}

// The statements of text, one a line but an else with the one before it.
std::vector<std::string> statements_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(' ');
        if (!out.empty() && first != std::string::npos && line.compare(first, 4, "else") == 0)
            out.back().append(1, ' ').append(line, first, std::string::npos);
        else
            out.push_back(line);
        at = end + 1;
    }
    return out;
}

struct LocalsCase {
    const char* name;
    std::vector<std::uint8_t> bytes; // from base
    std::uint32_t base;
    bool thumb;
    std::vector<unsigned> written; // guest registers the run writes
};

// A run holds the registers in locals; whatever leaves it (a goto out, a
// return, a tail call, a dispatch) and whatever it calls out of line (the
// bus functions, a charge that may take an interrupt, an idle visit, a
// callee) must find on g_cpu every register the run wrote. After such a
// call the locals come from g_cpu again: the callee may have changed them.
TEST(FastRun, RegistersReachTheRecordBeforeEveryExitAndCall) {
    constexpr std::uint32_t callee = 0x08000100;
    constexpr std::uint32_t movR3 = 0xE3A03007; // mov r3, #7
    constexpr std::uint32_t ldrR4 = 0xE5914000; // ldr r4, [r1]
    constexpr std::uint32_t strR3 = 0xE5813000; // str r3, [r1]
    constexpr std::uint32_t ldmR5 = 0xE8950060; // ldmia r5, {r5, r6}
    constexpr std::uint16_t movsT = 0x2305;     // movs r3, #5
    constexpr std::uint16_t addsT = 0x3201;     // adds r2, #1
    constexpr std::uint16_t ldrT = 0x680C;      // ldr r4, [r1]
    constexpr std::uint16_t bxLrT = 0x4770;
    const std::vector<LocalsCase> cases = {
        {"an access out of line and the run's end",
         le_words({movR3, ldrR4, kAddR1, strR3, kSwp, kMovPcLr}),
         0x03000000,
         false,
         {1, 3, 4}},
        {"a block load over its base",
         le_words({movR3, ldmR5, kAddsR2, kSwp, kMovPcLr}),
         0x03000000,
         false,
         {2, 3, 5, 6}},
        {"a call of a known function",
         le_words({movR3, kAddsR2, 0xEB00003C, kAddR1, kMovPcLr}),
         kRom,
         false,
         {2, 3, 14}},
        {"a branch into another function",
         le_words({movR3, kAddsR2, 0xBA00003C, kMovPcLr}),
         kRom,
         false,
         {2, 3}},
        {"a return", le_words({movR3, kAddsR2, 0xE12FFF1E}), kRom, false, {2, 3}},
        {"a loop back to its head",
         le_words({movR3, ldrR4, kAddsR2, arm_b(kRom + 12, kRom)}),
         kRom,
         false,
         {2, 3, 4}},
        {"an idle loop's visit",
         le_words({ldrR4, 0xE3540000, 0x0AFFFFFC, kMovPcLr}),
         kRom,
         false,
         {4}},
        {"Thumb BL pair and a load",
         le_halves({movsT, ldrT, addsT, 0xF000, 0xF87B, bxLrT}),
         kRom,
         true,
         {2, 3, 4, 14}},
    };
    for (const LocalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        FoundFunction fn;
        fn.start = c.base;
        fn.end = c.base + static_cast<std::uint32_t>(c.bytes.size());
        fn.mode = c.thumb ? 1 : 0;
        const KnownFunctionMap known = {
            {std::uint64_t{callee} * 2 + (c.thumb ? 1u : 0u), "gf_callee"}};
        EmitOptions options;
        options.static_form = true;
        const std::string text = emit_function(fn, c.bytes.data(), c.bytes.size(), c.base, &known,
                                               nullptr, nullptr, options);
        const std::size_t head = text.find("/* fast run ");
        ASSERT_NE(head, std::string::npos) << text;
        const std::size_t slow = text.find("\n    /* 0", head);
        const std::vector<std::string> run = statements_of(text.substr(head, slow - head));
        // Inside the run the registers are locals.
        for (const unsigned r : c.written)
            EXPECT_NE(text.find("_fr" + std::to_string(r) + " = "), std::string::npos) << r;
        bool exits = false;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const std::string& l = run[i];
            const bool leaves = l.find("goto L_") != std::string::npos ||
                                l.find("return;") != std::string::npos ||
                                l.find("HALVANE_TAIL") != std::string::npos;
            const bool calls = l.find("bus_") != std::string::npos ||
                               l.find("runtime_tick(") != std::string::npos ||
                               l.find("runtime_tick_due(") != std::string::npos ||
                               l.find("runtime_idle_backedge(") != std::string::npos ||
                               l.find("gf_callee()") != std::string::npos ||
                               l.find("runtime_dispatch(") != std::string::npos;
            if (!leaves && !calls)
                continue;
            exits = true;
            // The stores stand together just before the line.
            std::string before;
            for (std::size_t j = i; j-- > 0 && run[j].find("g_cpu.R[") != std::string::npos &&
                                    run[j].find(" = _fr") != std::string::npos;)
                before += run[j] + "\n";
            for (const unsigned r : c.written) {
                const std::string n = std::to_string(r);
                EXPECT_NE(before.find("g_cpu.R[" + n + "] = _fr" + n + ";"), std::string::npos)
                    << "r" << n << " before: " << l << "\n"
                    << text;
            }
            if (calls && l.find("return;") == std::string::npos &&
                l.find("HALVANE_TAIL") == std::string::npos && i + 1 < run.size()) {
                for (const unsigned r : c.written) {
                    const std::string n = std::to_string(r);
                    // A line that sets the register from its call keeps that value.
                    if (l.find("_fr" + n + " = ") != std::string::npos)
                        continue;
                    std::string after;
                    for (std::size_t j = i + 1;
                         j < run.size() && run[j].find(" = g_cpu.R[") != std::string::npos; ++j)
                        after += run[j] + "\n";
                    EXPECT_NE(after.find("_fr" + n + " = g_cpu.R[" + n + "];"), std::string::npos)
                        << "r" << n << " after: " << l << "\n"
                        << text;
                }
            }
        }
        EXPECT_TRUE(exits) << text;
    }
}

// The run's own loop keeps the registers in locals from pass to pass: none
// is loaded from or stored to g_cpu between its label and its back edge.
TEST(FastRun, OwnLoopKeepsRegistersInLocals) {
    const std::string text =
        emit({kMovR0, kAddR1, kAddsR2, arm_b(kRom + 12, kRom), kMovPcLr}, kRom, true);
    const std::size_t label = text.find("F_08000000:");
    ASSERT_NE(label, std::string::npos) << text;
    const std::size_t edge = text.find("goto F_08000000;", label);
    ASSERT_NE(edge, std::string::npos) << text;
    EXPECT_EQ(text.substr(label, edge - label).find("g_cpu.R["), std::string::npos) << text;
    // Loaded once, before the label.
    const std::size_t load = text.find("uint32_t _fr1 = g_cpu.R[1];");
    ASSERT_NE(load, std::string::npos) << text;
    EXPECT_LT(load, label);
}

} // namespace
} // namespace armv4t
