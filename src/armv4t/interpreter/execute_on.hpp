// One instruction on any bus class: condition, dispatch by kind, branches,
// and the cycle count. CpuState::execute runs it on the virtual `Bus`; a
// caller with a final bus class instantiates it for that class, so the
// accesses and the wait-state and prefetch timing become direct calls.
//
// `execute_as` is the one body: with kKindAtRun it reads the kind and the
// operand form from the record (`execute_on`, the plain path); with both
// fixed it is that instruction's own handler (handlers.hpp), the same code
// with the dispatch and the decode-time facts of the cycle rules folded.
#pragma once

#include "armv4t/interpreter/data_ops.hpp"
#include "armv4t/interpreter/exec.hpp"
#include "armv4t/interpreter/transfer_ops.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t::interp {

inline std::uint32_t insn_size(const DecodedInsn& insn) {
    return insn.thumb ? 2u : 4u;
}

template <std::uint16_t Kind = kKindAtRun>
inline void exec_branch(CpuState& cpu, const DecodedInsn& insn, StepInfo& info) {
    std::uint32_t a = insn.pc;
    switch (kind_of<Kind>(insn)) {
    case kOpB:
        cpu.r[15] = insn.target;
        break;
    case kOpBl:
        cpu.r[14] = a + (insn.thumb ? 2u : 4u);
        cpu.r[15] = insn.target;
        break;
    case kOpBx: {
        std::uint32_t v = read_operand_register(cpu.r, insn.rm, insn);
        cpu.r[15] = v & ~1u;
        cpu.thumb = static_cast<std::uint8_t>(v & 1u);
        cpu.flags = static_cast<std::uint8_t>((cpu.flags & ~kFlagT) | (cpu.thumb ? kFlagT : 0));
        break;
    }
    case kOpBlHi:
        cpu.r[14] = insn.target;
        return; // R15 advances normally
    default:    // kOpBlLo
        cpu.r[15] = (cpu.r[14] + insn.swi_imm) & ~1u;
        cpu.r[14] = (a + 2u) | 1u;
        break;
    }
    info.pc_written = true;
}

// The cycle rules after the instruction has run.
template <std::uint16_t Kind = kKindAtRun, class B>
[[gnu::always_inline]] inline std::uint32_t
count_cycles(CpuState& cpu, B& bus, const DecodedInsn& insn, const StepInfo& info) {
    const std::uint16_t kind = kind_of<Kind>(insn);
    std::uint32_t c = op_base_cycles(kind) + info.extra;
    if (info.register_shift)
        c += 1;
    bool branch_kind = kind >= kOpB && kind <= kOpBlLo;
    if (info.pc_written && !branch_kind)
        c += 2;
    if (!info.bus_timing)
        return c;
    bool thumb = insn.thumb != 0;
    c += info.fetch_wait;
    if (info.pc_written) {
        bool t = cpu.thumb != 0;
        c += bus.wait_states(cpu.r[15], t, false) + bus.wait_states(cpu.r[15], t, true);
    }
    auto correct = [&](std::uint32_t y) { c += bus.prefetch_adjust(y, insn.pc, thumb) - y; };
    switch (info.prefetch) {
    case PrefetchRule::None:
        break;
    case PrefetchRule::Access:
        c += info.prefetch_delta; // taken before the access
        break;
    case PrefetchRule::Multiply:
        correct(info.extra);
        break;
    }
    return c;
}

// What one instruction did and, when timed, its cycles: returned by value,
// which fits one register, so a handler writes no cycle count through memory.
struct StepOutcome {
    StepResult result;
    std::uint32_t cycles;
};

// `Timed` false counts no cycles and asks the bus for no timing.
template <std::uint16_t Kind, Op2Form Form, CondForm Cond = CondForm::AtRun,
          DestForm Dest = DestForm::AtRun, BlockForm Block = BlockForm::AtRun, bool Timed = true,
          class B>
StepOutcome execute_as(CpuState& cpu, B& bus, const DecodedInsn& insn) {
    const std::uint16_t kind = kind_of<Kind>(insn);
    StepInfo info;
    info.timed = Timed;
    // A class that overrides the timing constructs a timed base (bus.hpp).
    info.bus_timing = Timed && (overrides_timing<B>() || !bus.keeps_timing_defaults());

    if (Cond == CondForm::AtRun && !condition_passes(insn.cond, &cpu.flags)) {
        cpu.r[15] += insn_size(insn);
        return {StepResult::Next,
                Timed ? 1 + (info.bus_timing ? bus.fetch_wait_states(insn.pc, insn.thumb != 0, true)
                                             : 0)
                      : 0};
    }
    // A handler of a fixed kind is never chosen for an undefined record.
    if (Kind == kKindAtRun && insn.undefined)
        return {StepResult::Undefined, Timed ? 1u : 0u};

    // The fetch wait is read before the instruction runs, as translated code
    // reads it: a store to WAITCNT times its own fetch with the old waits.
    if (info.bus_timing)
        info.fetch_wait =
            bus.fetch_wait_states(insn.pc, insn.thumb != 0, !op_fetch_nonsequential(kind));

    switch (kind) {
#define HALVANE_DP_CASE(k)                                                                         \
    case k:                                                                                        \
        exec_data_processing<k, Form, Dest>(cpu, insn, info);                                      \
        break;
        HALVANE_DP_CASE(kOpAnd)
        HALVANE_DP_CASE(kOpEor)
        HALVANE_DP_CASE(kOpSub)
        HALVANE_DP_CASE(kOpRsb)
        HALVANE_DP_CASE(kOpAdd)
        HALVANE_DP_CASE(kOpAdc)
        HALVANE_DP_CASE(kOpSbc)
        HALVANE_DP_CASE(kOpRsc)
        HALVANE_DP_CASE(kOpTst)
        HALVANE_DP_CASE(kOpTeq)
        HALVANE_DP_CASE(kOpCmp)
        HALVANE_DP_CASE(kOpCmn)
        HALVANE_DP_CASE(kOpOrr)
        HALVANE_DP_CASE(kOpMov)
        HALVANE_DP_CASE(kOpBic)
        HALVANE_DP_CASE(kOpMvn)
#undef HALVANE_DP_CASE
    HALVANE_BRANCH_KIND_CASES:
        exec_branch<Kind>(cpu, insn, info);
        break;
    HALVANE_SINGLE_TRANSFER_KIND_CASES:
        exec_single_transfer<Kind>(cpu, bus, insn, info);
        break;
    HALVANE_BLOCK_TRANSFER_KIND_CASES:
        exec_block_transfer<Kind, Block>(cpu, bus, insn, info);
        break;
    HALVANE_SWAP_KIND_CASES:
        exec_swap<Kind>(cpu, bus, insn, info);
        break;
    HALVANE_MULTIPLY_KIND_CASES:
        exec_multiply<Kind>(cpu, insn, info);
        break;
    case kOpSwi:
        return {StepResult::SoftwareInterrupt,
                Timed ? 3 + (info.bus_timing ? bus.fetch_wait_states(insn.pc, insn.thumb != 0, true)
                                             : 0)
                      : 0};
    case kOpMrs:
    case kOpMsr:
        exec_psr_transfer(cpu, insn);
        break;
    default: // UND without the flag, blx, out of range
        return {StepResult::NotImplemented, Timed ? 1u : 0u};
    }

    const std::uint32_t cycles = Timed ? count_cycles<Kind>(cpu, bus, insn, info) : 0;
    if (info.psr_restored && info.pc_written)
        return {StepResult::ExceptionReturn, cycles};
    if (info.pc_written)
        return {StepResult::Branch, cycles};
    cpu.r[15] += insn_size(insn);
    return {StepResult::Next, cycles};
}

// The plain path; `cycles` null counts no cycles.
template <class B>
StepResult execute_on(CpuState& cpu, B& bus, const DecodedInsn& insn, std::uint32_t* cycles) {
    if (cycles == nullptr)
        return execute_as<kKindAtRun, Op2Form::AtRun, CondForm::AtRun, DestForm::AtRun,
                          BlockForm::AtRun, false>(cpu, bus, insn)
            .result;
    const StepOutcome o = execute_as<kKindAtRun, Op2Form::AtRun>(cpu, bus, insn);
    *cycles = o.cycles;
    return o.result;
}

} // namespace armv4t::interp
