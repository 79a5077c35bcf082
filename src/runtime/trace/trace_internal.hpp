// What the trace files share among themselves and nobody else.
#pragma once

#include "runtime/trace/history_ring.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane::trace_detail {

// The trace ring's sequence counter starts again at 1.
void trace_ring_clear();
void insn_ring_clear();
void logs_clear_for_tests();

// Abort triggers for a just-recorded event (switches read on first use).
void check_abort_triggers(const RuntimeTraceEntry& e);

} // namespace halvane::trace_detail
