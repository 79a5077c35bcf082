// Decode once per opcode: the handler of an instruction is chosen when it is
// decoded, by its kind, whether its condition is AL and its operand form:
// for data processing the form of operand 2 and whether it writes R15 or the
// flags, for block transfers the form of the register list.
// A handler is `execute_as` with these fixed, so it does what `execute_on`
// does for that record, without the dispatch and the condition test and with
// the decode-time facts of the cycle rules (sequential fetch or not, base
// cycles, the access width, the multiply's class) folded in.
#pragma once

#include <array>
#include <utility>

#include "armv4t/interpreter/execute_on.hpp"

namespace armv4t::interp {

// A handler always counts the instruction's cycles.
template <class B> using Handler = StepOutcome (*)(CpuState& cpu, B& bus, const DecodedInsn& insn);

// An instruction decoded for the handler path: the record and its handler.
template <class B> struct DecodedOp {
    Handler<B> handler = nullptr;
    DecodedInsn insn;

    // The handler with the plain path's interface (`cycles` null counts none).
    StepResult run(CpuState& cpu, B& bus, const DecodedInsn& record, std::uint32_t* cycles) const {
        if (cycles == nullptr)
            return execute_on(cpu, bus, record, nullptr);
        const StepOutcome o = handler(cpu, bus, record);
        *cycles = o.cycles;
        return o.result;
    }
};

namespace handler_detail {

static_assert(cond_detail::kConditionMasks.mask[kCondAlways] == 0xFFFF, "AL passes on any flags");

// The operand form: an Op2Form value for data processing, a BlockForm
// value for block transfers, AtRun (0) for the rest.
inline constexpr std::size_t kForms = 4;

inline constexpr std::size_t kConds = 2; // CondForm values

inline constexpr std::size_t kDests = 3; // DestForm values

inline constexpr std::size_t kEntries = kOpKindCount * kForms * kDests * kConds;

constexpr std::size_t index_of(std::uint16_t kind, std::size_t form, DestForm dest, CondForm cond) {
    return ((kind * kForms + form) * kDests + static_cast<std::size_t>(dest)) * kConds +
           static_cast<std::size_t>(cond);
}

template <class B, std::size_t Index> constexpr Handler<B> entry() {
    constexpr auto kind = static_cast<std::uint16_t>(Index / kConds / kDests / kForms);
    constexpr std::size_t form = Index / kConds / kDests % kForms;
    constexpr auto dest = static_cast<DestForm>(Index / kConds % kDests);
    constexpr auto cond = static_cast<CondForm>(Index % kConds);
    if constexpr (kind == kOpUnd || kind == kOpBlx)
        return &execute_as<kKindAtRun, Op2Form::AtRun, CondForm::AtRun, DestForm::AtRun,
                           BlockForm::AtRun, true, B>;
    else if constexpr (is_data_processing(kind))
        return &execute_as<kind, static_cast<Op2Form>(form), cond, dest, BlockForm::AtRun, true, B>;
    else if constexpr (dest != DestForm::AtRun)
        return nullptr; // only data processing has destination forms
    else if constexpr (is_block_transfer(kind) &&
                       form <= static_cast<std::size_t>(BlockForm::WithPc))
        return &execute_as<kind, Op2Form::AtRun, cond, dest, static_cast<BlockForm>(form), true, B>;
    else if constexpr (form != 0)
        return nullptr;
    else
        return &execute_as<kind, Op2Form::AtRun, cond, dest, BlockForm::AtRun, true, B>;
}

template <class B, std::size_t... I>
constexpr std::array<Handler<B>, sizeof...(I)> table(std::index_sequence<I...>) {
    return {entry<B, I>()...};
}

template <class B>
inline constexpr std::array<Handler<B>, kEntries>
    kHandlers = table<B>(std::make_index_sequence<kEntries>{});

} // namespace handler_detail

// The handler of `insn` on a bus of class B. Records the plain path would
// refuse (undefined, out-of-range kinds) get the plain path itself.
template <class B> Handler<B> handler_for(const DecodedInsn& insn) {
    if (insn.undefined != 0 || insn.op >= kOpKindCount)
        return &execute_as<kKindAtRun, Op2Form::AtRun, CondForm::AtRun, DestForm::AtRun,
                           BlockForm::AtRun, true, B>;
    const bool dp = is_data_processing(insn.op);
    std::size_t form = 0;
    if (dp)
        form = static_cast<std::size_t>(op2_form(insn.op2));
    else if (is_block_transfer(insn.op))
        form = static_cast<std::size_t>(block_form(insn.block));
    const DestForm dest = dp ? dest_form(insn) : DestForm::AtRun;
    const CondForm cond = insn.cond == kCondAlways ? CondForm::Always : CondForm::AtRun;
    return handler_detail::kHandlers<B>[handler_detail::index_of(insn.op, form, dest, cond)];
}

template <class B> DecodedOp<B> decode_for_handler(const DecodedInsn& insn) {
    return {handler_for<B>(insn), insn};
}

} // namespace armv4t::interp
