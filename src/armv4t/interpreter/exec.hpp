// Internal to the interpreter: the per-instruction scratch record and the
// executors of each instruction class, called from CpuState::execute. What
// touches the bus is a template on the bus class (transfer_ops.hpp), so a
// final bus class gets its accesses and timing as direct calls.
#pragma once

#include "armv4t/interpreter/cpu_state.hpp"
#include "armv4t/interpreter/shifter.hpp"

#include <cstdint>

namespace armv4t::interp {

// The template argument of the executors when the kind is read from the
// record at run time (the plain path); any other value is the kind itself,
// fixed when the instruction was decoded.
inline constexpr std::uint16_t kKindAtRun = 0xFFFF;

template <std::uint16_t Kind> constexpr std::uint16_t kind_of(const DecodedInsn& insn) {
    return Kind == kKindAtRun ? insn.op : Kind;
}

// Operand 2 of data processing as far as it is known before the instruction
// runs: read from the record (AtRun), or fixed at decode time.
enum class Op2Form : std::uint8_t {
    AtRun,
    Imm,      // an immediate
    ShiftImm, // a register shifted by an immediate
    ShiftReg, // a register shifted by a register
};

template <Op2Form Form> constexpr bool op2_is_register(const ShifterOperand& op) {
    return Form == Op2Form::AtRun ? op.is_register != 0 : Form != Op2Form::Imm;
}
template <Op2Form Form> constexpr bool op2_by_register(const ShifterOperand& op) {
    return Form == Op2Form::AtRun ? op.is_register != 0 && op.by_register != 0
                                  : Form == Op2Form::ShiftReg;
}

constexpr Op2Form op2_form(const ShifterOperand& op) {
    if (op.is_register == 0)
        return Op2Form::Imm;
    return op.by_register != 0 ? Op2Form::ShiftReg : Op2Form::ShiftImm;
}

// The destination of data processing as far as it is known before the
// instruction runs: read from the record (AtRun), or fixed at decode time as
// a register below R15 whose flags are left (Reg) or set (RegFlags).
enum class DestForm : std::uint8_t {
    AtRun,
    Reg,
    RegFlags,
};

constexpr DestForm dest_form(const DecodedInsn& insn) {
    if (insn.rd == 15)
        return DestForm::AtRun;
    return insn.s != 0 ? DestForm::RegFlags : DestForm::Reg;
}

// The register list of a block transfer as far as it is known before the
// instruction runs: read from the record (AtRun), or fixed at decode time as
// a non-empty list without the S bit, moving the current bank's registers,
// with R15 (WithPc) or without it (Regs).
enum class BlockForm : std::uint8_t {
    AtRun,
    Regs,
    WithPc,
};

constexpr BlockForm block_form(const BlockOperands& b) {
    if (b.psr_user != 0 || b.reglist == 0)
        return BlockForm::AtRun;
    return (b.reglist & 0x8000u) != 0 ? BlockForm::WithPc : BlockForm::Regs;
}

// The condition as far as it is known before the instruction runs: tested
// against the flags (AtRun), or AL, fixed at decode time.
enum class CondForm : std::uint8_t {
    AtRun,
    Always,
};

inline constexpr std::uint8_t kCondAlways = 14;

// How the game-pak prefetch correction applies to the instruction.
enum class PrefetchRule : std::uint8_t {
    None,
    Access,   // single or block transfer below the cartridge: Y = X (+1 for loads)
    Multiply, // always, Y = X
};

struct StepInfo {
    bool timed = false;      // a cycle count is wanted
    bool bus_timing = false; // ... and the bus has timing of its own
    std::uint32_t extra = 0; // data-access or multiply cycles (X)
    std::uint32_t data_address = 0;
    PrefetchRule prefetch = PrefetchRule::None;
    bool load = false;
    std::uint32_t fetch_wait = 0;     // the instruction's own fetch, taken before it runs
    std::uint32_t prefetch_delta = 0; // Access rule: the correction, added modulo 2^32
    bool register_shift = false;
    bool pc_written = false;
    bool psr_restored = false;
};

// Cycles of one data access; 1 on a bus without timing.
template <class B>
inline std::uint32_t access_cost(B& bus, const StepInfo& info, std::uint32_t address,
                                 std::uint8_t width, bool sequential) {
    return info.bus_timing ? bus.access_cycles(address, width, sequential) : 1u;
}

// The data-access cost of a transfer and its game-pak prefetch correction,
// taken before the transfer touches the bus: a store to WAITCNT must not
// change the timing of the instruction that makes it.
template <class B>
inline void charge_access(B& bus, const DecodedInsn& insn, StepInfo& info, std::uint32_t address,
                          std::uint32_t cost, bool load) {
    info.extra = cost;
    info.data_address = address;
    info.load = load;
    info.prefetch = PrefetchRule::Access;
    if (info.bus_timing && address < 0x08000000u) {
        const std::uint32_t y = cost + (load ? 1u : 0u);
        info.prefetch_delta = bus.prefetch_adjust(y, insn.pc, insn.thumb != 0) - y;
    }
}

// R15 = value aligned for the instruction's state (loads and data processing).
inline void write_pc_aligned(CpuState& cpu, const DecodedInsn& insn, std::uint32_t value,
                             StepInfo& info) {
    cpu.r[15] = value & (insn.thumb ? ~1u : ~3u);
    info.pc_written = true;
}

void exec_psr_transfer(CpuState& cpu, const DecodedInsn& insn);

} // namespace armv4t::interp
