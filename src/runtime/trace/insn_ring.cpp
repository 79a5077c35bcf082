// The instruction ring: one record per translated instruction while
// g_runtime_insn_trace is on, 640 MiB allocated zeroed at the first record,
// and its "GFP1" and CSV files.
#include <cstring>

#include "runtime/trace/trace_file.hpp"
#include "runtime/trace/trace_internal.hpp"

namespace halvane::trace_detail {
namespace {

// The slots stay null until the first record, so the readers below test for that before touching
// them.
HistoryRing<InsnTraceRecord, kInsnRingSize> g_ring;

constexpr const char* kCsvHeader =
    "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n";

} // namespace

// Resets the positions only. The slots stay allocated, and the old records are out of reach
// because fill is 0.
void insn_ring_clear() {
    g_ring.clear();
}

} // namespace halvane::trace_detail

using namespace halvane::trace_detail;

extern "C" {

std::uint32_t runtime_insn_fp(void) {
    if (g_ring.slots == nullptr && !g_ring.allocate()) {
        // Switching the trace off here keeps a failed allocation from being tried again at each
        // instruction.
        g_runtime_insn_trace = 0;
        return 0;
    }
    // Once the ring is full this slot still holds the oldest record, so the fields must all be set
    // anew.
    InsnTraceRecord& rec = g_ring.push();
    rec.cycles = g_runtime_clk;
    // Register 15 is also copied with the whole set below, so the pc and r15 columns of a CSV row
    // agree.
    rec.pc = g_cpu.R[15];
    rec.cpsr = g_cpu.cpsr;
    std::memcpy(rec.r, g_cpu.R, sizeof rec.r);
    return g_ring.fill;
}

std::uint32_t runtime_insn_fp_count(void) {
    return g_ring.fill;
}

std::uint32_t runtime_insn_fp_cycles_at_pc(std::uint32_t pc, std::uint32_t max,
                                           std::uint64_t* out) {
    if (out == nullptr || max == 0 || g_ring.slots == nullptr)
        return 0;
    std::uint32_t stored = 0;
    // Walks from oldest to newest and stops at max, so with five matches and max = 3 the two
    // newest are left out.
    for (std::uint32_t i = 0; i < g_ring.fill && stored < max; ++i) {
        const InsnTraceRecord& rec = g_ring.newest(g_ring.fill, i);
        if (rec.pc == pc)
            out[stored++] = rec.cycles;
    }
    return stored;
}

std::uint32_t runtime_insn_fp_save(const char* path) {
    if (path == nullptr || g_ring.slots == nullptr || g_ring.fill == 0)
        return 0;
    TraceFile file(path);
    if (!file.open())
        return 0;
    const std::uint32_t n = g_ring.fill;
    file.bytes("GFP1", 4);
    // The header gives the record size, then the count. Fields are written one by one and must add
    // up to that size: 8 + 4 + 4 + 16 * 4 = 80 bytes.
    file.u32(sizeof(InsnTraceRecord));
    file.u64(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const InsnTraceRecord& rec = g_ring.newest(n, i);
        file.u64(rec.cycles);
        file.u32(rec.pc);
        file.u32(rec.cpsr);
        for (std::uint32_t reg : rec.r)
            file.u32(reg);
    }
    // Reports 0 when the commit fails, even though the records had been handed to the file.
    return file.commit() ? n : 0;
}

std::uint32_t runtime_insn_fp_save_csv(const char* path, std::uint32_t n) {
    // With 500 records held, n = 0 or n = 900 writes all 500 and n = 200 the newest 200.
    return write_csv(
        path, g_ring, g_ring.held(n), kCsvHeader,
        [](TraceFile& file, std::uint32_t i, const InsnTraceRecord& rec) {
            const std::uint32_t* r = rec.r;
            // The 20 values must keep the order of the columns in kCsvHeader, where r[13] and
            // r[14] appear as sp and lr.
            file.text("%u,%llu,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
                      "0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X\n",
                      i, static_cast<unsigned long long>(rec.cycles), rec.pc, rec.cpsr, r[0], r[1],
                      r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13],
                      r[14], r[15]);
        });
}

} // extern "C"

std::uint32_t halvane::insn_fp_save_csv_tail(const char* path, std::uint32_t n) {
    if (path == nullptr)
        return 0;
    // An empty or never allocated ring takes the path below instead, which writes a file with just
    // the header row and returns 0.
    if (g_ring.slots != nullptr && g_ring.fill != 0)
        return runtime_insn_fp_save_csv(path, n);
    TraceFile file(path);
    if (file.open()) {
        file.text("%s", kCsvHeader);
        file.commit();
    }
    return 0;
}
