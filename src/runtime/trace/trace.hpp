// The runtime's diagnostic histories: the 4,096-event trace ring (recorded
// behind g_runtime_trace_enabled, with the armed abort triggers), the
// instruction ring (behind g_runtime_insn_trace, allocated on first use), the
// IRQ and SWI logs, their file writers, and the dump of the newest events
// that every diagnosed abort prints. Recording and copying happen on the guest
// thread (or while the core is parked); recording takes no lock, allocates
// nothing once a ring exists and prints nothing unless a trigger fires.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime_abi.h"

// Trace event types (the `type` of RuntimeTraceEntry).
enum : std::uint32_t {
    kTraceDispatch = 1,
    kTraceExchange = 2,
    kTraceSwi = 3,
    kTraceMemWrite = RUNTIME_TRACE_MEM_WRITE,
    kTraceBranch = RUNTIME_TRACE_BRANCH,
    kTraceIrq = 6,
    kTraceCall = 7,
    kTraceMemRead = 8,
};

struct RuntimeTraceEntry {
    std::uint32_t seq; // from 1
    std::uint64_t cycles;
    std::uint32_t type;
    std::uint32_t pc;
    std::uint32_t cpsr;
    std::uint32_t addr;
    std::uint32_t value;
    std::uint32_t aux;
    std::uint32_t r0, r1, r2, r3, r4, r5, r12, sp, lr;
};
static_assert(sizeof(RuntimeTraceEntry) == 80 && offsetof(RuntimeTraceEntry, cycles) == 8 &&
                  offsetof(RuntimeTraceEntry, r0) == 40 && offsetof(RuntimeTraceEntry, lr) == 72,
              "RuntimeTraceEntry layout");

struct InsnTraceRecord {
    std::uint64_t cycles;
    std::uint32_t pc;
    std::uint32_t cpsr;
    std::uint32_t r[16];
};
static_assert(sizeof(InsnTraceRecord) == 80 && offsetof(InsnTraceRecord, r) == 16,
              "InsnTraceRecord layout");

struct IrqLogRecord {
    std::uint64_t cycles;
    std::uint32_t src; // IE AND IF
    std::uint32_t ret;
    std::uint32_t cpsr;
    std::uint32_t from_halt;
};
static_assert(sizeof(IrqLogRecord) == 24 && offsetof(IrqLogRecord, from_halt) == 20,
              "IrqLogRecord layout");

struct SwiLogRecord {
    std::uint64_t cycles;
    std::uint32_t imm;
    std::uint32_t ret;
    std::uint32_t r0, r1, r2;
    std::uint32_t lr;      // R14 before the SWI
    std::uint32_t iwflags; // the word at 0x03007FF8
};
static_assert(sizeof(SwiLogRecord) == 40 && offsetof(SwiLogRecord, iwflags) == 32,
              "SwiLogRecord layout");

constexpr std::uint32_t kTraceRingSize = 4096;
constexpr std::uint32_t kInsnRingSize = 8388608;
constexpr std::uint32_t kIrqLogSize = 131072;
constexpr std::uint32_t kSwiLogSize = 131072;

extern "C" {

// Start-up: counters and clock cleared, switches read (see trace_init.cpp).
void runtime_trace_init(void);
void runtime_trace_static_init(void);
// After state loads and rewinds: instruction ring and SWI-return ledger empty.
void runtime_reset_history(void);
std::uint32_t runtime_current_pc(void);

// Records unconditionally, then checks the abort triggers; callers test
// g_runtime_trace_enabled first.
void runtime_trace_record(std::uint32_t type, std::uint32_t pc, std::uint32_t addr,
                          std::uint32_t value, std::uint32_t aux);
// Prints the newest n events to standard error, oldest first, symbolised.
void runtime_trace_dump(std::uint32_t n);
// The newest min(n, held) events, oldest first; 0 while tracing is off.
std::uint32_t runtime_trace_copy(RuntimeTraceEntry* out, std::uint32_t n);
std::uint32_t runtime_trace_count(void);

std::uint32_t runtime_insn_fp_count(void);
// "GFP1" file of the whole ring; 0 and no file on any failure.
std::uint32_t runtime_insn_fp_save(const char* path);
// CSV of the newest n records (all when n is 0 or above the count).
std::uint32_t runtime_insn_fp_save_csv(const char* path, std::uint32_t n);
std::uint32_t runtime_insn_fp_cycles_at_pc(std::uint32_t pc, std::uint32_t max, std::uint64_t* out);

std::uint32_t runtime_irq_log_record(std::uint32_t src, std::uint32_t ret, std::uint32_t cpsr);
std::uint32_t runtime_irq_log_save_csv(const char* path);
std::uint32_t runtime_irq_log_count(void);
std::uint32_t runtime_irq_log_copy(IrqLogRecord* out, std::uint32_t n);

// Records only while HALVANE_SWI_LOG is set (read once).
void runtime_swi_log_record(std::uint32_t imm, std::uint32_t ret, std::uint32_t r0,
                            std::uint32_t r1, std::uint32_t r2, std::uint32_t lr,
                            std::uint32_t iwflags);
std::uint32_t runtime_swi_log_save_csv(const char* path);
std::uint32_t runtime_swi_log_count(void);

} // extern "C"

namespace halvane {

// As runtime_insn_fp_save_csv, but an empty (or never allocated) ring still
// gives a file holding the header.
std::uint32_t insn_fp_save_csv_tail(const char* path, std::uint32_t n);

// HALVANE_TRACE_DUMP_DEPTH in C notation; `fallback` when unset, not a number or 0.
std::uint32_t trace_dump_depth(std::uint32_t fallback);

// Empties every history and forgets the symbol tables (switches stay cached).
void trace_reset_for_tests();
// Makes the next first-use allocation of a lazily allocated ring fail.
void trace_set_alloc_failure_for_tests(bool fail);

} // namespace halvane
