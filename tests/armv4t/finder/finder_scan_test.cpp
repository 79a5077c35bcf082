// The function scan over small cross-assembled functions (finder_fixture.s),
// one table row per case: what was scanned, and the targets, end, entry
// bounds, diagnostics, jump tables and queued seeds that result.
#include "armv4t/finder/function_finder.hpp"
#include "finder_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace armv4t;
using armv4t::test::FinderFixture;

namespace {

// Drives FunctionFinder over labelled fixture code and small generated images, then compares the
// state it leaves behind. A table row is written with label names: check_row resolves them to
// addresses, scans them in order on a fresh finder and renders expected and found state to text,
// so a mismatch reads as labels instead of numbers. The text helpers serve both sides, so a change
// of format cannot make one side differ. The later tests set up a finder themselves, for rescans
// of a key, switched-off features, scan limits and names.
std::vector<std::string> split(const char* text, char sep = ' ') {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep)) {
        // For an item of blanks alone find_first_not_of gives npos, so the first erase empties it;
        // find_last_not_of then gives npos too, npos + 1 wraps to 0, and the second erase removes
        // nothing. The empty item is dropped, so a trailing separator adds none.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// One line per item, so that a difference shows where it is.
std::string lines(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items)
        out += "\n  " + s;
    return out.empty() ? " (none)" : out;
}

std::string seed_text(const FinderFixture& fx, const FinderSeed& s) {
    return std::string(s.mode == 1 ? "T:" : "A:") + fx.describe(s.pc) +
           " flags=" + std::to_string(s.flags) + " load=" + hex(s.load_address) + " name=" + s.name;
}

std::string table_text(const FinderFixture& fx, const FinderJumpTable& t) {
    return "base=" + fx.describe(t.base) + " size=" + std::to_string(t.entry_size) +
           " count=" + std::to_string(t.count) + " site=" + fx.describe(t.site) +
           " exchange=" + std::to_string(t.exchange) + " bounded=" + std::to_string(t.bounded) +
           " mode=" + std::to_string(t.mode);
}

std::string bound_text(const FinderFixture& fx, std::uint32_t at, const RegisterBound& b) {
    return fx.describe(at) + " r" + std::to_string(b.reg) + "<=" + std::to_string(b.bound);
}

// One case. Code positions are given as fixture labels, so moving code in the fixture does not
// change the table. An empty string expects nothing of that kind, and targets, end and
// has_indirect are not read when recorded is false.
struct ScanRow {
    const char* what;
    const char* scans; // labels, scanned in this order
    std::uint8_t mode;
    // Passed to scan_function, and expected again as the flags of the plain entries in pending.
    std::uint8_t probe;
    const char* region; // "start_label end_label", registered as "data"
    // The last scan's record.
    bool recorded;
    // Compared in the order the scan recorded them, so the labels must stand in that order.
    const char* targets;
    const char* end;
    std::uint8_t has_indirect;
    // The finder after all scans.
    const char* entry_bounds; // "label reg bound; ..."
    // A label given twice expects two diagnostics, as in the thumb_swi row with a region.
    const char* diagnostics;  // addresses of "branch" diagnostics of the first scan
    // Tables handed to recovery, "table_label bound site_label exchange outcome; ...",
    // the outcome being "emit=<count>", "reject" or "overlap".
    const char* recovery;
    // "T:label ..." with the probe flag; "A:label*N@table" for N entries of an
    // emitted table, named autojt_<table>_<i>, flags 0.
    const char* pending;
    const char* literals; // "T:label ..." with flags 1
};

// The branch decides the count. After CMP #5, BHI falls through for 0 to 5, six entries; BCS
// leaves for 5 and above, so 0 to 4 remain, five entries. After CMP #0, BCS is taken for every
// unsigned value, no limit can be derived, and the table is emitted as unbounded with eight
// entries. entry_bounds holds the largest index while recovery holds a count, so the stored bound
// 7 of cmp_bls_in becomes 8 entries. The row that scans cmp_bls_in alone shows that the bound
// comes from the earlier scan.
const ScanRow kRows[] = {
    {"CMP #5 then BHI: in range up to 5 on the fall-through", "cmp_bhi", 0, 0, "", true,
     "cmp_bhi_out", "cmp_bhi_out", 1, "", "", "arm_table 6 cmp_bhi_site 1 emit=6",
     "A:arm_leaf*6@arm_table", ""},
    {"CMP #5 then BCS: in range up to 4", "cmp_bcs", 0, 0, "", true, "cmp_bcs_out", "cmp_bcs_out",
     1, "", "", "arm_table 5 cmp_bcs_site 1 emit=5", "A:arm_leaf*5@arm_table", ""},
    {"CMP #0 then BCS: no bound", "cmp0_bcs", 0, 0, "", true, "cmp0_bcs_out", "cmp0_bcs_out", 1, "",
     "", "arm_table 0 cmp0_bcs_site 1 emit=8", "A:arm_leaf*8@arm_table", ""},
    {"BLS stores the bound for its target", "cmp_bls", 0, 0, "", true, "cmp_bls_in", "cmp_bls_end",
     1, "cmp_bls_in 0 7", "", "", "", ""},
    {"the target's scan starts with the stored bound", "cmp_bls cmp_bls_in", 0, 0, "", true, "",
     "cmp_bls_in_end", 1, "cmp_bls_in 0 7", "", "arm_table 8 cmp_bls_site 1 emit=8",
     "A:arm_leaf*8@arm_table", ""},
    {"without the BLS the same code has no bound", "cmp_bls_in", 0, 0, "", true, "",
     "cmp_bls_in_end", 1, "", "", "arm_table 0 cmp_bls_site 1 emit=8", "A:arm_leaf*8@arm_table",
     ""},
    {"Thumb switch: LSL, literal, ADD, LDR, MOV PC", "thumb_switch", 1, 0, "", true,
     "thumb_switch_out", "thumb_switch_out", 1, "", "", "thumb_table 6 thumb_switch_site 0 emit=6",
     "T:thumb_leaf*6@thumb_table", ""},
    {"a conditional BX LR ends the function and records the next address", "cond_return", 0, 0, "",
     true, "cond_return_next", "cond_return_next", 1, "", "", "", "", ""},
    {"Thumb BL: target and return point; the scan goes on", "thumb_call", 1, 0, "", true,
     "thumb_leaf thumb_call_ret", "thumb_call_end", 1, "", "", "", "", ""},
    {"ARM BL: only the target; the scan goes on", "arm_call", 0, 0, "", true, "arm_leaf",
     "arm_call_end", 1, "", "", "", "", ""},
    {"SWI records the next address", "thumb_swi", 1, 0, "", true, "thumb_swi_next", "thumb_swi_end",
     1, "", "", "", "", ""},
    {"the scan stops in front of a region", "thumb_swi", 1, 0, "thumb_swi_next thumb_swi_end", true,
     "", "thumb_swi_next", 0, "", "thumb_swi_next thumb_swi_next", "", "", ""},
    {"a branch into a region is a diagnostic, not a target", "region_branch", 0, 0,
     "region_data region_data_end", true, "", "region_branch_end", 1, "", "region_data", "",
     "T:thumb_leaf", "T:thumb_leaf"},
    {"a probe scan that meets a region is discarded with its seeds", "region_branch", 0, 1,
     "region_data region_data_end", false, "", "", 0, "", "", "", "", ""},
    {"R1's constant survives a branch", "r1_survives", 0, 0, "", true, "r1_survives_out arm_leaf",
     "r1_survives_out", 1, "", "", "", "", ""},
    {"R0's constant is dropped by a branch", "r0_branch", 0, 0, "", true, "r0_branch_out",
     "r0_branch_end", 1, "", "", "", "", ""},
    {"R0's constant is dropped by a compare", "r0_compare", 0, 0, "", true, "", "r0_compare_end", 1,
     "", "", "", "", ""},
    {"LDR PC, [PC, R0, LSL #2]: indirect, no table", "ldr_pc_table", 0, 0, "", true,
     "ldr_pc_table_out", "ldr_pc_table_end", 1, "", "", "", "", ""},
    {"a stored word loaded into PC", "slot_return", 0, 0, "", true, "arm_leaf", "slot_return_end",
     1, "", "", "", "", ""},
    {"a word stored through a copy of SP", "copy_slot", 0, 0, "", true, "arm_leaf", "copy_slot_end",
     1, "", "", "", "", ""},
    {"LR pushed by STMDB and popped into PC", "block_return", 0, 0, "", true, "arm_leaf",
     "block_return_end", 1, "", "", "", "", ""},
    {"BX to Thumb with a known LR: seed and return point", "bx_with_link", 0, 0, "", true,
     "bx_with_link_ret", "bx_with_link_ret", 1, "", "", "", "T:thumb_leaf", "T:thumb_leaf"},
    {"an ARM call to a BX veneer of the entry register is the jump", "veneer_call", 0, 0, "", true,
     "arm_bx_r2_veneer", "veneer_call_end", 1, "", "", "arm_table 0 veneer_call_site 1 emit=8",
     "A:arm_leaf*8@arm_table", ""},
    {"a Thumb BL to a BX of the entry register is the jump", "thumb_veneer_call", 1, 0, "", true,
     "thumb_bx_r2 thumb_veneer_ret", "thumb_veneer_end", 1, "", "",
     "thumb_table 0 thumb_veneer_site 1 reject", "", ""},
    {"overwriting the entry register drops the table", "table_dropped", 0, 0, "", true, "",
     "table_dropped_end", 1, "", "", "", "", ""},
    {"a literal pointing at an ARM prologue", "arm_literal", 0, 0, "", true, "", "arm_literal_end",
     1, "", "", "", "", "A:arm_prologue"},
};

// Runs one row on its own finder, so no state carries over between rows. scans needs at least one
// label, since front and back are taken. A failed ASSERT returns from this function alone, and the
// caller goes on with the next row.
void check_row(const FinderFixture& fx, const ScanRow& row) {
    SCOPED_TRACE(row.what);
    FunctionFinder f(fx.bytes.data(), fx.bytes.size(), fx.base);
    std::vector<std::string> region = split(row.region);
    if (region.size() == 2)
        f.add_region(fx.at(region[0]), fx.at(region[1]), "data");
    const std::vector<std::string> scans = split(row.scans);
    std::size_t before = 0;
    for (const std::string& label : scans) {
        // Overwritten on each pass, so after the loop it holds the record count just before the
        // last scan; growth beyond it belongs to that scan.
        before = f.functions.size();
        f.scan_function(fx.at(label), row.mode, "", 0, row.probe);
    }
    const std::uint32_t first = fx.at(scans.front()), last = fx.at(scans.back());

    ASSERT_EQ(f.functions.size() > before, row.recorded)
        << "record appended by the scan of " << fx.describe(last);
    if (row.recorded) {
        const FoundFunction& fn = f.functions.back();
        std::vector<std::string> want, got;
        for (const std::string& t : split(row.targets))
            want.push_back(fx.describe(fx.at(t)));
        for (std::uint32_t t : fn.targets)
            got.push_back(fx.describe(t));
        EXPECT_EQ(lines(got), lines(want)) << "targets of " << fx.describe(last);
        EXPECT_EQ(fx.describe(fn.end), fx.describe(fx.at(row.end))) << "end";
        EXPECT_EQ(fn.scan_end, fn.end) << "scan_end";
        EXPECT_EQ(int(fn.has_indirect), int(row.has_indirect)) << "has_indirect";
        EXPECT_EQ(fn.start, last);
        EXPECT_EQ(fn.load_address, last) << "load address without remaps";
        EXPECT_EQ(int(fn.mode), int(row.mode));
    } else {
        // A key is start * 2 + mode: 0x08000004 in Thumb gives 0x10000009. The product is formed
        // in 64 bits because doubling an address from 0x80000000 up would overflow 32.
        EXPECT_EQ(f.function_index.count(std::uint64_t{last} * 2 + row.mode), 0u)
            << "a discarded scan leaves no index entry";
        EXPECT_EQ(f.dropped, 0) << "dropped is reset when the scan finishes";
    }

    std::vector<std::string> want, got;
    for (const std::string& b : split(row.entry_bounds, ';')) {
        std::vector<std::string> p = split(b.c_str());
        want.push_back(bound_text(
            fx, fx.at(p[0]), {std::uint8_t(std::stoi(p[1])), std::uint32_t(std::stoul(p[2]))}));
    }
    for (const auto& [at, b] : f.entry_bounds)
        got.push_back(bound_text(fx, at, b));
    // Just the found side is sorted, so a row with several bounds must list them in the order of
    // their rendered text.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(lines(got), lines(want)) << "entry_bounds";

    want.clear(), got.clear();
    char name[24];
    // The scans pass an empty name, so the diagnostic carries the generated one: tfunc_ or afunc_
    // and eight hex digits, 14 characters in a buffer of 24.
    std::snprintf(name, sizeof name, "%s_%08X", row.mode == 1 ? "tfunc" : "afunc", first);
    for (const std::string& d : split(row.diagnostics)) {
        std::uint32_t a = fx.at(d);
        want.push_back(fx.describe(a) + " in " + fx.describe(first) + " " + name +
                       " branch region=data");
    }
    for (const FinderDiagnostic& d : f.diagnostics)
        got.push_back(fx.describe(d.address) + " in " + fx.describe(d.function_start) + " " +
                      d.name + " " + d.kind + " region=" + d.region.name);
    EXPECT_EQ(lines(got), lines(want)) << "diagnostics";

    // Recovery: emitted tables in full, the other outcomes by their counters.
    want.clear(), got.clear();
    FinderStats outcomes;
    std::uint64_t attempts = 0;
    for (const std::string& r : split(row.recovery, ';')) {
        // p[0] is the table, p[1] the bound, p[2] the site, p[3] exchange and p[4] the outcome. Of
        // the bound just zero or nonzero matters to the checks: it sets the bounded field or picks
        // the rejection counter. The number of entries is checked through emit=.
        std::vector<std::string> p = split(r.c_str());
        const std::uint32_t bound = std::uint32_t(std::stoul(p[1]));
        ++attempts;
        if (p[4].rfind("emit=", 0) == 0) {
            want.push_back(table_text(
                fx, {fx.at(p[0]), 4, std::uint32_t(std::stoul(p[4].substr(5))), fx.at(p[2]),
                     row.mode, std::uint8_t(std::stoi(p[3])), std::uint8_t(bound != 0)}));
            ++outcomes.jump_tables_emitted;
        } else if (p[4] == "overlap") {
            ++outcomes.jump_tables_overlapping;
        } else if (bound) {
            ++outcomes.jump_tables_rejected_bounded;
        } else {
            ++outcomes.jump_tables_rejected_unbounded;
        }
    }
    for (const FinderJumpTable& t : f.jump_tables)
        got.push_back(table_text(fx, t));
    EXPECT_EQ(lines(got), lines(want)) << "emitted jump tables";
    // Each listed item is one attempt, whatever became of it, so emitted, overlapping and rejected
    // tables together add up to this number.
    EXPECT_EQ(f.stats.jump_tables_attempted, attempts);
    EXPECT_EQ(f.stats.jump_tables_emitted, outcomes.jump_tables_emitted);
    EXPECT_EQ(f.stats.jump_tables_overlapping, outcomes.jump_tables_overlapping);
    EXPECT_EQ(f.stats.jump_tables_rejected_bounded, outcomes.jump_tables_rejected_bounded);
    EXPECT_EQ(f.stats.jump_tables_rejected_unbounded, outcomes.jump_tables_rejected_unbounded);

    // Expands a seed column into the text of the single seeds. flags goes to the plain items;
    // entries of a table get 0 in either list.
    auto seeds = [&](const char* list, std::uint8_t flags) {
        std::vector<std::string> out;
        for (const std::string& s : split(list)) {
            const std::uint8_t mode = s[0] == 'T';
            const std::size_t star = s.find('*');
            if (star == std::string::npos) {
                out.push_back(seed_text(fx, {fx.at(s.substr(2)), mode, "", 0, flags, 0}));
                continue;
            }
            // In "A:arm_leaf*6@arm_table" the star is at 10 and the @ at 12, so the pieces are
            // "arm_leaf", "6" and "arm_table", giving six seeds whose names end in _00 to _05.
            const std::size_t at = s.find('@');
            const std::uint32_t pc = fx.at(s.substr(2, star - 2)), table = fx.at(s.substr(at + 1));
            for (int i = 0, n = std::stoi(s.substr(star + 1, at - star - 1)); i < n; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "autojt_%08X_%02d", table, i);
                out.push_back(seed_text(fx, {pc, mode, name, 0, 0, 0}));
            }
        }
        return out;
    };
    got.clear();
    for (const FinderSeed& s : f.pending_seeds)
        got.push_back(seed_text(fx, s));
    // Flags tell the two lists apart: the plain region_branch row queues thumb_leaf here with
    // flags 0 and lists it again among the literal pointers with flags 1.
    EXPECT_EQ(lines(got), lines(seeds(row.pending, row.probe))) << "pending_seeds";
    got.clear();
    for (const FinderSeed& s : f.literal_pointer_seeds)
        got.push_back(seed_text(fx, s));
    EXPECT_EQ(lines(got), lines(seeds(row.literals, 1))) << "literal_pointer_seeds";
    EXPECT_TRUE(f.pointer_table_seeds.empty());
}

TEST(FinderScan, Table) {
    REQUIRE_FINDER_FIXTURE();
    for (const ScanRow& row : kRows)
        check_row(*fx, row);
}

TEST(FinderScan, RescanningAKeyChangesNothing) {
    REQUIRE_FINDER_FIXTURE();
    FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
    const std::uint32_t pc = fx->at("cmp_bls");
    f.scan_function(pc, 0, "", 0, 0);
    ASSERT_EQ(f.functions.size(), 1u);
    const FinderStats stats = f.stats;
    const std::vector<std::uint32_t> targets = f.functions[0].targets;
    const std::size_t bounds = f.entry_bounds.size();

    // The name and the probe flag differ from the first call. Neither is part of the key, so the
    // call has to return without effect.
    f.scan_function(pc, 0, "other name", 0, 1);
    EXPECT_EQ(f.functions.size(), 1u) << "no second record";
    EXPECT_EQ(f.functions[0].targets, targets);
    EXPECT_EQ(f.functions[0].name, "afunc_" + hex(pc).substr(2));
    // Comparing the raw bytes covers the whole struct, including counters added later.
    EXPECT_EQ(std::memcmp(&stats, &f.stats, sizeof stats), 0) << "counters changed";
    EXPECT_EQ(f.entry_bounds.size(), bounds);
    EXPECT_EQ(f.frozen, 0) << "frozen is only set by a scan that runs";

    // Mode is the low bit of the key: pc * 2 becomes pc * 2 + 1, and the scan runs.
    f.scan_function(pc, 1, "", 0, 0);
    EXPECT_EQ(f.functions.size(), 2u) << "the same address in Thumb is another key";
}

TEST(FinderScan, LiteralPointersCanBeSwitchedOff) {
    REQUIRE_FINDER_FIXTURE();
    FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
    // Turns off the literal seeds and their counters but not the constant tracking: the BX target
    // still comes from a loaded literal.
    f.follow_literal_pointers = 0;
    f.scan_function(fx->at("bx_with_link"), 0, "", 0, 0);
    EXPECT_TRUE(f.literal_pointer_seeds.empty());
    EXPECT_EQ(f.stats.literal_loads_examined, 0u);
    ASSERT_EQ(f.pending_seeds.size(), 1u) << "the loaded constant still reaches the BX";
    EXPECT_EQ(f.pending_seeds[0].pc, fx->at("thumb_leaf"));

    f.follow_literal_pointers = 1;
    f.scan_function(fx->at("arm_literal"), 0, "", 0, 0);
    EXPECT_EQ(f.stats.literal_loads_examined, 1u);
    EXPECT_EQ(f.stats.literal_code_pointers, 1u);
}

// Run in its own process with HALVANE_NO_JT set to the empty string.
TEST(FinderNoJumpTables, NoRecoveryRequest) {
    if (!std::getenv("HALVANE_NO_JT"))
        GTEST_SKIP() << "runs in its own process with HALVANE_NO_JT set";
    REQUIRE_FINDER_FIXTURE();
    FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
    for (const char* label : {"cmp_bhi", "cmp_bls", "cmp_bls_in"})
        f.scan_function(fx->at(label), 0, "", 0, 0);
    f.scan_function(fx->at("thumb_switch"), 1, "", 0, 0);
    EXPECT_EQ(f.stats.jump_tables_attempted, 0u);
    EXPECT_TRUE(f.jump_tables.empty())
        << "first table at "
        << (f.jump_tables.empty() ? std::string() : fx->describe(f.jump_tables[0].site));
    EXPECT_TRUE(f.pending_seeds.empty()) << f.pending_seeds.size() << " queued seeds";
    ASSERT_EQ(f.functions.size(), 4u);
    EXPECT_EQ(f.functions[0].targets, std::vector<std::uint32_t>{fx->at("cmp_bhi_out")})
        << "the rest of the scan is unchanged";
    EXPECT_EQ(f.entry_bounds.size(), 1u) << "compare bounds are still kept";
}

// Lays the words out in little-endian order: 0xE1A00000 becomes 00 00 A0 E1. For Thumb the low
// halfword therefore runs first.
std::vector<std::uint8_t> repeat_word(std::uint32_t word, std::size_t count) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
    return out;
}

// MOV R0, R0. It neither branches nor loads a constant, so a run of it is ended by a limit.
constexpr std::uint32_t kArmNop = 0xE1A00000;
constexpr std::uint32_t kArmUndef = 0xE7F000F0;
constexpr std::uint32_t kThumbNops = 0x46C046C0;

// Where a scan starts and stops: image ends, the budget, undefined code, load
// addresses and remaps, and the top of the address space.
TEST(FinderScan, Limits) {
    // A load_address of 0 means none is given; the expected load then comes from the remap or is
    // pc itself. When recorded is false, end and load are not checked.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        std::uint32_t base;
        std::uint32_t pc;
        std::uint8_t mode;
        std::uint32_t load_address;
        bool remap; // pc's page runs from base + 8
        bool recorded;
        std::uint32_t end;
        std::uint32_t load; // expected load_address of the record
        std::uint64_t undefined_stops;
    };
    // Eight undefined bytes, then two NOPs at base + 8. A scan that read from base would stop at
    // once and count an undefined stop; expecting none and an end eight bytes on proves that the
    // code was read from base + 8.
    std::vector<std::uint8_t> undef_then_nops = repeat_word(kArmUndef, 2);
    for (std::uint8_t b : repeat_word(kArmNop, 2))
        undef_then_nops.push_back(b);
    // The undefined word is the fourth, at base + 12. It ends the scan and is counted, but the
    // record stops in front of it.
    std::vector<std::uint8_t> nops_then_undef = repeat_word(kArmNop, 3);
    for (std::uint8_t b : repeat_word(kArmUndef, 1))
        nops_then_undef.push_back(b);
    const std::uint32_t B = 0x08000000;
    // The budget is 4,096 instructions in either mode, so the ends are B + 0x4000 for ARM and B +
    // 0x2000 for Thumb. An entry with just half an instruction left, B + 6 of 8 bytes, is recorded
    // empty, while B + 8 gives no record. At the top of the address space the last instruction is
    // left out, since an end after it would be 0x100000000 and not fit 32 bits. In the last case a
    // NOP is followed by a BL prefix at the image end, which adds no target.
    const std::vector<Case> cases = {
        {"the budget ends a long run", repeat_word(kArmNop, 5000), B, B, 0, 0, false, true,
         B + 4096 * 4, B, 0},
        {"Thumb budget", repeat_word(kThumbNops, 3000), B, B, 1, 0, false, true, B + 4096 * 2, B,
         0},
        {"the image end", repeat_word(kArmNop, 3), B, B, 0, 0, false, true, B + 12, B, 0},
        {"an undefined instruction", nops_then_undef, B, B, 0, 0, false, true, B + 12, B, 1},
        {"a first instruction half in the image", repeat_word(kArmNop, 2), B, B + 6, 0, 0, false,
         true, B + 6, B + 6, 0},
        {"an entry outside the image", repeat_word(kArmNop, 2), B, B + 8, 0, 0, false, false, 0, 0,
         0},
        {"a load address outside the image", repeat_word(kArmNop, 2), B, B, 0, B + 8, false, false,
         0, 0, 0},
        {"code read from its load address", undef_then_nops, B, 0x03000000, 0, B + 8, false, true,
         0x03000008, B + 8, 0},
        {"code read through a remap", undef_then_nops, B, 0x03000000, 0, 0, true, true, 0x03000008,
         B + 8, 0},
        {"ARM at the top of the address space", repeat_word(kArmNop, 0x40), 0xFFFFFF00, 0xFFFFFFF0,
         0, 0, false, true, 0xFFFFFFFC, 0xFFFFFFF0, 0},
        {"Thumb at the top of the address space", repeat_word(kThumbNops, 0x40), 0xFFFFFF00,
         0xFFFFFFF8, 1, 0, false, true, 0xFFFFFFFE, 0xFFFFFFF8, 0},
        {"a Thumb BL whose second half is missing", repeat_word(0xF00046C0, 1), B, B, 1, 0, false,
         true, B + 4, B, 0},
    };
    for (const Case& c : cases) {
        FunctionFinder f(c.image.data(), c.image.size(), c.base);
        // The remap covers 0x100 bytes but the image has just eight left after base + 8, so the
        // image end still stops the scan.
        if (c.remap)
            f.add_remap(0x03000000, B + 8, 0x100, "copy");
        f.scan_function(c.pc, c.mode, "", c.load_address, 0);
        ASSERT_EQ(f.functions.size(), c.recorded ? 1u : 0u) << c.what;
        EXPECT_EQ(f.stats.undefined_stops, c.undefined_stops) << c.what;
        if (!c.recorded) {
            EXPECT_TRUE(f.function_index.empty()) << c.what;
            continue;
        }
        const FoundFunction& fn = f.functions[0];
        EXPECT_EQ(hex(fn.end), hex(c.end)) << c.what << ": end";
        EXPECT_EQ(hex(fn.load_address), hex(c.load)) << c.what << ": load_address";
        EXPECT_TRUE(fn.targets.empty()) << c.what << ": " << fn.targets.size() << " targets";
    }
}

// Both later scans start inside the range of the first, since an ARM scan from 0x08000000 runs
// over all four words. They still get their own records, in call order.
TEST(FinderScan, Names) {
    const std::vector<std::uint8_t> image = repeat_word(kArmNop, 4);
    FunctionFinder f(image.data(), image.size(), 0x08000000);
    f.scan_function(0x08000000, 0, "", 0, 0);
    f.scan_function(0x08000004, 1, "", 0, 0);
    f.scan_function(0x08000008, 0, "main", 0, 0);
    ASSERT_EQ(f.functions.size(), 3u);
    EXPECT_EQ(f.functions[0].name, "afunc_08000000");
    EXPECT_EQ(f.functions[1].name, "tfunc_08000004");
    EXPECT_EQ(f.functions[2].name, "main");
    EXPECT_EQ(f.function_index.at(0x08000004ull * 2 + 1), 1u);
}

} // namespace
