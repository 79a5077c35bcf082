// Counts global operator new calls. Link halvane_alloc_counter only into test
// programs that check a path allocates nothing: it replaces the global allocator.
#pragma once

#include <cstddef>

namespace halvane::test {

long allocation_count();
// The largest single request since the last reset_largest_allocation().
std::size_t largest_allocation();
void reset_largest_allocation();

} // namespace halvane::test
