// Until the trace ring exists: the switches stay off and nothing is recorded.
#include "runtime/trace/trace.hpp"

extern "C" {
std::uint32_t g_runtime_insn_trace = 0;
std::uint32_t g_runtime_trace_enabled = 0;

void runtime_trace_event(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                         std::uint32_t) {}

void runtime_insn_fp(void) {}
}

void runtime_trace_dump(std::uint32_t) {}
