// Stand-in for the runtime trace's IRQ log until the trace lands: the same
// record and the same three calls, kept in a fixed ring. Delete both files
// (and include runtime/trace/trace.hpp) once the trace's log is in.
#pragma once

#include <cstddef>
#include <cstdint>

struct IrqLogRecord {
    std::uint64_t cycles;
    std::uint32_t src; // IE AND IF
    std::uint32_t ret;
    std::uint32_t cpsr;
    std::uint32_t from_halt;
};
static_assert(sizeof(IrqLogRecord) == 24 && offsetof(IrqLogRecord, from_halt) == 20,
              "IrqLogRecord layout");

extern "C" {
std::uint32_t runtime_irq_log_record(std::uint32_t src, std::uint32_t ret, std::uint32_t cpsr);
std::uint32_t runtime_irq_log_count(void);
std::uint32_t runtime_irq_log_copy(IrqLogRecord* out, std::uint32_t n);
}

void irq_log_stand_in_reset();
