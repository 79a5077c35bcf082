// The runtime trace ring: the newest 4,096 control-flow and memory events with
// a register snapshot, a static array written without allocation or lock.
#include <cstdio>

#include "runtime/symbols/symbols.hpp"
#include "runtime/trace/trace_internal.hpp"

namespace halvane::trace_detail {
namespace {

RuntimeTraceEntry g_slots[kTraceRingSize];
// Built over the static array, so unlike the logs it needs no allocate call before a push.
HistoryRing<RuntimeTraceEntry, kTraceRingSize> g_ring{g_slots};
// Keeps counting while slots are reused: after 5,000 events the ring holds numbers 905 to 5,000.
std::uint32_t g_seq = 0;

const char* type_name(std::uint32_t type) {
    static const char* const kNames[] = {"unknown", "dispatch", "exchange", "swi",  "mem_w",
                                         "branch",  "irq",      "call",     "mem_r"};
    // The type is the index into the table: 7 gives "call", while 9 and above fall back to
    // "unknown" instead of reading past the end.
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : kNames[0];
}

} // namespace

void trace_ring_clear() {
    g_ring.clear();
    g_seq = 0;
}

} // namespace halvane::trace_detail

using namespace halvane::trace_detail;

extern "C" {

void runtime_trace_record(std::uint32_t type, std::uint32_t pc, std::uint32_t addr,
                          std::uint32_t value, std::uint32_t aux) {
    RuntimeTraceEntry& e = g_ring.push();
    const std::uint32_t* r = g_cpu.R;
    // The values are matched by position and must follow the field order of RuntimeTraceEntry. R6
    // to R11 are not kept; R13 and R14 become sp and lr.
    e = {++g_seq, g_runtime_clk, type, pc,   g_cpu.cpsr, addr,  value, aux,  r[0],
         r[1],    r[2],          r[3], r[4], r[5],       r[12], r[13], r[14]};
    // Must come after the slot is filled, since the triggers read the finished entry.
    check_abort_triggers(e);
}

void runtime_trace_event(std::uint32_t type, std::uint32_t pc, std::uint32_t addr,
                         std::uint32_t value, std::uint32_t aux) {
    if (g_runtime_trace_enabled != 0)
        runtime_trace_record(type, pc, addr, value, aux);
}

std::uint32_t runtime_trace_copy(RuntimeTraceEntry* out, std::uint32_t n) {
    // The switch decides here, not the fill count: once tracing is turned off this gives 0, while
    // runtime_trace_count and the dump still see the events held.
    if (g_runtime_trace_enabled == 0)
        return 0;
    return g_ring.copy_newest(out, n);
}

std::uint32_t runtime_trace_count(void) {
    return g_ring.fill;
}

void runtime_trace_dump(std::uint32_t n) {
    // Keeps newest(n, i) within the events held: asked for 64 with 10 held, it prints 10.
    if (n > g_ring.fill)
        n = g_ring.fill;
    std::fprintf(stderr, "runtime_trace: last %u event(s)\n", static_cast<unsigned>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        const RuntimeTraceEntry& e = g_ring.newest(n, i);
        const halvane::SymbolTexts sym(e.pc, e.addr);
        std::fprintf(stderr,
                     "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X "
                     "r0=0x%08X r1=0x%08X r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X "
                     "sp=0x%08X lr=0x%08X\n",
                     e.seq, type_name(e.type), e.pc, sym.code, e.cpsr, e.addr, sym.data, e.value,
                     e.aux, e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
    std::fflush(stderr);
}

} // extern "C"
