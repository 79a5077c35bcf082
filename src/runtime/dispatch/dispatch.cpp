// runtime_dispatch and its lookup. Dispatches nest: the dispatched function
// runs on top of the caller's frame. For a chain of guest transfers to keep
// the native stack flat, row.fn must be a sibling call, so this file builds
// with -O2 in every build type and runtime_dispatch keeps no object with a
// destructor and no local whose address is taken.
#include "runtime/dispatch/dispatch.hpp"

#include <cstdio>
#include <stdexcept>

#include "runtime/dispatch/dispatch_cache.hpp"
#include "runtime/dispatch/dispatch_tables.h"
#include "runtime/dispatch/ram_code.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/selfheal/self_heal.hpp"

namespace {

constexpr std::uint32_t kTraceDispatch = 1;
constexpr std::uint32_t kTraceExchange = 2;
constexpr std::uint32_t kBiosLastPc = 0x3FFF;

struct DispatchTable {
    const DispatchEntry* rows;
    const std::uint32_t* count;
};

constinit DispatchTable g_game = {g_game_dispatch_table, &g_game_dispatch_count};
constinit DispatchTable g_bios = {g_bios_dispatch_table, &g_bios_dispatch_count};
// Test tables keep their count here.
std::uint32_t g_test_game_count = 0;
std::uint32_t g_test_bios_count = 0;

inline const DispatchEntry* lookup(const DispatchEntry* table, std::uint32_t count,
                                   std::uint32_t pc, std::uint32_t thumb) {
    DispatchCacheSlot& slot = g_dispatch_cache[dispatch_cache_slot(pc, thumb)];
    const DispatchEntry* hit = slot.entry;
    if (slot.table == table && hit != nullptr && hit->guest_pc == pc &&
        static_cast<std::uint32_t>(hit->thumb != 0) == thumb)
        return hit;
    std::uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const std::uint32_t mid = (lo + hi) >> 1;
        if (table[mid].guest_pc < pc)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (std::uint32_t i = lo; i < count && table[i].guest_pc == pc; ++i) {
        if (static_cast<std::uint32_t>(table[i].thumb != 0) == thumb) {
            // Field by field: a braced temporary would live in this frame.
            slot.table = table;
            slot.entry = &table[i];
            return &table[i];
        }
    }
    return nullptr;
}

inline const DispatchTable& table_for(std::uint32_t pc) {
    return pc <= kBiosLastPc ? g_bios : g_game;
}

// A row of code in RAM is entered only while its function's code is the
// one it was first entered with.
inline bool enterable(const DispatchTable& t, const DispatchEntry* row, std::uint32_t pc) {
    return pc - 0x02000000u >= 0x06000000u || halvane::ram_code_enterable(t.rows, *t.count, row);
}

// A driver running several contexts needs every PC covered natively.
[[noreturn]] __attribute__((noinline, cold)) void no_native_coverage() {
    throw std::logic_error("multiplayer requires native dispatch coverage");
}

[[noreturn]] __attribute__((noinline, cold)) void missing_native_entry(std::uint32_t pc,
                                                                       std::uint32_t thumb) {
    char what[96];
    std::snprintf(what, sizeof what, "multiplayer native dispatch entry is missing: %08x (%s)",
                  static_cast<unsigned>(pc), thumb != 0 ? "Thumb" : "ARM");
    throw std::logic_error(what);
}

// The driver's claim of a PC it runs itself.
__attribute__((noinline)) bool claimed(const RuntimeExecutionContext& context, std::uint32_t pc,
                                       std::uint32_t thumb) {
    return context.dispatch_claim != nullptr && context.dispatch_claim(pc, thumb) != 0;
}

// Whether the RAM-code hook is asked: a driver's filter may keep a PC from
// it, and its notice hears of every PC that is handed to it.
__attribute__((noinline)) bool ram_hook_asked(std::uint32_t pc, std::uint32_t thumb) {
    RuntimeExecutionContext* const context = g_runtime_multiplayer_context;
    if (context == nullptr)
        return true;
    if (context->ram_code_gate != nullptr && context->ram_code_gate(pc, thumb) == 0)
        return false;
    if (context->ram_code_notify != nullptr)
        context->ram_code_notify(pc, context);
    return true;
}

// What a PC without a row gets, but for the strict mode's abort and the miss
// record: the code there was translated and has been rewritten since, so a
// proposal cannot cover it. Self-heal builds it from the bytes there now.
__attribute__((noinline)) void run_rewritten(std::uint32_t pc, std::uint32_t thumb) {
    HealedEntryFn healed = self_heal_take_entry(pc, thumb);
    if (healed == nullptr && self_heal_request(pc, thumb != 0))
        healed = self_heal_take_entry(pc, thumb);
    if (healed != nullptr) {
        healed();
        return;
    }
    if (g_runtime_multiplayer_context != nullptr)
        missing_native_entry(pc, thumb);
    runtime_interp_bridge(pc, thumb, 0, 0);
}

inline void set_thumb(std::uint32_t thumb) {
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_T_BIT) | (thumb != 0 ? CPSR_T_BIT : 0u);
}

// Part of the RAM-code hook call that keeps runtime_dispatch's own frame
// free of the saved flag.
__attribute__((noinline)) int ram_hook_ran(std::uint32_t pc, std::uint32_t thumb) {
    const std::uint8_t saved = g_runtime_yield_allowed;
    g_runtime_yield_allowed = 0;
    const int ran = g_runtime_ram_dispatch(pc, thumb);
    g_runtime_yield_allowed = saved;
    return ran;
}

__attribute__((noinline, cold)) std::uint32_t take_abandon_resume(std::uint32_t target) {
    const std::uint32_t want = g_runtime_abandon_resume_pc;
    const std::uint32_t thumb = g_runtime_abandon_resume_thumb != 0 ? 1u : 0u;
    g_runtime_abandon_resume_pc = 0;
    g_runtime_abandon_resume_thumb = 0;
    std::fprintf(
        stderr, "runtime_dispatch: abandon-resume intercept want=0x%08X got=0x%08X (thumb=%u)\n",
        static_cast<unsigned>(want), static_cast<unsigned>(target), static_cast<unsigned>(thumb));
    if (want != (target & ~1u)) {
        g_cpu.R[15] = want;
        target = want;
    }
    set_thumb(thumb);
    return target;
}

} // namespace

const DispatchEntry* runtime_dispatch_lookup(const DispatchEntry* table, std::uint32_t count,
                                             std::uint32_t pc, std::uint8_t thumb) {
    return lookup(table, count, pc, thumb != 0 ? 1u : 0u);
}

bool runtime_has_native_entry(std::uint32_t pc, std::uint32_t thumb) {
    pc &= ~1u;
    const DispatchTable& t = table_for(pc);
    const DispatchEntry* row = lookup(t.rows, *t.count, pc, thumb != 0 ? 1u : 0u);
    return row != nullptr && enterable(t, row, pc);
}

extern "C" void runtime_dispatch(std::uint32_t target) {
    if (g_runtime_unwind_requested != 0) {
        g_cpu.R[15] = g_runtime_unwind_pc;
        return;
    }
    if (g_runtime_abandon_resume_pc != 0)
        target = take_abandon_resume(target);
    const std::uint32_t pc = target & ~1u;
    if (g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceDispatch, pc, target, 0, 0);
    const std::uint32_t thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u;
    const RuntimeExecutionContext* const context = g_runtime_multiplayer_context;
    if (context != nullptr && claimed(*context, pc, thumb))
        return;

    if (g_runtime_force_interp != nullptr && g_runtime_force_interp(pc, thumb) != 0) {
        if (context != nullptr)
            no_native_coverage();
        runtime_interp_bridge(pc, thumb, 0, 0);
        return;
    }
    if (pc - 0x02000000u <= 0x01FFFFFFu && g_runtime_ram_dispatch != nullptr &&
        ram_hook_asked(pc, thumb) && ram_hook_ran(pc, thumb) != 0)
        return;

    const DispatchTable& t = table_for(pc);
    const DispatchEntry* row = lookup(t.rows, *t.count, pc, thumb);
    if (row != nullptr) {
        if (!enterable(t, row, pc)) [[unlikely]] {
            run_rewritten(pc, thumb);
            return;
        }
        g_runtime_resume_pc = row->resume_point == 1 ? pc : 0u;
        row->fn(); // sibling call: the chain of guest transfers stays flat
        return;
    }
    if (const HealedEntryFn healed = self_heal_take_entry(pc, thumb)) {
        healed(); // sibling call, as for a table row
        return;
    }
    if (context != nullptr)
        missing_native_entry(pc, thumb);
    runtime_dispatch_miss(target);
}

extern "C" void runtime_dispatch_with_exchange(std::uint32_t target) {
    set_thumb(target & 1u);
    if (g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceExchange, target & ~1u, target, 0, 0);
    runtime_dispatch(target);
}

void runtime_dispatch_tls() {
    runtime_dispatch(g_runtime_dispatch_tls_target);
}

void runtime_dispatch_with_exchange_tls() {
    runtime_dispatch_with_exchange(g_runtime_dispatch_tls_target);
}

void runtime_set_dispatch_tables_for_test(const DispatchEntry* game, std::uint32_t game_count,
                                          const DispatchEntry* bios, std::uint32_t bios_count) {
    g_test_game_count = game_count;
    g_test_bios_count = bios_count;
    g_game = game != nullptr ? DispatchTable{game, &g_test_game_count}
                             : DispatchTable{g_game_dispatch_table, &g_game_dispatch_count};
    g_bios = bios != nullptr ? DispatchTable{bios, &g_test_bios_count}
                             : DispatchTable{g_bios_dispatch_table, &g_bios_dispatch_count};
    halvane::dispatch_cache_reset_for_tests();
    halvane::ram_code_forget_entries();
}
