// Branches and exchanges: a jump inside the function is a goto, a call is a
// nested native call bracketed by the call-return stack, anything else goes
// through dispatch by guest PC.
#include "armv4t/emit/builders.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"

#include <cstdio>

namespace armv4t {
namespace {

bool in_ram(std::uint32_t target) {
    return target >= 0x02000000u && target < 0x08000000u;
}

const std::string* any_name(const LoweringContext& ctx, std::uint32_t target, bool thumb) {
    if (ctx.known_functions == nullptr)
        return nullptr;
    auto it = ctx.known_functions->find(std::uint64_t{target} * 2 + (thumb ? 1u : 0u));
    return it == ctx.known_functions->end() ? nullptr : &it->second;
}

// A function whose code cannot change, called by name as it stands.
const std::string* known_name(const LoweringContext& ctx, std::uint32_t target, bool thumb) {
    return in_ram(target) ? nullptr : any_name(ctx, target, thumb);
}

// A function in RAM (ahead-of-time form only): the guest may rewrite it, so
// it is entered by name only while the runtime holds it live and dispatch
// would do nothing but enter it (runtime_ram_entry_ok).
const std::string* ram_name(const LoweringContext& ctx, std::uint32_t target, bool thumb) {
    return ctx.static_form != 0 && in_ram(target) ? any_name(ctx, target, thumb) : nullptr;
}

std::string ram_entry_test(std::uint32_t target, bool thumb) {
    return "runtime_ram_entry_ok(" + hex_literal(target) + ", " + (thumb ? "1u" : "0u") + ")";
}

const std::string* known_name(const LoweringContext& ctx, std::uint32_t target) {
    return known_name(ctx, target, ctx.thumb != 0);
}

std::string label_name(std::uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "L_%08X", address);
    return buf;
}

// A fast run leaving at a transfer: the flags its members changed to the
// CPSR, then the run's cycles with the transfer's at once. due: the
// transfer's cycles were not all in the guard's bound, so the charge may
// spend the budget, and then does what the slow form's would.
std::string fast_exit_charge(const LoweringContext& ctx, const std::string& cyc, const char* ind,
                             bool due) {
    const std::string i = ind;
    std::string out = fast_flags_store(ctx.fast_dirty, ind);
    out += i + "_fcyc += " + cyc + ";\n" + i + "runtime_fast_run_charge(_fcyc);\n";
    if (due)
        out += i + "if (HALVANE_GATE_UNLIKELY(g_runtime_budget <= 0)) runtime_tick_due(" + cyc +
               ");\n";
    return out;
}

// The charge of a transfer: the slow form's tick, or a fast run's exit.
std::string transfer_charge(const LoweringContext& ctx, const std::string& cyc, const char* ind,
                            bool due) {
    if (ctx.fast)
        return fast_exit_charge(ctx, cyc, ind, due);
    return std::string(ind) + "runtime_tick(" + cyc + ");\n";
}

// After a call of a fast run returned where it should: what the slow form
// does after the call (R15 at the next instruction, its empty charge), then
// on at that instruction, the flags in the CPSR where the callee left them.
std::string fast_call_return(const LoweringContext& ctx, std::uint32_t next, const std::string& cyc,
                             const char* ind) {
    if (!ctx.fast)
        return {};
    const std::string i = ind;
    return i + "g_cpu.R[15] = " + hex_literal(next) + ";\n" + i + "runtime_tick(" + cyc + ");\n" +
           i + "goto " + label_name(next) + ";\n";
}

void write_bx(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
              const char* ind) {
    const std::string bxt = "_bxt" + temp_stem(insn.pc);
    out << ind << "uint32_t " << bxt << " = " << reg_expr(insn.rm, insn.pc, insn.thumb != 0)
        << ";\n";
    out << ind << "g_cpu.R[15] = " << bxt << " & ~1u;\n";
    out << ind << "if (" << bxt
        << " & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n";
    out << refill_line(insn.pc, bxt + " & ~1u", bxt + " & 1u", ind);
    out << transfer_charge(ctx, cycle_temp_name(insn.pc), ind, true);
    if (insn.rm == 14 || ctx.bx_returns)
        out << ind << "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
    if (insn.rm == 15) {
        // BX PC: the target is known here (the Thumb-to-ARM veneer).
        const std::uint32_t value = insn.pc + (insn.thumb != 0 ? 4u : 8u);
        out << direct_entry_text(value & ~1u, (value & 1u) != 0, ctx, ind);
    }
    out << ind << "HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(" << bxt << ");\n";
}

void write_bl_lo(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
                 const char* ind) {
    const std::string blt = "_blt" + temp_stem(insn.pc);
    const std::string cyc = cycle_temp_name(insn.pc);
    const std::string ret = hex_literal(insn.pc + 2);
    out << ind << "uint32_t " << blt << " = (g_cpu.R[14] + " << hex_literal(insn.swi_imm)
        << ") & ~1u;\n";
    out << ind << "g_cpu.R[14] = " << hex_literal((insn.pc + 2) | 1u) << ";\n";
    out << ind << "g_cpu.R[15] = " << blt << ";\n";
    out << ind << "runtime_call_push_return(" << ret << ");\n";
    out << refill_line(insn.pc, blt, "1u", ind);
    // Entered after its prefix, the call's target is known: a known function
    // is called by name, as a whole BL's would be. A fast run's bound holds
    // that target's refill where the translator knows one.
    const std::uint32_t expected = (ctx.bl_prefix_target + insn.swi_imm) & ~1u;
    out << transfer_charge(ctx, cyc, ind,
                           ctx.bl_prefix_target == 0 || direct_refill(expected, true).empty());
    out << ind << cyc << " = 0u;\n";
    const std::string* name = ctx.bl_prefix_target != 0 ? known_name(ctx, expected) : nullptr;
    const std::string* ram = ctx.bl_prefix_target != 0 ? ram_name(ctx, expected, true) : nullptr;
    if (name != nullptr)
        out << ind << "if (" << blt << " == " << hex_literal(expected) << ") " << *name << "();\n"
            << ind << "else runtime_dispatch(" << blt << ");\n";
    else if (ram != nullptr)
        out << ind << "if (" << blt << " == " << hex_literal(expected) << " && "
            << ram_entry_test(expected, true) << ") " << *ram << "();\n"
            << ind << "else runtime_dispatch(" << blt << ");\n";
    else
        out << ind << "runtime_dispatch(" << blt << ");\n";
    out << ind << "if (g_cpu.R[15] != " << ret << ") { runtime_call_cancel_return(" << ret
        << "); return; }\n";
    out << fast_call_return(ctx, insn.pc + 2, cyc, ind);
}

} // namespace

std::string direct_refill(std::uint32_t target, bool thumb) {
    if (target > 0x0FFFFFFFu)
        return {};
    const std::uint32_t region = target >> 24;
    if (region == 2 || (region >= 8 && region <= 14))
        return fetch_wait_term(target, thumb, false) + " + " + fetch_wait_term(target, thumb, true);
    if (!thumb && (region == 5 || region == 6))
        return "2u";
    return {};
}

std::string direct_entry_text(std::uint32_t target, bool thumb, const LoweringContext& ctx,
                              const char* ind) {
    if (const std::string* ram = ram_name(ctx, target, thumb))
        return std::string(ind) + "if (" + ram_entry_test(target, thumb) + ") HALVANE_TAIL_CALL(" +
               *ram + ");\n";
    // Game pak code never changes, so its row is the known function's.
    if (ctx.static_form == 0 || target < 0x08000000u || target >= 0x0E000000u)
        return {};
    const std::string* name = known_name(ctx, target, thumb);
    if (name == nullptr)
        return {};
    return std::string(ind) + "if (runtime_direct_entry_ok(" + (thumb ? "1u" : "0u") +
           ")) HALVANE_TAIL_CALL(" + *name + ");\n";
}

bool local_branch(const LoweringContext& ctx, std::uint32_t pc, std::uint32_t target) {
    return ctx.start <= target && target < ctx.end &&
           (target < pc || (ctx.labels != nullptr && ctx.labels->count(target) != 0));
}

std::string lower_direct_branch(std::uint32_t target, std::uint32_t pc, bool is_call,
                                std::uint32_t return_pc, bool thumb, const LoweringContext& ctx,
                                const char* ind) {
    const std::string cyc = cycle_temp_name(pc);
    const std::string i = ind;
    std::string out;
    if (is_call)
        out += i + "g_cpu.R[14] = " + hex_literal(return_pc | (thumb ? 1u : 0u)) + ";\n";
    out += i + "g_cpu.R[15] = " + hex_literal(target) + ";\n";
    const std::string refill = direct_refill(target, thumb);
    if (!refill.empty())
        out += i + cyc + " += " + refill + ";\n";
    const bool local = local_branch(ctx, pc, target);
    const std::string* name = known_name(ctx, target);
    const std::string* ram = ram_name(ctx, target, thumb);

    if (!is_call && local) {
        const bool idle = ctx.idle_backedges != nullptr && ctx.idle_backedges->count(pc) != 0;
        const bool stepping = ctx.static_form && ctx.stepping_backedges != nullptr &&
                              ctx.stepping_backedges->count(pc) != 0;
        // A fast run never runs with slow forms on.
        const bool visit = idle && !(stepping && ctx.fast);
        // A fast run's guard found the trace off, and nothing in the run turns it on.
        if (!ctx.fast)
            out += i + "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, " +
                   hex_literal(pc) + ", " + hex_literal(target) + ", 0u, 0u);\n";
        if (ctx.fast) {
            out += i + "_fcyc += " + cyc + ";\n";
            // The run's own loop: its guard again, as at the head after the
            // charge, and on with the flags in locals. The cycles are charged
            // every few passes only, which nothing in the run can tell; the
            // clock another thread reads stays that close.
            if (!visit && ctx.fast_loop_head != 0u && ctx.fast_loop_head == target)
                out += i + "if (_fcyc >= 128u) { runtime_fast_run_charge(_fcyc); _fcyc = 0u; }\n" +
                       i + "if (runtime_fast_run_ok(_fbound + _fcyc)) goto " +
                       fast_loop_label(target) + ";\n";
            out += i + "runtime_fast_run_charge(_fcyc);\n" + fast_flags_store(ctx.fast_dirty, ind);
        } else {
            out += i + "runtime_tick(" + cyc + ");\n";
        }
        if (visit)
            out += i + (stepping ? "if (g_runtime_slow_forms) " : "") + "runtime_idle_backedge(" +
                   hex_literal(target) + ");\n";
        out += i + "goto " + label_name(target) + ";\n";
        return out;
    }
    if (is_call) {
        if (target == return_pc)
            return out;
        const std::string ret = hex_literal(return_pc & ~1u);
        out += i + "runtime_call_push_return(" + ret + ");\n";
        out += transfer_charge(ctx, cyc, ind, false);
        out += i + cyc + " = 0u;\n";
        if (name != nullptr)
            out += i + *name + "();\n";
        else if (ram != nullptr)
            out += i + "if (" + ram_entry_test(target, thumb) + ") " + *ram + "();\n" + i +
                   "else runtime_dispatch(" + hex_literal(target) + ");\n";
        else
            out += i + "runtime_dispatch(" + hex_literal(target) + ");\n";
        out += i + "if (g_cpu.R[15] != " + ret + ") { runtime_call_cancel_return(" + ret +
               "); return; }\n";
        out += fast_call_return(ctx, return_pc & ~1u, cyc, ind);
        return out;
    }
    out += transfer_charge(ctx, cyc, ind, false);
    if (target == ctx.start)
        out += i + "return;\n";
    else if (name != nullptr)
        out += i + "HALVANE_TAIL_CALL(" + *name + ");\n";
    else
        out += direct_entry_text(target, thumb, ctx, ind) + i + "HALVANE_TAIL_DISPATCH(" +
               hex_literal(target) + ");\n";
    return out;
}

bool lower_branch(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
                  const char* ind) {
    const bool thumb = insn.thumb != 0;
    switch (insn.op) {
    case kOpB:
        out << lower_direct_branch(insn.target, insn.pc, false, 0, thumb, ctx, ind);
        return true;
    case kOpBl:
        if (const std::uint32_t* j = find_jump_target(ctx.jump_calls, insn.pc)) {
            out << ind << "g_cpu.R[14] = " << hex_literal(insn.pc + 4) << ";\n";
            out << lower_direct_branch(*j, insn.pc, false, 0, thumb, ctx, ind);
        } else {
            out << lower_direct_branch(insn.target, insn.pc, true, insn.pc + 4, thumb, ctx, ind);
        }
        return true;
    case kOpBx:
        write_bx(out, insn, ctx, ind);
        return true;
    case kOpBlHi:
        out << ind << "g_cpu.R[14] = " << hex_literal(insn.target) << ";\n";
        return true;
    case kOpBlLo:
        if (const std::uint32_t* j = find_jump_target(ctx.jump_calls, insn.pc)) {
            out << ind << "g_cpu.R[14] = " << hex_literal((insn.pc + 2) | 1u) << ";\n";
            out << lower_direct_branch(*j, insn.pc, false, 0, thumb, ctx, ind);
        } else {
            write_bl_lo(out, insn, ctx, ind);
        }
        return true;
    default:
        return false;
    }
}

} // namespace armv4t
