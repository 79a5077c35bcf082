/*
 * Checks how recorded misses turn into the samples and runs of a coverage snapshot. Samples are
 * keyed by PC, and runs are half-open index ranges over them: neighbours join when they share a
 * mode and lie close enough, and a long enough run is flagged as a jump-table candidate. The map
 * is shared by the whole process, so tests reset it before recording; the identity survives a
 * reset and has to be cleared separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/selfheal/coverage.hpp"

namespace {

struct Miss {
    std::uint32_t pc;
    bool thumb;
};

// Sample indices, not addresses: {0, 3} covers samples 0, 1 and 2, so end - first is the run's
// length.
struct Span {
    std::uint64_t first, end;
    bool candidate;
    bool operator==(const Span&) const = default;
};

std::vector<Span> runs_of(const std::vector<Miss>& misses) {
    // Cases share one map, so misses of the previous case would otherwise shift the indices.
    coverage_reset();
    for (const Miss& m : misses)
        coverage_record_miss(m.pc, m.thumb);
    std::vector<Span> out;
    for (const MissRun& r : coverage_snapshot().runs)
        out.push_back(Span{r.first, r.end, r.jump_table_candidate});
    return out;
}

TEST(MissRuns, GroupingTable) {
    struct Case {
        const char* what;
        std::vector<Miss> misses;
        std::vector<Span> runs;
    };
    // The cases pin both limits: 0x80 (128) still joins and 0x82 (130) splits, two misses are no
    // candidate and three are. In the last case all six PCs lie within 0x50, yet the lone arm miss
    // at 0x120 cuts them into runs of 2, 1 and 3, and only the last is flagged.
    const Case cases[] = {
        {"empty map", {}, {}},
        {"three thumb misses 128 apart: one candidate",
         {{0x08001000, true}, {0x08001080, true}, {0x08001100, true}},
         {{0, 3, true}}},
        {"a gap of 130 splits",
         {{0x08001000, true}, {0x08001082, true}},
         {{0, 1, false}, {1, 2, false}}},
        {"two of the same mode: a run, no candidate",
         {{0x08001000, false}, {0x08001080, false}},
         {{0, 2, false}}},
        {"adjacent misses of two modes: two runs",
         {{0x08001000, false}, {0x08001004, true}},
         {{0, 1, false}, {1, 2, false}}},
        {"a mode change inside a close run ends it",
         {{0x100, true},
          {0x110, true},
          {0x120, false},
          {0x130, true},
          {0x140, true},
          {0x150, true}},
         {{0, 2, false}, {2, 3, false}, {3, 6, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs_of(c.misses), c.runs) << c.what;
    coverage_reset();
}

TEST(MissRuns, GroupingReadsOnlyWhatItIsGiven) {
    // A caller's list need not come from the map: unsorted input never joins
    // backwards, and the gap and run length are the caller's.
    const std::vector<MissSample> samples = {
        {0x200, 1, 1}, {0x100, 1, 1}, {0x104, 1, 1}, {0x108, 1, 1}};
    // With a gap of 4 and a minimum of 2, the step from 0x200 back to 0x100 closes the first run
    // at index 1. The other three are exactly 4 apart and form [1, 4), long enough to be a
    // candidate.
    const auto runs = group_miss_runs(samples, 4, 2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].end, 1u);
    EXPECT_EQ(runs[1].first, 1u);
    EXPECT_EQ(runs[1].end, 4u);
    EXPECT_TRUE(runs[1].jump_table_candidate);
    EXPECT_TRUE(group_miss_runs({}, 128, 3).empty());
}

TEST(MissRuns, OnePcMissedInBothModesIsOneEntry) {
    coverage_reset();
    coverage_record_miss(0x08001000, false);
    // Bit 0 is dropped from the stored PC, so this lands on the entry of 0x08001000. That entry
    // ends up as thumb and counts both misses.
    coverage_record_miss(0x08001001, true);
    const CoverageSnapshot snap = coverage_snapshot();
    ASSERT_EQ(snap.samples.size(), 1u);
    EXPECT_EQ(snap.samples[0].pc, 0x08001000u);
    EXPECT_EQ(snap.samples[0].thumb, 1);
    EXPECT_EQ(snap.samples[0].bridged, 2u);
    coverage_reset();
}

TEST(MissRuns, TopLevelBridgeWithoutAMissAddsNothing) {
    coverage_reset();
    coverage_note_top_level_bridge(0x08003000);
    coverage_add_interpreted(12);
    const CoverageSnapshot snap = coverage_snapshot();
    EXPECT_TRUE(snap.samples.empty());
    EXPECT_EQ(snap.interpreted, 12u) << "forced bridging grows only the total";
    coverage_reset();
}

TEST(MissRuns, IdentityOutlivesAReset) {
    coverage_set_identity("TITLE", nullptr, "abc");
    coverage_reset();
    const CoverageSnapshot snap = coverage_snapshot();
    EXPECT_EQ(snap.program, "TITLE");
    EXPECT_EQ(snap.code, "");
    EXPECT_EQ(snap.sha1, "abc");
    // A reset would leave TITLE in place for later tests.
    coverage_set_identity(nullptr, nullptr, nullptr);
}

} // namespace
