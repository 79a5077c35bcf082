// Translated functions that run from EWRAM, IWRAM or video memory, which the
// guest may rewrite. A function's pages are marked on the bus when it is
// first entered, with a copy of its code; a store to a marked page is noted
// by the bus, and a function whose code then differs from its copy is stale:
// dispatch never enters it again, the interpreter runs what the memory holds.
// Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

namespace halvane {

// Whether `row` (of `table`, `count` rows) may be entered: false for a row of
// a stale function. The first entry of a RAM function marks its pages.
bool ram_code_enterable(const DispatchEntry* table, std::uint32_t count, const DispatchEntry* row);

// Forgets every function's state (the bus's pages are the bus's own).
void ram_code_reset();

// Empties the slots of functions translated code may enter by name
// (abi/ram_entry.h): dispatch fills them again as it finds functions live.
void ram_code_forget_entries();

// Nonzero while a function that stored over its own code runs the two
// instructions it had fetched before the store.
extern std::uint8_t g_ram_code_leaving;

// The break check's part, while a store to code that has run is noted on
// the bus or a function is leaving: 1 once a function that stored over its
// own code has run its two fetched instructions (it then leaves to
// dispatch, which runs the code as stored), else 0.
std::uint32_t ram_code_break();

} // namespace halvane
