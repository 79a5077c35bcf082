/*
 * Walks kRamCodeRows in order and runs the twin of the first row whose instruction set and bytes
 * match; with no match it returns 0 and leaves the registers alone. A row may ask for copy_guard,
 * which runs between the match and the twin and can zero r2. The trace helpers just print g_cpu,
 * and the clamp line counter carries over from call to call.
 */
#include "game/ram_code_hook.hpp"

#include <cstdio>
#include <cstdlib>

#include "game/game_addresses.hpp"
#include "runtime/runtime_abi.h"

namespace zeth {
namespace {

constexpr int kClampLineCap = 32;
int g_clamp_lines = 0;

bool tracing() {
    static const bool on = std::getenv("ZETH_DISPATCH_LOG") != nullptr;
    return on;
}

bool in_trace_window(std::uint32_t pc) {
    // A pc below kTraceFirst wraps to a large unsigned value, so one comparison tests both ends.
    return pc - kTraceFirst <= kTraceSpan;
}

void trace(const char* label, std::uint32_t pc) {
    const GbaCpuState& c = g_cpu;
    std::fprintf(stderr, "[dl] %-14s pc=%08X r2=%08X r3=%08X r0=%08X r1=%08X sp=%08X lr=%08X\n",
                 label, static_cast<unsigned>(pc), static_cast<unsigned>(c.R[2]),
                 static_cast<unsigned>(c.R[3]), static_cast<unsigned>(c.R[0]),
                 static_cast<unsigned>(c.R[1]), static_cast<unsigned>(c.R[13]),
                 static_cast<unsigned>(c.R[14]));
}

bool matches_rom(std::uint32_t at, std::uint32_t source, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i)
        if (bus_read_u8(at + i) != bus_read_u8(source + i))
            return false;
    return true;
}

void copy_guard(std::uint32_t pc) {
    GbaCpuState& c = g_cpu;
    if (c.R[2] <= kCopyGuardMaxCount)
        return;
    if (g_clamp_lines < kClampLineCap) {
        ++g_clamp_lines;
        std::fprintf(stderr,
                     "[zeth] copy-guard: clamped count=0x%08X r3=0x%08X r0=0x%08X r1=0x%08X "
                     "pc=0x%08X\n",
                     static_cast<unsigned>(c.R[2]), static_cast<unsigned>(c.R[3]),
                     static_cast<unsigned>(c.R[0]), static_cast<unsigned>(c.R[1]),
                     static_cast<unsigned>(pc));
    }
    // Done even once the line cap is reached: the cap limits the log, not the clamp.
    c.R[2] = 0;
}

bool row_matches(const RamCodeRow& row, std::uint32_t pc) {
    // This form is entered two bytes ahead of the copied routine, so the comparison starts at
    // kTwoEarlyPc + 2.
    if (row.rule == RamCodeRule::kTwoEarly)
        return pc == kTwoEarlyPc && matches_rom(kTwoEarlyPc + 2, row.source, row.length);
    return matches_rom(pc, row.source, row.length);
}

} // namespace

int ram_code_hook(std::uint32_t pc, std::uint32_t thumb) {
    const bool on = tracing();
    const bool shown = on && in_trace_window(pc);
    if (shown)
        trace("enter", pc);
    const bool want_thumb = thumb != 0;
    // Tested before the table, so a Thumb entry with the marker in r2 goes back to the caller even
    // where a row would match.
    if (want_thumb && g_cpu.R[2] == kResumeMarkerR2) {
        if (shown)
            trace("resume-passthru", pc);
        return 0;
    }
    for (const RamCodeRow& row : kRamCodeRows) {
        // The byte comparison comes last because it reads guest memory for up to the row's whole
        // length.
        if (row.thumb != want_thumb || row.twin == nullptr || !row_matches(row, pc))
            continue;
        // The early form is traced wherever tracing is on.
        if (shown || (on && row.rule == RamCodeRule::kTwoEarly))
            trace(row.label, pc);
        if (row.copy_guard)
            copy_guard(pc);
        g_runtime_resume_pc = 0; // the twin starts at its entry
        row.twin();
        return 1;
    }
    if (want_thumb && shown)
        trace("fall", pc);
    return 0;
}

void ram_code_hook_reset_for_tests() {
    g_clamp_lines = 0;
}

} // namespace zeth
