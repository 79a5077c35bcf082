// Interrupt entry: runtime_irq (in the ABI header) switches the guest into
// IRQ mode, runs the BIOS vector as a nested native call and guards the host
// against handlers that never return. Here its counters, its switch and the
// SWI hook of the software BIOS. Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/irq/irq_state.hpp"
#include "runtime/runtime_abi.h"

extern std::uint64_t g_runtime_irq_entries;
extern std::uint64_t g_runtime_irq_max_depth;

// Nonzero: the software BIOS handled this SWI number; null when not installed.
using RuntimeSwiHook = int (*)(std::uint32_t swi_number);
extern RuntimeSwiHook g_runtime_swi_hook;

// runtime_swi with the immediate read from a thread-local.
extern thread_local std::uint32_t g_runtime_swi_tls_imm;
void runtime_swi_tls();

// HALVANE_ABORT_ON_IRQ_DEPTH as a decimal value; 0 (off) when unset or not a number.
std::uint32_t runtime_parse_abort_irq_depth(const char* value);

// Runs away this many times at the call-return floor outside the BIOS, or
// for more than this many VBlanks, before a handler is abandoned; gives up
// after this many runs in all.
inline constexpr std::uint32_t kIrqAbandonAtFloorRuns = 262144;
inline constexpr std::uint64_t kIrqAbandonVblanks = 3;
inline constexpr std::uint32_t kIrqGiveUpRuns = 4000000;

// Counters, hook and the abandon-resume PC back to start-up.
void irq_entry_reset_for_tests();
