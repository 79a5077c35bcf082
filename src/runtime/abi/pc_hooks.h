/* Guest-PC hooks: native code registered by a plugin id at a guest function's
 * entry, switched on and off per plugin id. A claiming hook skips the guest
 * function; a declining one leaves no trace in the CPU record. Registration
 * happens before any guest code runs; the entry test takes no lock. */
#ifndef HALVANE_RUNTIME_ABI_PC_HOOKS_H
#define HALVANE_RUNTIME_ABI_PC_HOOKS_H

#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero: the hook did the work (and set R15); skip the guest function. */
typedef int (*GbaModHookFn)(uint32_t pc, uint32_t thumb, GbaCpuState* cpu);

/* The id pointer is kept, not copied: it must live for the whole run. */
int gba_mod_register_pc_hook(const char* plugin_id, uint32_t pc, uint32_t thumb,
                             GbaModHookFn callback);
int gba_mod_enable_plugin_hooks(const char* plugin_id, int enable);
void gba_mod_disable_all_pc_hooks(void);
int gba_mod_plugin_hooks_enabled(const char* plugin_id);
uint64_t gba_mod_pc_hook_hits(void);

#ifdef __cplusplus
}

#include <atomic>
#include <cstdint>

struct GbaModHook {
    const char* plugin_id;
    std::uint32_t pc;
    std::uint32_t thumb;
    std::atomic<std::int32_t> enabled;
    GbaModHookFn callback;
};

struct GbaModHookTable {
    static constexpr int kSlots = 32;
    GbaModHook slots[kSlots];
    std::int32_t registered;                 // only grows
    std::atomic<std::int32_t> enabled_count; // slots whose enabled is 1
    std::atomic<std::uint64_t> hits;         // calls a hook claimed
};

extern GbaModHookTable g_mod_hooks;

namespace halvane {
// Empties the table, registrations included.
void pc_hooks_reset_for_tests();
} // namespace halvane
#endif

#endif
