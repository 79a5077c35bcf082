// The run's record of coverage gaps: every guest PC (bit 0 clear) at which
// dispatch found no translated function, in PC order, the number of
// instructions the interpreter bridge ran, and the identity the reports print.
// The guest thread writes it; a reader on another thread (the "misses"
// command) takes a snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CoverageMiss {
    std::uint8_t thumb;    // instruction set of the latest miss: 1 Thumb, 0 ARM
    std::uint64_t bridged; // misses recorded at this PC, at least 1
};

// One map entry as a reader copies it.
struct MissSample {
    std::uint32_t pc;
    std::uint8_t thumb;
    std::uint64_t bridged;
};

// Samples [first, end) of one run of close same-mode misses.
struct MissRun {
    std::uint64_t first;
    std::uint64_t end;
    bool jump_table_candidate;
};

// What every report reads: the entries in PC order with their runs (gap 128,
// candidates of three or more), the total and the identity, copied at once.
struct CoverageSnapshot {
    std::vector<MissSample> samples;
    std::vector<MissRun> runs;
    std::uint64_t interpreted = 0;
    std::string program;
    std::string code;
    std::string sha1;

    std::size_t candidate_runs() const;
};

inline constexpr std::uint32_t kMissRunMaxGap = 128;
inline constexpr std::uint64_t kMissRunMinCandidate = 3;

// Empties the map and zeroes the interpreted total; the identity stays.
void coverage_reset();
// Copies of the three strings; null stores an empty one.
void coverage_set_identity(const char* program, const char* code, const char* sha1);
bool coverage_has_misses();
// Distinct missed PCs.
std::uint32_t coverage_miss_count();
std::uint64_t coverage_interpreted_insns();

std::vector<MissRun> group_miss_runs(const std::vector<MissSample>& samples, std::uint32_t max_gap,
                                     std::uint64_t min_run);
CoverageSnapshot coverage_snapshot();

// A miss at pc in the given state; true when it is the first at this PC.
bool coverage_record_miss(std::uint32_t pc, bool thumb);
// The bridge entered at top level for pc: true the first time for this PC
// (the caller prints its message then). Adds no map entry.
bool coverage_note_top_level_bridge(std::uint32_t pc);
// The bridge ran this many instructions.
void coverage_add_interpreted(std::uint64_t insns);
// A copy of the entry of pc, if there is one.
std::optional<CoverageMiss> coverage_find(std::uint32_t pc);
