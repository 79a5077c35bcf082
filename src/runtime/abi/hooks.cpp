// The 32-slot guest-PC hook table.
#include <cstring>

#include "runtime/abi/fast_gate.h"
#include "runtime/abi/pc_hooks.h"

// Runs native callbacks in place of guest functions, matched by entry address and instruction
// state. Registration appends a slot that starts switched off, so a hook does nothing until its
// plugin id is enabled. Function entry then tries the enabled matches in registration order until
// one claims the call. The count of enabled slots lets entry return before any scan when no hook
// is on.
constinit GbaModHookTable g_mod_hooks{};

namespace {

bool same_id(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

} // namespace

extern "C" {

int gba_mod_register_pc_hook(const char* plugin_id, std::uint32_t pc, std::uint32_t thumb,
                             GbaModHookFn callback) {
    if (plugin_id == nullptr || plugin_id[0] == '\0' || callback == nullptr || thumb > 1)
        return 0;
    // Thumb entries must be halfword aligned and ARM entries word aligned: 0x08000102 passes with
    // thumb 1 but is refused with thumb 0.
    if ((thumb == 1 && (pc & 1) != 0) || (thumb == 0 && (pc & 3) != 0))
        return 0;
    // Registering the same hook again succeeds without using a slot and leaves its enabled state
    // as it was.
    for (int i = 0; i < g_mod_hooks.registered; ++i) {
        const GbaModHook& s = g_mod_hooks.slots[i];
        if (s.pc == pc && s.thumb == thumb && s.callback == callback &&
            same_id(s.plugin_id, plugin_id))
            return 1;
    }
    if (g_mod_hooks.registered >= GbaModHookTable::kSlots)
        return 0;
    GbaModHook& slot = g_mod_hooks.slots[g_mod_hooks.registered];
    slot.plugin_id = plugin_id;
    slot.pc = pc;
    slot.thumb = thumb;
    slot.enabled.store(0, std::memory_order_relaxed);
    slot.callback = callback;
    ++g_mod_hooks.registered;
    return 1;
}

int gba_mod_enable_plugin_hooks(const char* plugin_id, int enable) {
    if (plugin_id == nullptr)
        return 0;
    int matched = 0;
    for (int i = 0; i < g_mod_hooks.registered; ++i) {
        GbaModHook& s = g_mod_hooks.slots[i];
        if (!same_id(s.plugin_id, plugin_id))
            continue;
        matched = 1;
        if (enable != 0) {
            // The exchange returns the old state, so the count moves only on a real change:
            // enabling a plugin with one of its two slots already on adds 1, not 2.
            if (s.enabled.exchange(1) != 1)
                g_mod_hooks.enabled_count.fetch_add(1);
        } else if (s.enabled.exchange(0) != 0) {
            g_mod_hooks.enabled_count.fetch_sub(1);
        }
    }
    return matched;
}

void gba_mod_disable_all_pc_hooks(void) {
    for (int i = 0; i < g_mod_hooks.registered; ++i)
        g_mod_hooks.slots[i].enabled.store(0);
    g_mod_hooks.enabled_count.store(0);
}

int gba_mod_plugin_hooks_enabled(const char* plugin_id) {
    if (plugin_id == nullptr)
        return 0;
    for (int i = 0; i < g_mod_hooks.registered; ++i) {
        const GbaModHook& s = g_mod_hooks.slots[i];
        if (s.enabled.load() != 0 && same_id(s.plugin_id, plugin_id))
            return 1;
    }
    return 0;
}

std::uint64_t gba_mod_pc_hook_hits(void) {
    return g_mod_hooks.hits.load();
}

std::uint32_t gba_mod_function_entry(std::uint32_t pc, std::uint32_t thumb, GbaCpuState* cpu) {
    if (cpu == nullptr || g_mod_hooks.enabled_count.load(std::memory_order_relaxed) == 0)
        return 0;
    // Registered keys hold an even pc and a thumb of 0 or 1, so 0x08000101 with thumb 4 is looked
    // up as 0x08000100 with thumb 1.
    const std::uint32_t key_pc = pc & ~1u;
    const std::uint32_t key_thumb = thumb != 0 ? 1u : 0u;
    for (int i = 0; i < g_mod_hooks.registered; ++i) {
        GbaModHook& s = g_mod_hooks.slots[i];
        if (s.enabled.load(std::memory_order_relaxed) == 0 || s.pc != key_pc ||
            s.thumb != key_thumb)
            continue;
        // The callback may write to the CPU record before it declines, and the next matching hook
        // must start from the same state.
        const GbaCpuState saved = *cpu;
        if (s.callback(key_pc, key_thumb, cpu) != 0) {
            g_mod_hooks.hits.fetch_add(1);
            runtime_fast_gate_dirty(); // the hook did the function's work
            return 1;
        }
        *cpu = saved; // a declining hook leaves no trace
    }
    return 0;
}

} // extern "C"

void halvane::pc_hooks_reset_for_tests() {
    for (GbaModHook& s : g_mod_hooks.slots) {
        s.plugin_id = nullptr;
        s.pc = 0;
        s.thumb = 0;
        s.enabled.store(0);
        s.callback = nullptr;
    }
    g_mod_hooks.registered = 0;
    g_mod_hooks.enabled_count.store(0);
    g_mod_hooks.hits.store(0);
}
