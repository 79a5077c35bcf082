// The summary word of translated code's inline break check and charge.
#include "runtime/abi/fast_gate.h"

#include "gba/bus/runtime_waits.h"

#include <cstdint>
#include <cstdlib>

#include "runtime/break_check/break_state.hpp"
#include "runtime/idle/idle.hpp"

namespace {

const bool g_fast_blocks_on = runtime_parse_on_unless_zero(std::getenv("HALVANE_FAST_BLOCKS"));

// A setter's store, then the word: a refresh between them looks again.
void set_switch(std::uint32_t* global, std::uint32_t value) {
    __atomic_store_n(global, value, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_runtime_fast_gate, RUNTIME_GATE_ALL, __ATOMIC_SEQ_CST);
}

// A break PC, the instruction trace or the event trace on (their setters
// store atomically, from any thread).
bool debug_switches_on() {
    return (__atomic_load_n(&g_runtime_break_pc, __ATOMIC_SEQ_CST) |
            __atomic_load_n(&g_runtime_insn_trace, __ATOMIC_SEQ_CST) |
            __atomic_load_n(&g_runtime_trace_enabled, __ATOMIC_SEQ_CST)) != 0u;
}

// Whatever another thread may set between the state being read and the word
// being stored.
bool requested_meanwhile() {
    return __atomic_load_n(&g_runtime_stop_requested, __ATOMIC_SEQ_CST) != 0u ||
           debug_switches_on();
}

} // namespace

bool runtime_fast_blocks_on() {
    return g_fast_blocks_on;
}

extern "C" {

std::uint32_t g_runtime_slow_forms = g_fast_blocks_on ? 0u : 1u;

// Set until the first full check has looked at the state.
std::uint32_t g_runtime_fast_gate = RUNTIME_GATE_ALL;

void runtime_fast_gate_refresh(void) {
    // Code that writes the wait table directly marks the word dirty; the
    // word clear again vouches for the runs' copy of the RAM access bound.
    g_runtime_ram_word_max = runtime_waits_ram_word_max(&g_runtime_waits);
    const std::uint32_t word = (runtime_break_gate_needed() ? RUNTIME_GATE_BREAK : 0u) |
                               (runtime_tick_gate_needed() ? RUNTIME_GATE_TICK : 0u) |
                               (g_fast_blocks_on ? 0u : RUNTIME_GATE_SLOW);
    __atomic_store_n(&g_runtime_fast_gate, word, __ATOMIC_SEQ_CST);
    // A stop set from another thread after the state was read would be lost
    // with the word just stored, so it is looked at after the store; so are
    // the debugging switches, which keep the break bit while on.
    if ((word & RUNTIME_GATE_BREAK) == 0u && requested_meanwhile())
        __atomic_store_n(&g_runtime_fast_gate, word | RUNTIME_GATE_ALL, __ATOMIC_SEQ_CST);
}

void runtime_set_break_pc(std::uint32_t pc) {
    set_switch(&g_runtime_break_pc, pc);
}

void runtime_set_insn_trace(std::uint32_t on) {
    set_switch(&g_runtime_insn_trace, on);
}

void runtime_set_event_trace(std::uint32_t on) {
    set_switch(&g_runtime_trace_enabled, on);
}

} // extern "C"
