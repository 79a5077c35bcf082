// Records that the function finder takes, keeps and returns: seeds and work
// items in, found functions and diagnostics out, regions and remaps that shape
// what counts as code, and the counters of one discovery.
// A function entry is keyed by pc * 2 + (1 for Thumb); mode 1 is Thumb, 0 ARM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace armv4t {

// A request to scan one entry.
struct FinderSeed {
    std::uint32_t pc = 0;
    std::uint8_t mode = 0;
    std::string name;               // empty: the scan makes one
    std::uint32_t load_address = 0; // where the bytes of pc are stored; 0 = not given
    std::uint8_t flags = 0;         // bit 0: probe (heuristic entry)
    std::uint8_t mark_known = 0;    // nonzero: also a known function
};

// One entry of the discovery worklist.
struct FinderWorkItem {
    std::uint32_t pc = 0;
    std::uint8_t mode = 0;
    std::string name;
    std::uint32_t load_address = 0;
    std::uint8_t flags = 0;
    std::uint8_t mark_known = 0;
    std::uint8_t required = 0; // scanned even past the function limit
};

struct FoundFunction {
    std::uint32_t start = 0;
    std::uint32_t load_address = 0; // guest address of the bytes of start
    std::uint8_t mode = 0;
    std::string name;
    std::uint32_t end = 0;      // exclusive; the driver may clip or raise it
    std::uint32_t scan_end = 0; // end as the scan left it
    std::vector<std::uint32_t> targets;
    std::uint8_t has_indirect = 0;
    std::vector<std::uint32_t> resume_points;
    std::uint8_t absorbed = 0;
};

// An address range that is not code: start <= a < end.
struct FinderRegion {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string name;
};

// Code that runs at [start, start + size) and is stored from target on.
struct FinderRemap {
    std::uint32_t start = 0;
    std::uint32_t target = 0;
    std::uint32_t size = 0;
    std::string name;
};

struct FinderDiagnostic {
    std::uint32_t address = 0;
    std::uint32_t function_start = 0; // 0 for a seed finding
    std::string name;
    std::string kind;    // "branch" or "seed"
    FinderRegion region; // first region holding address, or empty
};

struct FinderJumpTable {
    std::uint32_t base = 0;
    std::uint32_t entry_size = 0;
    std::uint32_t count = 0;
    std::uint32_t site = 0;
    std::uint8_t mode = 0;
    std::uint8_t exchange = 0; // 1: jumped through with BX
    std::uint8_t bounded = 0;  // 1: count came from a compare
};

struct RegisterBound {
    std::uint8_t reg = 0;
    std::uint32_t bound = 0; // inclusive
};

struct FinderStats {
    std::uint64_t functions_total = 0;
    std::uint64_t functions_arm = 0;
    std::uint64_t functions_thumb = 0;
    std::uint64_t indirect_branches = 0;
    std::uint64_t targets_recorded = 0;
    std::uint64_t undefined_stops = 0;
    std::uint64_t jump_tables_emitted = 0;
    std::uint64_t jump_table_targets = 0;
    std::uint64_t jump_tables_attempted = 0;
    std::uint64_t jump_tables_rejected_unbounded = 0;
    std::uint64_t jump_tables_rejected_bounded = 0;
    std::uint64_t jump_tables_overlapping = 0;
    std::uint64_t seeds_given = 0;
    std::uint64_t functions_discovered_only = 0;
    std::uint64_t functions_seed_and_discovered = 0;
    std::uint64_t functions_seed_only = 0;
    std::uint64_t functions_dropped_by_labels = 0;
    std::uint64_t literal_loads_examined = 0;
    std::uint64_t literal_code_pointers = 0;
    std::uint64_t pointer_targets_with_prologue = 0;
    std::uint64_t pointer_tables_accepted = 0;
    std::uint64_t pointer_targets_without_prologue = 0;
    std::uint64_t prologue_seeds = 0;
    std::uint64_t resume_points_total = 0;
    std::uint64_t functions_with_resume_points = 0;
};

static_assert(sizeof(FinderStats) == 25 * sizeof(std::uint64_t));

} // namespace armv4t
