// The summary word of translated code's inline break check and charge.
#include "runtime/abi/fast_gate.h"

#include <cstdint>

extern "C" {

// Set until the first full check has looked at the state.
std::uint32_t g_runtime_fast_gate = RUNTIME_GATE_ALL;

void runtime_fast_gate_refresh(void) {
    g_runtime_fast_gate = (runtime_break_gate_needed() ? RUNTIME_GATE_BREAK : 0u) |
                          (runtime_tick_gate_needed() ? RUNTIME_GATE_TICK : 0u);
}

} // extern "C"
