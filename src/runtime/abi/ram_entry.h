/* Functions in RAM that translated code may enter by name: those dispatch
 * last found live (their code as first entered), for the bus and machine
 * state it found them in. Dispatch fills a slot when it enters such a
 * function; the runtime empties every slot when a function goes stale, its
 * tables change or its record of the functions starts again. Guest thread
 * only. */
#ifndef HALVANE_RUNTIME_ABI_RAM_ENTRY_H
#define HALVANE_RUNTIME_ABI_RAM_ENTRY_H

#include <stdint.h>

#include "runtime/abi/fast_gate.h"
#include "runtime/abi/ram_view.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RUNTIME_RAM_ENTRY_SLOTS 64u

typedef struct RuntimeRamEntrySlot {
    uint32_t key; /* pc | thumb; 0 for none (no function starts at 0 in RAM) */
    uint64_t epoch;
    const uint8_t* ewram; /* the bus it was found live on */
} RuntimeRamEntrySlot;

extern RuntimeRamEntrySlot g_runtime_ram_entries[RUNTIME_RAM_ENTRY_SLOTS];
/* Declared for C++ in dispatch/dispatch.hpp and state/snapshot.hpp. */
extern int (*g_runtime_ram_dispatch)(uint32_t pc, uint32_t thumb);
extern uint64_t g_runtime_state_epoch;

HALVANE_RULE_INLINE uint32_t runtime_ram_entry_slot(uint32_t pc) {
    return (pc >> 1) & (RUNTIME_RAM_ENTRY_SLOTS - 1u);
}

/* Whether a dispatch of the RAM function at pc in the given state would do
 * nothing but enter it: the word clear (runtime_direct_entry_ok), no RAM-code
 * hook to ask, and the function live on this bus in this machine state. The
 * word clear also means no store to code that has run is waiting to be
 * looked at. */
HALVANE_RULE_INLINE int runtime_ram_entry_ok(uint32_t pc, uint32_t thumb) {
    const RuntimeRamEntrySlot* s = &g_runtime_ram_entries[runtime_ram_entry_slot(pc)];
    return runtime_direct_entry_ok(thumb) && g_runtime_ram_dispatch == 0 &&
           s->key == (pc | thumb) && s->epoch == g_runtime_state_epoch &&
           s->ewram == g_runtime_ram.ewram;
}

#ifdef __cplusplus
}
#endif

#endif
