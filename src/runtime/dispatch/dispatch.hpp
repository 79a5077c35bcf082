// Dispatch by guest PC: the two generated tables behind a 4,096-slot
// direct-mapped cache, the hooks dispatch consults before them, and the
// self-heal path for PCs no table covers. runtime_dispatch and
// runtime_dispatch_with_exchange themselves are in the ABI header.
// Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

// The first row of table[0, count) for (pc, thumb), through the cache; null
// when there is none (the cache is then left as it was).
const DispatchEntry* runtime_dispatch_lookup(const DispatchEntry* table, std::uint32_t count,
                                             std::uint32_t pc, std::uint8_t thumb);

// Whether the table for pc & ~1 (BIOS up to 0x3FFF, else game) has a row in
// that state; where the interpreter bridge may hand back to native code.
bool runtime_has_native_entry(std::uint32_t pc, std::uint32_t thumb);

// Hooks asked before the tables; null when not installed. Nonzero: the hook
// ran the code (RAM-code dispatch), or the PC goes to the interpreter
// (forced-interpreter mode).
using RuntimeDispatchPredicate = int (*)(std::uint32_t pc, std::uint32_t thumb);
extern RuntimeDispatchPredicate g_runtime_force_interp;
// C linkage: translated code reads it (abi/ram_entry.h).
extern "C" RuntimeDispatchPredicate g_runtime_ram_dispatch;

// The same two operations with the target in a thread-local of the runtime.
extern thread_local std::uint32_t g_runtime_dispatch_tls_target;
void runtime_dispatch_tls();
void runtime_dispatch_with_exchange_tls();

// Tests: dispatch from these tables instead of the generated ones (a null
// table puts the generated one back) and empty the cache.
void runtime_set_dispatch_tables_for_test(const DispatchEntry* game, std::uint32_t game_count,
                                          const DispatchEntry* bios, std::uint32_t bios_count);

namespace halvane {
// Empties the dispatch cache (the tables stay).
void dispatch_cache_reset_for_tests();
} // namespace halvane
