// The run's record of coverage gaps: every guest PC (bit 0 clear) at which
// dispatch found no translated function, in PC order, and the number of
// instructions the interpreter bridge ran. Owned by the guest thread.
#pragma once

#include <cstdint>

struct CoverageMiss {
    std::uint8_t thumb;    // instruction set of the latest miss: 1 Thumb, 0 ARM
    std::uint64_t bridged; // misses recorded at this PC
    bool top_level_noted;  // the bridge's top-level message was printed for this PC
};

// Empties the map and zeroes the interpreted total.
void coverage_reset();
bool coverage_has_misses();
// Distinct missed PCs.
std::uint32_t coverage_miss_count();
std::uint64_t coverage_interpreted_insns();

// A miss at pc in the given state; true when it is the first at this PC.
bool coverage_record_miss(std::uint32_t pc, bool thumb);
// The bridge entered at top level for pc: the entry is made when missing;
// true the first time for this PC (the caller prints its message then).
bool coverage_note_top_level_bridge(std::uint32_t pc);
// The bridge ran this many instructions.
void coverage_add_interpreted(std::uint64_t insns);
// The entry of pc, or null; valid until the next insertion.
const CoverageMiss* coverage_find(std::uint32_t pc);
