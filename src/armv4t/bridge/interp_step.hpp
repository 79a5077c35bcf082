// What the dispatch-miss bridge and the forced-interpreter step share: one
// guest instruction fetched and decoded from the live bus itself, its result
// handed to the runtime (SWI entry, exception-return bookkeeping, the cycle
// charge), and the loud end of an instruction the interpreter cannot run.
// Guest thread only.
#pragma once

#include <cstdint>

#include "armv4t/decoded_insn.hpp"
#include "armv4t/interpreter/cpu_state.hpp"
#include "armv4t/interpreter/prefetch_queue.hpp"

namespace gba {
class GbaBus;
}

namespace halvane::bridge {

inline constexpr std::uint32_t kBiosLastPc = 0x3FFF;
inline constexpr std::uint32_t kDumpEvents = 96;

// The interpreter's prefetched opcodes, kept from one step or slice to the
// next while nothing else ran in between: anything that moves the clock,
// enters an interrupt or loads a state on its own empties them. The queue
// is current when this answers (and the bus's open bus reads from it).
armv4t::PrefetchQueue& prefetch_queue(gba::GbaBus& bus);
// After the interpreter's last step, the clock it left; `irq_entries` the
// count of interrupt entries before that step's charge.
void keep_prefetch_queue(std::uint64_t irq_entries);

// The exec context of the instruction at `a` (so BIOS protection and open bus
// see it), the instruction record when tracing, then the fetch through the
// bus's own reads and the decode.
armv4t::DecodedInsn fetch_and_decode(gba::GbaBus& bus, std::uint32_t a, bool thumb);

// The decode of `raw` fetched at `a`, from the kept decodes when they hold
// it. The reference stays valid until the next decode.
const armv4t::DecodedInsn& decode_kept(std::uint32_t raw, std::uint32_t a, bool thumb);

// Runs `insn` on `cpu` as the forced-interpreter step does: data accesses
// through the translated-code bus functions, so the hardware is caught up
// before IO accesses exactly as translated code has it, and the cycles timed
// by the live wait tables. g_cpu must hold `cpu` (R15 the instruction's
// address) on entry. For the dispatch-miss bridge, which must leave the
// machine that the translated code or the forced interpreter would.
armv4t::StepResult execute_as_translated(armv4t::CpuState& cpu, gba::GbaBus& bus,
                                         const armv4t::DecodedInsn& insn, std::uint32_t* cycles);

// After `execute`: `cpu` goes to g_cpu; a SWI enters the BIOS with the return
// address after it, anything else charges `cycles` under `phase`.
void finish_step(armv4t::StepResult result, const armv4t::DecodedInsn& insn, armv4t::CpuState& cpu,
                 std::uint8_t mode_before, std::uint32_t cycles, const char* phase);

// After a forced-interpreter step, from g_cpu: BIOS reads are allowed while
// R15 is in the BIOS, and a CPU halted there latches the opcode after R15.
void after_step(gba::GbaBus& bus);

// True for results the interpreter cannot carry on from.
inline bool cannot_execute(armv4t::StepResult r) {
    return r == armv4t::StepResult::Undefined || r == armv4t::StepResult::NotImplemented;
}

// Stores `cpu`, prints `line` (already formatted), dumps the newest trace
// events and aborts.
[[noreturn]] void abort_after(const armv4t::CpuState& cpu, const char* line);

// Fuzzing and tests: a handler that abort_after calls first, after storing the
// state; one that throws ends the guest run there instead of the process
// (nothing the interpreter could not execute is ever run on). Null restores
// the abort.
using GuestFaultHandler = void (*)(const char* line);
void set_guest_fault_handler_for_tests(GuestFaultHandler handler);

// A halted CPU sleeps until the next hardware event, at most one frame at a
// time; an enabled request wakes it even while interrupts are masked.
void advance_halted(gba::GbaBus& bus);

// The bridge reads HALVANE_SELFHEAL_VERBOSE and HALVANE_BRIDGE_ENTRY_FP at its
// first entry; tests that change them call this to have them read again.
void reread_switches_for_tests();

} // namespace halvane::bridge
