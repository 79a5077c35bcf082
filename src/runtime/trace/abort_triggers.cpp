// Switches that stop the process at a chosen trace event, with the newest
// events printed. Each is read from the environment at the first recorded
// event and cached; once none is armed an event costs one test.
#include <cstdio>
#include <cstdlib>

#include "runtime/catchup/catch_up.hpp"
#include "runtime/symbols/symbols.hpp"
#include "runtime/trace/trace_internal.hpp"

namespace halvane::trace_detail {
namespace {

// The switches as cached by load(). The environment is read once, so later changes to it have no
// effect.
struct Triggers {
    bool loaded = false;
    bool any = false;
    bool bios_write = false;
    bool mem_write = false;
    std::uint32_t mem_write_addr = 0;
    std::uint64_t mem_write_min_frame = 0;
    // Kept apart from the value because 0 is itself a value one may want to wait for.
    bool mem_write_any_value = true;
    std::uint32_t mem_write_value = 0;
    bool read_high = false;
    bool branches = false;
    std::uint64_t branches_left = 0;
    bool branch_pc = false;
    std::uint32_t branch_pc_value = 0;
};

Triggers g_triggers;

// A number in C notation (any base); false when unset or not a number.
bool env_number(const char* name, std::uint64_t* out) {
    const char* v = std::getenv(name);
    if (v == nullptr)
        return false;
    char* end = nullptr;
    // Base 0 follows the prefix: "0x10" is 16, "010" is 8 and "10" is 10. Text after the digits is
    // ignored, and end == v means there were no digits.
    const unsigned long long n = std::strtoull(v, &end, 0);
    if (end == v)
        return false;
    *out = n;
    return true;
}

// Presence alone counts, so a variable set to "0" or to nothing still arms its switch.
bool env_set(const char* name) {
    return std::getenv(name) != nullptr;
}

void load(Triggers& t) {
    t.loaded = true;
    std::uint64_t n = 0;
    t.bios_write = env_set("HALVANE_ABORT_ON_BIOS_WRITE");
    // The address arms this trigger; a minimum frame or a value given without it is not even read.
    if (env_number("HALVANE_ABORT_ON_MEM_WRITE_ADDR", &n)) {
        t.mem_write = true;
        t.mem_write_addr = static_cast<std::uint32_t>(n);
        if (env_number("HALVANE_ABORT_ON_MEM_WRITE_MIN_FRAME", &n))
            t.mem_write_min_frame = n;
        if (env_number("HALVANE_ABORT_ON_MEM_WRITE_VALUE", &n)) {
            t.mem_write_any_value = false;
            t.mem_write_value = static_cast<std::uint32_t>(n);
        }
    }
    t.read_high = env_set("HALVANE_ABORT_ON_MEM_READ_HIGH");
    if (const char* v = std::getenv("HALVANE_ABORT_AFTER_BRANCHES")) {
        char* end = nullptr;
        // Parsed as signed so that a negative count can be seen and refused, where strtoull would
        // turn "-1" into a huge one. Only decimal is accepted here.
        const long long k = std::strtoll(v, &end, 10);
        if (end != v && k >= 0) {
            t.branches = true;
            t.branches_left = static_cast<std::uint64_t>(k);
        }
    }
    if (env_number("HALVANE_ABORT_ON_BRANCH_PC", &n)) {
        t.branch_pc = true;
        t.branch_pc_value = static_cast<std::uint32_t>(n);
    }
    // A new switch must be added to this test, or check_abort_triggers returns before reaching it.
    t.any = t.bios_write || t.mem_write || t.read_high || t.branches || t.branch_pc;
}

// The dump has to come first, since abort ends the process and the history in memory goes with it.
[[noreturn]] void abort_with_dump(std::uint32_t depth) {
    runtime_trace_dump(depth);
    std::abort();
}

} // namespace

// Runs for a recorded event and returns normally unless an armed switch matches. For writes, reads
// and branches, e.addr is the address written, the address read and the branch target.
void check_abort_triggers(const RuntimeTraceEntry& e) {
    Triggers& t = g_triggers;
    if (!t.loaded)
        load(t);
    if (!t.any)
        return;
    if (e.type == kTraceMemWrite) {
        if (t.bios_write && e.addr <= 0x3FFF) {
            std::fprintf(stderr,
                         "runtime_trace: generated BIOS-region write pc=0x%08X addr=0x%08X "
                         "value=0x%08X width=%u\n",
                         e.pc, e.addr, e.value, e.aux);
            abort_with_dump(96);
        }
        // The address must equal the recorded one: a 4-byte write recorded at 0x03000000 does not
        // match a watch on 0x03000002, although it covers it. The frame limit is inclusive and
        // counts vblank starts.
        if (t.mem_write && e.addr == t.mem_write_addr &&
            g_runtime_vblank_starts >= t.mem_write_min_frame &&
            (t.mem_write_any_value || e.value == t.mem_write_value)) {
            const halvane::SymbolTexts sym(e.pc, e.addr);
            std::fprintf(stderr,
                         "runtime_trace: mem-write-addr abort pc=0x%08X%s addr=0x%08X%s "
                         "value=0x%08X width=%u (vblanks=%llu)\n",
                         e.pc, sym.code, e.addr, sym.data, e.value, e.aux,
                         static_cast<unsigned long long>(g_runtime_vblank_starts));
            // This depth can be changed through HALVANE_TRACE_DUMP_DEPTH; the other triggers use
            // fixed depths.
            abort_with_dump(halvane::trace_dump_depth(160));
        }
    } else if (e.type == kTraceMemRead) {
        // On the GBA this is where cartridge save memory begins; everything above it matches as
        // well.
        if (t.read_high && e.addr >= 0x0E000000u) {
            std::fprintf(stderr,
                         "runtime_trace: high mem-read abort pc=0x%08X addr=0x%08X value=0x%08X "
                         "width=%u\n",
                         e.pc, e.addr, e.value, e.aux);
            abort_with_dump(160);
        }
    } else if (e.type == kTraceBranch) {
        if (t.branches) {
            // The count is how many branches may pass: with 2 the third one aborts, with 0 the
            // first.
            if (t.branches_left > 0) {
                --t.branches_left;
            } else {
                std::fprintf(stderr, "runtime_trace: branch abort at pc=0x%08X target=0x%08X\n",
                             e.pc, e.addr);
                abort_with_dump(96);
            }
        }
        // Compares the address the branch was made from, not its target.
        if (t.branch_pc && e.pc == t.branch_pc_value) {
            std::fprintf(stderr, "runtime_trace: branch-pc abort at pc=0x%08X target=0x%08X\n",
                         e.pc, e.addr);
            abort_with_dump(160);
        }
    }
}

} // namespace halvane::trace_detail

namespace halvane {

// An unset variable, one that is not a number and 0 all give the fallback.
std::uint32_t trace_dump_depth(std::uint32_t fallback) {
    std::uint64_t n = 0;
    if (!trace_detail::env_number("HALVANE_TRACE_DUMP_DEPTH", &n) || n == 0)
        return fallback;
    // Larger values are clamped, because a plain cast would turn 0x100000001 into a depth of 1.
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

} // namespace halvane
