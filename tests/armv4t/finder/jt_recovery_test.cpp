// Jump-table recovery, the pointer-table scan and the prologue scan of
// remapped code, over small images built word by word at 0x08000000.
#include "armv4t/finder/function_finder.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace armv4t;

namespace {

constexpr std::uint32_t B = 0x08000000;
constexpr std::uint32_t kArmNop = 0xE1A00000;
constexpr std::uint32_t kArmUndef = 0xE7F000F0;
constexpr std::uint32_t kStmdbR4Lr = 0xE92D4010;     // stmdb sp!, {r4, lr}
constexpr std::uint32_t kStmdbFpIpLrPc = 0xE92DD800; // stmdb sp!, {fp, ip, lr, pc}
constexpr std::uint32_t kMovIpSp = 0xE1A0C00D;
// Words are stored low byte first, so the low halfword, the PUSH, comes first in memory and each
// such word is a Thumb function entry at a multiple of four.
constexpr std::uint32_t kThumbPushNop = 0x46C0B500; // push {lr}; nop
constexpr std::uint32_t kThumbNops = 0x46C046C0;

// Writes each word low byte first, as the finder reads it: 0x46C0B500 becomes 00 B5 C0 46.
std::vector<std::uint8_t> image_of(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    return out;
}

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Comparing text instead of structs makes a failure readable. Order counts, and only mode,
// address, load address, flags and name are compared; a field left out here can differ unnoticed.
std::string seeds_text(const std::vector<FinderSeed>& seeds) {
    std::string out;
    for (const FinderSeed& s : seeds)
        out += std::string("\n  ") + (s.mode == 1 ? "T:" : "A:") + hex(s.pc) +
               " load=" + hex(s.load_address) + " flags=" + std::to_string(s.flags) + " " + s.name;
    return out.empty() ? " (none)" : out;
}

// 16 ARM nops, then the table at B + 0x40 (ended by a zero word), then
// undefined instructions at B + 0x100.
constexpr std::uint32_t T = B + 0x40, kUndef = B + 0x100, kSite = B + 0x200;

// Both resize calls give total lengths, not amounts to add. The zero fill up to word 64 supplies
// the terminator, so a table may have at most 47 entries to keep one; the image ends at B + 0x120.
std::vector<std::uint8_t> table_image(const std::vector<std::uint32_t>& entries) {
    std::vector<std::uint32_t> words(16, kArmNop);
    words.insert(words.end(), entries.begin(), entries.end());
    words.resize(0x100 / 4, 0);
    words.resize(0x120 / 4, kArmUndef);
    return image_of(words);
}

// One table and what recovery should make of it. The number of expected seeds is also the expected
// entry count, so a rejected row leaves the list empty.
struct TableRow {
    const char* what;
    std::vector<std::uint32_t> entries;
    // Number of entries the code is known to allow, or 0 when no bound is known.
    std::uint32_t bound;
    // 1 for a BX jump, where bit 0 of an entry picks the mode; 0 for MOV PC, where the entry does
    // not pick it.
    std::uint8_t exchange;
    const char* outcome;                                       // "emit", "reject" or "overlap"
    std::vector<std::pair<std::uint32_t, std::uint8_t>> seeds; // emitted entries
    bool data_region = false;                                  // [B + 8, B + 12) registered as data
};

TEST(JumpTableRecovery, Table) {
    // With a bound, fewer entries than the bound reject the table: five good ones out of six are
    // not enough. Without one, the walk keeps what it found before the first bad entry, provided
    // there are at least two. In the BX row, B + 10 is aligned for neither mode: bit 0 asks for
    // ARM, but bit 1 is set. In the MOV PC row the low two bits are dropped, so B + 6 becomes B +
    // 4.
    const std::vector<TableRow> rows = {
        {"bounded 6, the sixth entry leaves the image: rejected with 5",
         {B, B + 4, B + 8, B + 12, B + 16, 0x09000000},
         6,
         1,
         "reject",
         {}},
        {"the same table unbounded: emitted with 5",
         {B, B + 4, B + 8, B + 12, B + 16, 0x09000000},
         0,
         1,
         "emit",
         {{B, 0}, {B + 4, 0}, {B + 8, 0}, {B + 12, 0}, {B + 16, 0}}},
        {"a BX entry with bit 1 set and bit 0 clear ends the walk",
         {B | 1, B + 4, B + 10, B + 12},
         0,
         1,
         "emit",
         {{B, 1}, {B + 4, 0}}},
        {"MOV PC entries take the function's mode (ARM outside a scan)",
         {B + 1, B + 6, B + 8},
         0,
         0,
         "emit",
         {{B, 0}, {B + 4, 0}, {B + 8, 0}}},
        {"a bound stops the walk at that many entries",
         {B, B + 4, B + 8, B + 12, B + 16},
         3,
         1,
         "emit",
         {{B, 0}, {B + 4, 0}, {B + 8, 0}}},
        {"an entry at an undefined instruction ends the walk",
         {B, kUndef, B + 8},
         0,
         1,
         "reject",
         {}},
        {"one entry is not a table", {B, 0}, 0, 1, "reject", {}},
        {"an entry inside a region ends the walk",
         {B, B + 4, B + 8, B + 12},
         0,
         1,
         "emit",
         {{B, 0}, {B + 4, 0}},
         true},
        {"a zero entry ends the walk", {B, B + 4, 0, B + 12}, 0, 1, "emit", {{B, 0}, {B + 4, 0}}},
    };
    for (const TableRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::uint8_t> image = table_image(row.entries);
        // A fresh finder for each row keeps the counters and the examined bases of one row out of
        // the next.
        FunctionFinder f(image.data(), image.size(), B);
        if (row.data_region)
            f.add_region(B + 8, B + 12, "data");
        // Taken after the optional data region is added, so the later comparison counts only what
        // recovery adds.
        const std::size_t regions_before = f.regions.size();
        // Called directly, without a scan, so the current mode is still ARM. kSite lies past the
        // end of this image; here it only has to come back in the table record.
        f.recover_jump_table(T, 4, kSite, row.exchange, row.bound);

        const std::string outcome = row.outcome;
        EXPECT_EQ(f.stats.jump_tables_emitted, outcome == "emit" ? 1u : 0u);
        // The two reject counters are kept apart by whether a bound was given, so each row also
        // proves that the other one stays at zero.
        EXPECT_EQ(f.stats.jump_tables_rejected_bounded, outcome == "reject" && row.bound ? 1u : 0u);
        EXPECT_EQ(f.stats.jump_tables_rejected_unbounded,
                  outcome == "reject" && !row.bound ? 1u : 0u);
        EXPECT_EQ(f.stats.jump_tables_overlapping, 0u);
        EXPECT_EQ(f.stats.jump_table_targets, row.seeds.size());

        std::vector<FinderSeed> want;
        for (std::size_t i = 0; i < row.seeds.size(); ++i) {
            char name[48];
            // The name is the table base in hex and the entry's index in decimal, at least two
            // digits: the second entry here is autojt_08000040_01.
            std::snprintf(name, sizeof name, "autojt_%08X_%02zu", T, i);
            want.push_back({row.seeds[i].first, row.seeds[i].second, name, 0, 0, 0});
        }
        EXPECT_EQ(seeds_text(f.pending_seeds), seeds_text(want)) << "queued seeds";
        if (outcome != "emit") {
            EXPECT_TRUE(f.jump_tables.empty());
            EXPECT_EQ(f.regions.size(), regions_before) << "a rejected table adds no region";
            continue;
        }
        // Must be an ASSERT, since the next line reads the first element.
        ASSERT_EQ(f.jump_tables.size(), 1u);
        const FinderJumpTable& t = f.jump_tables[0];
        const auto count = static_cast<std::uint32_t>(row.seeds.size());
        EXPECT_EQ(hex(t.base), hex(T));
        EXPECT_EQ(t.entry_size, 4u);
        EXPECT_EQ(t.count, count);
        EXPECT_EQ(hex(t.site), hex(kSite));
        // Cast to int so that a mismatch prints a number and not a character.
        EXPECT_EQ(int(t.exchange), int(row.exchange));
        EXPECT_EQ(int(t.bounded), row.bound ? 1 : 0);
        ASSERT_EQ(f.regions.size(), regions_before + 1);
        EXPECT_EQ(hex(f.regions.back().start), hex(T));
        // The region ends after the last accepted entry and leaves out the word that stopped the
        // walk: five entries give 0x08000040 to 0x08000054.
        EXPECT_EQ(hex(f.regions.back().end), hex(T + 4 * count));
        EXPECT_EQ(f.regions.back().name, "auto jump_table");
    }
}

// Repeated bases, an overlapping table and a second entry size, in one
// finder; without HALVANE_JT_REPORT nothing is printed (also run in the
// report process).
TEST(JumpTableRecovery, RepeatsAndOverlaps) {
    const std::vector<std::uint8_t> image = table_image({B, B + 4, B + 8, B + 12, B + 16});
    FunctionFinder f(image.data(), image.size(), B);
    testing::internal::CaptureStderr();
    // An entry size other than 4 must not mark the base as examined, or the next call with the
    // same base would do nothing.
    f.recover_jump_table(T, 2, kSite, 1, 0);
    EXPECT_TRUE(f.jump_table_bases.empty()) << "another entry size is not examined";
    f.recover_jump_table(T, 4, kSite, 1, 0);
    ASSERT_EQ(f.jump_tables.size(), 1u);
    // Snapshots from after the first table; the calls below must leave these values unchanged.
    const FinderStats after_first = f.stats;
    const std::size_t seeds = f.pending_seeds.size(), regions = f.regions.size();

    // Site and bound differ from the first call, and a bound of 3 would be met by this table, so
    // only the repeated base can explain that nothing happens.
    f.recover_jump_table(T, 4, kSite + 4, 1, 3);
    EXPECT_EQ(f.jump_tables.size(), 1u) << "a repeated base does nothing";
    EXPECT_EQ(f.pending_seeds.size(), seeds);
    EXPECT_EQ(f.regions.size(), regions);
    EXPECT_EQ(f.stats.jump_tables_rejected_bounded + f.stats.jump_tables_rejected_unbounded +
                  f.stats.jump_tables_overlapping,
              0u);

    // T + 8 lies inside the first table's region, T to T + 0x14. It is a new base, so it is
    // counted as an overlap and not ignored as a repeat.
    f.recover_jump_table(T + 8, 4, kSite, 1, 0);
    EXPECT_EQ(f.stats.jump_tables_overlapping, 1u) << "a table starting inside the first";
    EXPECT_EQ(f.stats.jump_tables_emitted, after_first.jump_tables_emitted);
    EXPECT_EQ(f.pending_seeds.size(), seeds);
    // The capture has to end before the comparison, and it covers all four calls above.
    const std::string printed = testing::internal::GetCapturedStderr();
    // In the report process: the first table and the overlap, nothing for the repeat.
    const std::string want =
        std::getenv("HALVANE_JT_REPORT")
            ? "[jt] base=0x08000040 site=0x08000200 BX     bound=no   want=0 got=5 -> EMIT\n"
              "[jt] base=0x08000048 site=0x08000200 BX     bound=no   want=0 got=0 -> overlap\n"
            : "";
    EXPECT_EQ(printed, want);
}

// Runs in its own process with HALVANE_JT_REPORT set (empty counts as set).
TEST(JumpTableReport, OneLinePerNewTable) {
    // The variable is only tested for presence, so its content does not matter.
    if (!std::getenv("HALVANE_JT_REPORT"))
        GTEST_SKIP() << "runs in its own process with HALVANE_JT_REPORT set";
    const std::vector<std::uint8_t> image =
        table_image({B, B + 4, B + 8, B + 12, B + 16, 0x09000000});
    FunctionFinder f(image.data(), image.size(), B);
    testing::internal::CaptureStderr();
    // Five of the six entries are usable, so the bound is missed and the table is rejected.
    f.recover_jump_table(T, 4, kSite, 1, 6);
    // A rejected base counts as examined too, so this repeat prints no line.
    f.recover_jump_table(T, 4, kSite, 1, 6);
    // Allowed to start inside the rejected table, because a rejected table leaves no region
    // behind. It takes the four entries from B + 4 to B + 16 and stops at 0x09000000, which claims
    // T + 4 to T + 0x14.
    f.recover_jump_table(T + 4, 4, kSite + 8, 0, 0);
    // This base and the next one fall inside the region just claimed. Both report got=0, with or
    // without a bound, because an overlap yields no entries.
    f.recover_jump_table(T + 8, 4, kSite, 1, 0);
    f.recover_jump_table(T + 12, 4, kSite, 0, 2);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "[jt] base=0x08000040 site=0x08000200 BX     bound=yes  want=6 got=5 -> reject\n"
              "[jt] base=0x08000044 site=0x08000208 MOVpc  bound=no   want=0 got=4 -> EMIT\n"
              "[jt] base=0x08000048 site=0x08000200 BX     bound=no   want=0 got=0 -> overlap\n"
              "[jt] base=0x0800004C site=0x08000200 MOVpc  bound=yes  want=2 got=0 -> overlap\n");
}

// Image for the pointer tables: Thumb functions with PUSH {LR} at B..B+0x1C,
// ARM prologues at B+0x20..B+0x3C, Thumb code without PUSH at B+0x40..B+0x5C;
// tables from B+0x80.
constexpr std::uint32_t kThumbPush = B, kArmPrologue = B + 0x20, kThumbPlain = B + 0x40;
// The tables sit beyond the code range used by the test, which ends at B + 0x60, so a table is
// never itself a possible target.
constexpr std::uint32_t kTable = B + 0x80;

// The last two fields count the targets kept from an accepted table, split by whether a prologue
// was found at them. Both stay 0 when the table is not accepted, and a dropped target is in
// neither.
struct PointerRow {
    const char* what;
    std::vector<std::uint32_t> table;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> seeds;
    std::uint64_t with_prologue, without_prologue;
};

TEST(PointerTables, Table) {
    // An odd pointer states Thumb by itself, while an even one needs the code at the target to
    // tell the mode. Once a table is mostly Thumb, an even pointer is kept as ARM only if an ARM
    // prologue backs it: kArmPrologue stays and makes the count 3, kThumbPlain goes and leaves it
    // at 2. At least two different targets are needed, which is why a duplicate, a lone entry or a
    // run cut short after one word gives nothing.
    const std::vector<PointerRow> rows = {
        {"odd pointers to PUSH functions keep their Thumb bit",
         {kThumbPush | 1, (kThumbPush + 4) | 1},
         {{kThumbPush, 1}, {kThumbPush + 4, 1}},
         2,
         0},
        {"even pointers to PUSH functions: all Thumb",
         {kThumbPush, kThumbPush + 8},
         {{kThumbPush, 1}, {kThumbPush + 8, 1}},
         2,
         0},
        {"pointers to ARM prologues: all ARM",
         {kArmPrologue, kArmPrologue + 4},
         {{kArmPrologue, 0}, {kArmPrologue + 4, 0}},
         2,
         0},
        {"odd pointers to Thumb code without PUSH",
         {kThumbPlain | 1, (kThumbPlain + 4) | 1},
         {{kThumbPlain, 1}, {kThumbPlain + 4, 1}},
         0,
         2},
        {"mostly Thumb: an ARM entry is kept with its prologue",
         {kThumbPush | 1, (kThumbPush + 4) | 1, kArmPrologue},
         {{kThumbPush, 1}, {kThumbPush + 4, 1}, {kArmPrologue, 0}},
         3,
         0},
        {"mostly Thumb: an ARM entry without a prologue is dropped",
         {kThumbPush | 1, (kThumbPush + 4) | 1, kThumbPlain},
         {{kThumbPush, 1}, {kThumbPush + 4, 1}},
         2,
         0},
        {"one PUSH target among ARM prologues: no decision",
         {kArmPrologue, kArmPrologue + 4, kThumbPush},
         {},
         0,
         0},
        {"duplicates count once", {kThumbPush | 1, kThumbPush | 1}, {}, 0, 0},
        {"a single entry", {kThumbPush | 1}, {}, 0, 0},
        {"a word outside the code range ends the run", {kThumbPush | 1, (B + 0x400) | 1}, {}, 0, 0},
        {"a word with bit 1 set ends the run",
         {kThumbPush | 1, kThumbPush + 2, kThumbPush | 1},
         {},
         0,
         0},
    };
    for (const PointerRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Lengths passed to resize are totals: 8, 16, 24 and 32 words end at B + 0x20, B + 0x40, B
        // + 0x60 and B + 0x80. The last block only pads, so that the table lands on kTable.
        std::vector<std::uint32_t> words(8, kThumbPushNop);
        words.resize(16, kStmdbR4Lr);
        words.resize(24, kThumbNops);
        words.resize(32, kArmNop);
        words.insert(words.end(), row.table.begin(), row.table.end());
        // Zero is outside the code range and so ends the run.
        words.push_back(0);
        const std::vector<std::uint8_t> image = image_of(words);
        FunctionFinder f(image.data(), image.size(), B);
        f.code_range_start = B;
        f.code_range_end = B + 0x60;
        f.scan_pointer_table(kTable);

        std::vector<FinderSeed> want;
        // Seeds from a pointer table carry no name and no load address, but have flags set to 1.
        for (const auto& [pc, mode] : row.seeds)
            want.push_back({pc, mode, "", 0, 1, 0});
        EXPECT_EQ(seeds_text(f.pointer_table_seeds), seeds_text(want));
        EXPECT_EQ(f.stats.pointer_tables_accepted, row.seeds.empty() ? 0u : 1u);
        EXPECT_EQ(f.stats.pointer_targets_with_prologue, row.with_prologue);
        EXPECT_EQ(f.stats.pointer_targets_without_prologue, row.without_prologue);

        // The second call must add nothing, whether the first one accepted the table or not.
        const std::size_t seeds = f.pointer_table_seeds.size();
        f.scan_pointer_table(kTable);
        EXPECT_EQ(f.pointer_table_seeds.size(), seeds) << "a table is examined once";
    }
}

TEST(PointerTables, NothingWithoutACodeRangeOrAtAnUnalignedAddress) {
    // Eight words fill B to B + 0x20, so the two pointers that follow are the table. No terminator
    // is added: the run also has to stop at the end of the image.
    std::vector<std::uint32_t> words(8, kThumbPushNop);
    words.push_back(kThumbPush | 1);
    words.push_back((kThumbPush + 4) | 1);
    const std::vector<std::uint8_t> image = image_of(words);
    FunctionFinder f(image.data(), image.size(), B);
    // The table is a good one and only the range is missing. The address must not be marked as
    // seen, or the last call of this test could not find it.
    f.scan_pointer_table(B + 0x20);
    EXPECT_TRUE(f.pointer_tables_seen.empty()) << "the default code range is empty";
    EXPECT_TRUE(f.pointer_table_seeds.empty());

    f.code_range_start = B;
    f.code_range_end = B + 0x20;
    // With the range now set, these two calls can only fail on the address: the first is not a
    // multiple of four, the second lies below the image.
    f.scan_pointer_table(B + 0x22);
    f.scan_pointer_table(B - 4);
    EXPECT_TRUE(f.pointer_tables_seen.empty()) << "unaligned or outside the image";
    // The same address as in the first call now gives both seeds, which shows that the earlier
    // attempt left no trace.
    f.scan_pointer_table(B + 0x20);
    EXPECT_EQ(f.pointer_table_seeds.size(), 2u);
}

// Remapped code at 0x03000000, stored at B: ARM prologues (one behind
// MOV IP, SP) and a Thumb PUSH.
std::vector<std::uint8_t> overlay_image() {
    // Offsets matter to the expected results: MOV IP, SP is at 4 with its STMDB at 8, and the
    // second ARM prologue is word 7, at 0x1C.
    std::vector<std::uint32_t> words = {kArmNop, kMovIpSp, kStmdbFpIpLrPc, kArmNop,
                                        kArmNop, kArmNop,  kArmNop,        kStmdbR4Lr};
    // Fills up to 14 words so that the Thumb PUSH lands at 0x38. With the two words after it the
    // image is 0x40 bytes, the length of the remap in the test.
    words.resize(14, kArmNop);
    words.push_back(0x46C0B510); // push {r4, lr}; nop
    words.push_back(kThumbNops);
    return image_of(words);
}

TEST(OverlayPrologues, SearchesTheSetsTheSeedsUse) {
    constexpr std::uint32_t R = 0x03000000;
    struct Case {
        const char* what;
        std::vector<FinderSeed> seeds;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> found; // run addresses
    };
    // R + 0x3A is the NOP after the PUSH, so that seed asks for a Thumb search without being the
    // prologue itself. A prologue with MOV IP, SP in front is reported at the MOV, R + 4 and not R
    // + 8. ARM results come before Thumb ones even when the Thumb seed was given first. Seeds at B
    // are storage addresses, not run addresses, so they do not count as inside the remap.
    const std::vector<Case> cases = {
        {"an ARM seed: ARM prologues, the MOV IP, SP in front taken",
         {{R, 0, "", 0, 0, 0}},
         {{R + 4, 0}, {R + 0x1C, 0}}},
        {"only Thumb seeds: no ARM search", {{R + 0x3A, 1, "", 0, 0, 0}}, {{R + 0x38, 1}}},
        {"both",
         {{R + 0x3A, 1, "", 0, 0, 0}, {R, 0, "", 0, 0, 0}},
         {{R + 4, 0}, {R + 0x1C, 0}, {R + 0x38, 1}}},
        {"a prologue that is already a seed", {{R + 0x1C, 0, "", 0, 0, 0}}, {{R + 4, 0}}},
        {"no seed inside the remap", {{B, 0, "", 0, 0, 0}, {B, 1, "", 0, 0, 0}}, {}},
    };
    const std::vector<std::uint8_t> image = overlay_image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FunctionFinder f(image.data(), image.size(), B);
        // Run address, storage address and length: R to R + 0x40 is read from B onwards.
        f.add_remap(R, B, 0x40, "iwram");
        for (const FinderSeed& s : c.seeds)
            f.add_seed(s);
        std::vector<FinderSeed> want;
        // Each result has to carry the place its code is stored: run address 0x0300001C gives load
        // address 0x0800001C.
        for (const auto& [pc, mode] : c.found)
            want.push_back({pc, mode, "", pc - R + B, 1, 0});
        EXPECT_EQ(seeds_text(f.scan_overlay_prologues()), seeds_text(want));
        EXPECT_EQ(f.seeds.size(), c.seeds.size()) << "the seeds are returned, not added";
    }

    // A seed alone must not start a search; without a remap there is nothing to scan.
    FunctionFinder none(image.data(), image.size(), B);
    none.add_seed({B, 0, "", 0, 0, 0});
    EXPECT_TRUE(none.scan_overlay_prologues().empty()) << "no remaps";
}

} // namespace
