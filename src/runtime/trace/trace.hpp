// The runtime trace: events recorded behind g_runtime_trace_enabled, the
// instruction ring behind g_runtime_insn_trace, and the dump of the newest
// events that fatal paths print.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

// Prints the newest n events to standard error, one line each.
void runtime_trace_dump(std::uint32_t n);
