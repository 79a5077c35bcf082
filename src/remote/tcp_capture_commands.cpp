/*
 * Copies the interrupt log, the MMIO capture, the runtime trace and the cycle stamps of one pc out
 * of the runtime and prints them as JSON. The commands share one path: bound the requested count,
 * copy into a static buffer as large as that bound, then format only as many records as the copy
 * returned. The trace comes through a callback that may be absent, while the other three call
 * runtime functions directly and need nothing from the callbacks. As the buffers outlive the call,
 * one command must not run on two threads at once.
 */
#include <vector>

#include "armv4t/emit/function.hpp"
#include "gba/io/mmio_capture.hpp"
#include "remote/tcp_inspect_commands.hpp"
#include "remote/tcp_request.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/trace/trace.hpp"

namespace halvane {

using armv4t::append_format;
using ull = unsigned long long;

namespace {

constexpr std::uint64_t kIrqDefault = 256;
constexpr std::uint64_t kMmioDefault = 4096;
constexpr std::uint64_t kTraceDefault = 128;
constexpr std::uint64_t kAnchorDefault = 256;
// Both the clamp on the count and the size of the copy buffers; the two have to stay equal, or a
// copy could run past its buffer.
constexpr std::uint64_t kCopyMax = 65536; // irq_cap, mmio_cap, cyc_anchor

// The clamp covers the fallback as well as a given value: a count of 100000 with a clamp of 65536
// yields 65536. The bound also makes the callers' narrowing of the result to 32 bits lossless.
std::uint64_t count_arg(std::string_view line, std::initializer_list<std::string_view> keys,
                        std::uint64_t fallback, std::uint64_t clamp) {
    std::uint64_t n = fallback;
    tcp_arg_first(line, keys, n);
    return n < clamp ? n : clamp;
}

} // namespace

void tcp_irq_cap(std::string_view line, std::string& reply) {
    reply.clear();
    const std::uint64_t n = count_arg(line, {"\"count\"", "\"max\""}, kIrqDefault, kCopyMax);
    static std::vector<IrqLogRecord> records;
    IrqLogRecord* out = tcp_reused_buffer(records, kCopyMax);
    const std::uint32_t count = runtime_irq_log_copy(out, static_cast<std::uint32_t>(n));
    append_format(reply, "{\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[",
                  runtime_irq_log_count(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const IrqLogRecord& r = out[i];
        append_format(
            reply, "%s{\"cycle\":%llu,\"src\":%u,\"ret\":%u,\"cpsr\":%u,\"from_halt\":%u}",
            i == 0 ? "" : ",", static_cast<ull>(r.cycles), r.src, r.ret, r.cpsr, r.from_halt);
    }
    reply += "]}";
}

void tcp_mmio_cap(std::string_view line, std::string& reply) {
    reply.clear();
    const std::uint64_t n = count_arg(line, {"\"count\"", "\"max\""}, kMmioDefault, kCopyMax);
    const std::uint64_t total = gba::mmio_capture_total();
    const std::uint64_t oldest = gba::mmio_capture_oldest();
    // Without a "start" the newest n entries are chosen: a total of 10000 and n = 4096 start at
    // 5904. When n covers the whole total, the start is the oldest entry still held.
    std::uint64_t start = 0;
    if (!tcp_arg_u64(line, "\"start\"", start))
        start = n < total ? total - n : oldest;
    static std::vector<gba::MmioCaptureEntry> entries;
    gba::MmioCaptureEntry* out = tcp_reused_buffer(entries, kCopyMax);
    std::uint64_t first = start;
    std::uint64_t count = 0;
    // With the capture off, nothing recorded or a count of 0, the copy is skipped. The reply is
    // still ok, with no entries and `first` equal to the start.
    if (gba::mmio_capture_enabled() && total > 0 && n > 0)
        count = gba::mmio_capture_copy(start, n, out, &first);
    append_format(reply,
                  "{\"ok\":true,\"enabled\":%s,\"total\":%llu,\"oldest\":%llu,\"first\":%llu,"
                  "\"count\":%llu,\"entries\":[",
                  gba::mmio_capture_enabled() ? "true" : "false", static_cast<ull>(total),
                  static_cast<ull>(oldest), static_cast<ull>(first), static_cast<ull>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const gba::MmioCaptureEntry& e = out[i];
        append_format(reply,
                      "%s{\"cycle\":%llu,\"addr\":%llu,\"value\":%llu,\"size\":%u,\"pc\":%llu}",
                      i == 0 ? "" : ",", static_cast<ull>(e.cycle), static_cast<ull>(e.address),
                      static_cast<ull>(e.value), e.width, static_cast<ull>(e.pc));
    }
    reply += "]}";
}

void tcp_runtime_trace(const TcpDebugCallbacks& callbacks, std::string_view line,
                       std::string& reply) {
    reply.clear();
    // A std::function that is empty throws when called, so its absence has to be answered here.
    if (!callbacks.runtime_trace)
        return tcp_error_reply(reply, "runtime trace unavailable");
    // Clamped to the ring size rather than kCopyMax, since the buffer below holds kTraceRingSize
    // entries.
    const std::uint64_t n =
        count_arg(line, {"\"max\"", "\"count\""}, kTraceDefault, kTraceRingSize);
    static std::vector<RuntimeTraceEntry> events;
    RuntimeTraceEntry* out = tcp_reused_buffer(events, kTraceRingSize);
    const std::uint32_t count = callbacks.runtime_trace(out, static_cast<unsigned>(n));
    // The switch is reported next to the count, so an empty list with tracing off can be told from
    // one with no events.
    append_format(reply, "{\"ok\":true,\"enabled\":%s,\"count\":%u,\"entries\":[",
                  g_runtime_trace_enabled != 0 ? "true" : "false", count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const RuntimeTraceEntry& e = out[i];
        append_format(reply,
                      "%s{\"seq\":%u,\"cycles\":%llu,\"kind\":%u,\"pc\":%u,\"cpsr\":%u,\"addr\":%u,"
                      "\"value\":%u,\"aux\":%u,\"r0\":%u,\"r1\":%u,\"r2\":%u,\"r3\":%u,\"r4\":%u,"
                      "\"r5\":%u,\"r12\":%u,\"r13\":%u,\"r14\":%u}",
                      i == 0 ? "" : ",", e.seq, static_cast<ull>(e.cycles), e.type, e.pc, e.cpsr,
                      e.addr, e.value, e.aux, e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp,
                      e.lr);
    }
    reply += "]}";
}

void tcp_cyc_anchor(std::string_view line, std::string& reply) {
    reply.clear();
    std::uint64_t pc = 0;
    // The pc is the one argument without a default: without it there is nothing to look up, so the
    // command ends in an error.
    if (!tcp_arg_u64(line, "\"pc\"", pc))
        return tcp_error_reply(reply, "missing pc");
    const std::uint64_t n =
        count_arg(line, {"\"hits\"", "\"count\"", "\"max\""}, kAnchorDefault, kCopyMax);
    static std::vector<std::uint64_t> stamps;
    std::uint64_t* out = tcp_reused_buffer(stamps, kCopyMax);
    const std::uint32_t count = runtime_insn_fp_cycles_at_pc(static_cast<std::uint32_t>(pc),
                                                             static_cast<std::uint32_t>(n), out);
    // "armed" turns whatever value the trace flag holds into 0 or 1; "count" is the number of
    // stamps that follow.
    append_format(
        reply, "{\"ok\":true,\"pc\":%llu,\"armed\":%u,\"fp_count\":%u,\"count\":%u,\"cyc\":[",
        static_cast<ull>(pc), g_runtime_insn_trace != 0 ? 1u : 0u, runtime_insn_fp_count(), count);
    for (std::uint32_t i = 0; i < count; ++i)
        append_format(reply, i == 0 ? "%llu" : ",%llu", static_cast<ull>(out[i]));
    reply += "]}";
}

namespace tcp_commands {

// These handlers only give the functions above the common Handler signature; where the callbacks
// parameter has no name, the command does not use it.
void runtime_trace(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    tcp_runtime_trace(cb, line, reply);
}

void cyc_anchor(std::string_view line, const TcpDebugCallbacks&, std::string& reply) {
    tcp_cyc_anchor(line, reply);
}

void irq_cap(std::string_view line, const TcpDebugCallbacks&, std::string& reply) {
    tcp_irq_cap(line, reply);
}

void mmio_cap(std::string_view line, const TcpDebugCallbacks&, std::string& reply) {
    tcp_mmio_cap(line, reply);
}

} // namespace tcp_commands
} // namespace halvane
