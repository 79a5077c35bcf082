// Counts global operator new calls. Link halvane_alloc_counter only into test
// programs that check a path allocates nothing: it replaces the global allocator.
#pragma once

namespace halvane::test {

long allocation_count();

} // namespace halvane::test
