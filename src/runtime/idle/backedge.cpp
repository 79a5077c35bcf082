// The visit of a loop head: one hash lookup and a 17-word compare against
// the last visit; a site allocates only when its head is first seen.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"
#include "runtime/idle/internal.hpp"

std::uint64_t g_runtime_vcount_spin_elisions = 0;

namespace {

constexpr std::uint32_t kVcountAddr = 0x04000006;

struct Stats {
    std::uint64_t skip_ops = 0;
    std::uint64_t iterations = 0;
    std::uint64_t cycles = 0;
};

// Defined before the switch below registers the exit report, so the report
// runs before the map is destroyed.
std::unordered_map<std::uint32_t, IdleLoopSite> g_sites;
Stats g_stats;

const bool g_elision_on = halvane::idle::read_switches_and_register_reports();

bool vcount_spin_allowed() {
    static const bool allowed =
        runtime_parse_on_unless_zero(std::getenv("HALVANE_VCOUNT_SPIN_ELISION"));
    return allowed;
}

// The newest IO load was made by the loop's head and covered VCOUNT.
bool is_vcount_spin(std::uint32_t t) {
    const RuntimeLastIo& io = g_runtime_last_io;
    return vcount_spin_allowed() && io.pc == t && io.size != 0 && io.addr <= kVcountAddr &&
           io.addr + io.size > kVcountAddr;
}

bool machine_unchanged(const IdleLoopSite& s, bool spin) {
    if (s.cpsr != g_cpu.cpsr || s.prefetch_head != g_runtime_waits.prefetch_head ||
        std::memcmp(s.regs, g_cpu.R, sizeof s.regs) != 0)
        return false;
    // A VCOUNT spin's own load counts, and so does the catch-up it ran.
    const std::uint64_t rise = g_runtime_io_accesses - s.activity;
    if (spin)
        return rise <= 2;
    // A loop with no IO access of its own reads the same memory across quiet
    // catch-ups: its period stays learnt through the events it waits out.
    return rise == g_runtime_quiet_catch_ups - s.quiet;
}

void skip(IdleLoopSite& s, std::uint64_t p, bool spin) {
    if (s.repeats < INT32_MAX)
        ++s.repeats;
    // A stop asked for from another thread is honoured at the loop's next
    // check; a skip to the budget's end, many lines away under the sparse
    // budget, would only delay it.
    if (__atomic_load_n(&g_runtime_stop_requested, __ATOMIC_RELAXED) != 0)
        return;
    // A VCOUNT spin also stops short of the picture chip's next event, where
    // what it reads changes; the sparse budget may run past it.
    const std::int64_t budget = g_runtime_budget;
    const std::int64_t room = spin ? std::min(budget, runtime_cycles_to_picture_event()) : budget;
    if (s.repeats <= 0 || static_cast<std::int64_t>(p) >= room ||
        static_cast<std::uint64_t>(room - 1) < p)
        return;
    // Stops short of the next event: the room left is 1 to p.
    const std::uint64_t u = static_cast<std::uint64_t>(room - 1) / p;
    const std::uint64_t g = u * p;
    // A stop asked for between the check above and the clock's move would
    // find the clock already many lines on: the move is published first,
    // then the request read again, and the skip taken back when one came.
    // A requester that read the moved clock sees its reads far apart.
    const std::uint64_t clk = g_runtime_clk;
    __atomic_store_n(&g_runtime_clk, clk + g, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&g_runtime_stop_requested, __ATOMIC_SEQ_CST) != 0) {
        __atomic_store_n(&g_runtime_clk, clk, __ATOMIC_SEQ_CST);
        return;
    }
    ++g_stats.skip_ops;
    g_stats.iterations += u;
    g_stats.cycles += g;
    g_runtime_pending += static_cast<std::int64_t>(g);
    g_runtime_budget = budget - static_cast<std::int64_t>(g);
    if (spin)
        ++g_runtime_vcount_spin_elisions;
}

void snapshot(IdleLoopSite& s) {
    std::memcpy(s.regs, g_cpu.R, sizeof s.regs);
    s.cpsr = g_cpu.cpsr;
    s.prefetch_head = g_runtime_waits.prefetch_head;
    s.clk = g_runtime_clk;
    s.activity = g_runtime_io_accesses;
    s.quiet = g_runtime_quiet_catch_ups;
    s.visited = 1;
}

IdleLoopSite& site_for(std::uint32_t t) {
    const auto it = g_sites.find(t);
    if (it != g_sites.end()) [[likely]]
        return it->second;
    return g_sites.try_emplace(t, IdleLoopSite{}).first->second;
}

} // namespace

extern "C" void runtime_idle_backedge(std::uint32_t target_pc) {
    if (g_runtime_bridge_mode != 0 || !g_elision_on || g_runtime_speculative != 0)
        return;
    IdleLoopSite& s = site_for(target_pc);
    const bool spin = is_vcount_spin(target_pc);
    if (s.visited != 0 && machine_unchanged(s, spin) && g_runtime_clk != s.clk) {
        const std::uint64_t p = g_runtime_clk - s.clk;
        if (s.period_valid != 0 && s.period == p) {
            skip(s, p, spin);
        } else {
            s.period = p;
            s.period_valid = 1;
            s.repeats = 0;
        }
    } else {
        s.period_valid = 0;
        s.repeats = 0;
    }
    snapshot(s);
}

void runtime_idle_stats(std::uint64_t* iterations, std::uint64_t* cycles, std::uint64_t* skip_ops) {
    if (iterations != nullptr)
        *iterations = g_stats.iterations;
    if (cycles != nullptr)
        *cycles = g_stats.cycles;
    if (skip_ops != nullptr)
        *skip_ops = g_stats.skip_ops;
}

std::size_t runtime_idle_site_count() {
    return g_sites.size();
}

IdleLoopSite* runtime_idle_site(std::uint32_t target_pc) {
    const auto it = g_sites.find(target_pc);
    return it != g_sites.end() ? &it->second : nullptr;
}

void runtime_idle_clear_sites() {
    g_sites.clear();
}

bool runtime_idle_elision_on() {
    return g_elision_on;
}

void halvane::idle_reset_for_tests() {
    g_sites.clear();
    g_stats = {};
    g_runtime_vcount_spin_elisions = 0;
}
