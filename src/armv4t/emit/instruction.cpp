// The per-instruction frame and the dispatch by op kind; SWI, MRS and MSR
// bodies are written here.
#include "armv4t/emit/builders.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"

#include <bit>
#include <cstdio>
#include <sstream>

namespace armv4t {
namespace {

// Kinds that add the refill of a write to R15: data processing that writes
// Rd and the single loads.
constexpr bool writes_rd(std::uint16_t op) {
    return (is_data_processing(op) && !is_compare(op)) || is_load(op);
}

std::uint32_t next_pc(const DecodedInsn& insn) {
    return insn.pc + (insn.thumb ? 2u : 4u);
}

// The cycle expression of the executed instruction; empty for SWI, whose
// entry charges its own cycles.
std::string executed_cycles(const DecodedInsn& insn) {
    if (insn.op == kOpSwi)
        return {};
    std::uint32_t base = op_base_cycles(insn.op);
    if (insn.op2.is_register == 1)
        base += insn.op2.by_register;
    if (writes_rd(insn.op) && insn.rd == 15)
        base += 2;
    else if (insn.op == kOpLdm && static_cast<std::int16_t>(insn.block.reglist) <= 0)
        base += 2;
    return cycle_expr(base, insn.pc, insn.thumb != 0, !op_fetch_nonsequential(insn.op));
}

void write_swi(std::ostream& out, const DecodedInsn& insn, const char* ind) {
    out << ind << "g_cpu.R[15] = " << hex_literal(next_pc(insn)) << ";\n";
    out << ind << "HALVANE_TAIL_SWI(" << hex_literal(insn.swi_imm) << ");\n";
}

void write_mrs(std::ostream& out, const DecodedInsn& insn, const char* ind) {
    out << ind << "g_cpu.R[" << unsigned{insn.rd}
        << "] = " << (insn.use_spsr ? "runtime_mrs_spsr" : "runtime_mrs_cpsr") << "();\n";
}

void write_msr(std::ostream& out, const DecodedInsn& insn, const char* ind) {
    const std::string v = "_msrv" + temp_stem(insn.pc);
    out << ind << "uint32_t " << v << ";\n";
    if (insn.op2.is_register)
        out << ind << v << " = g_cpu.R[" << unsigned{insn.op2.rm} << "];\n";
    else
        out << ind << v << " = " << hex_literal(insn.op2.imm) << ";\n";
    out << ind << (insn.use_spsr ? "runtime_msr_spsr" : "runtime_msr_cpsr") << "(" << v << ", "
        << unsigned{insn.msr_mask} << "u);\n";
}

// The body by kind; false when the kind has no lowering (yet).
bool write_body(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
                const char* ind) {
    const std::uint16_t op = insn.op;
    if (is_data_processing(op))
        return lower_data_processing(out, insn, ctx, ind);
    if (is_branch_kind(op))
        return lower_branch(out, insn, ctx, ind);
    if (is_block_transfer(op))
        return lower_block_transfer(out, insn, ind, ctx.fast != 0);
    if (is_single_transfer(op))
        return lower_single_transfer(out, insn, ind, ctx.fast != 0);
    if (is_swap(op))
        return lower_swap(out, insn, ind);
    if (is_multiply(op))
        return lower_multiply(out, insn, ind, ctx.fast != 0);
    switch (op) {
    case kOpSwi:
        write_swi(out, insn, ind);
        return true;
    case kOpMrs:
        write_mrs(out, insn, ind);
        return true;
    case kOpMsr:
        write_msr(out, insn, ind);
        return true;
    default:
        // UND, blx and unknown kinds have no lowering.
        return false;
    }
}

// The runtime's whole-instruction return for a BIOS Thumb return, or null.
const char* bios_return_call(const DecodedInsn& insn) {
    if (insn.thumb == 0 || insn.cond != kCondAlways)
        return nullptr;
    if (insn.op == kOpBx && insn.rm == 14)
        return "runtime_return_bx_lr";
    const bool pop = insn.op == kOpLdm && insn.block.rn == 13 && insn.block.load != 0 &&
                     insn.block.writeback != 0 && insn.block.up != 0 && insn.block.pre == 0;
    if (pop && insn.block.reglist == 0x8000)
        return "runtime_return_pop_pc";
    if (pop && insn.block.reglist == 0x80F0)
        return "runtime_return_pop_r4_r7_pc";
    return nullptr;
}

} // namespace

namespace {

// The instruction with its frame, or (fast) its body alone, adding its cycles
// to the run's _fcyc in place of the R15 stores, checks and charge.
std::string lower_framed(const DecodedInsn& insn, const LoweringContext& ctx, bool* unimplemented,
                         bool fast, const std::string& rest_bound = {}) {
    if (unimplemented)
        *unimplemented = false;
    std::ostringstream out;
    const std::string lit_pc = hex_literal(insn.pc);
    const bool thumb = insn.thumb != 0;

    if (insn.undefined) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "    /* undefined instruction at 0x%x */\n", insn.pc);
        out << buf << "    runtime_unimplemented_op(\"undefined\", " << lit_pc << ");\n"
            << "    return;\n";
        return out.str();
    }
    const std::string skipped = cycle_expr(1, insn.pc, thumb, true);
    if (insn.cond == kCondNever) {
        out << "    /* cond NV: never executes */\n"
            << "    g_cpu.R[15] = " << lit_pc << ";\n"
            << "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
            << "    g_cpu.R[15] = " << hex_literal(next_pc(insn)) << ";\n"
            << "    runtime_tick(" << skipped << ");\n";
        return out.str();
    }

    const char* yield_check = ctx.static_form ? "    if (runtime_break()) return;\n"
                                              : "    if (runtime_should_yield()) return;\n";
    if (const char* ret = ctx.bios_returns ? bios_return_call(insn) : nullptr) {
        out << "    g_cpu.R[15] = " << lit_pc << ";\n"
            << yield_check << "    " << ret << "();\n"
            << "    return;\n";
        return out.str();
    }

    const std::string cyc = cycle_temp_name(insn.pc);
    const std::string e = executed_cycles(insn);
    const bool always = insn.cond == kCondAlways;
    const bool declared_e = always && !e.empty();
    // The ahead-of-time form asks the break check and the trace at once.
    if (!fast)
        out << "    g_cpu.R[15] = " << lit_pc << ";\n"
            << (ctx.static_form ? "    if (runtime_break_traced()) return;\n"
                                : "    if (runtime_should_yield()) return;\n"
                                  "    if (g_runtime_insn_trace) runtime_insn_fp();\n");
    const bool out_of_line = fast && fast_run_out_of_line(insn);
    if (out_of_line)
        out << "    g_cpu.R[15] = " << lit_pc << "; /* the exec context of the accesses */\n"
            << "    uint32_t _ool = 0u;\n";
    out << "    uint32_t " << cyc << " = " << (declared_e ? e : skipped) << ";\n";
    const char* ind = "    ";
    if (!always) {
        char buf[64];
        std::snprintf(buf, sizeof buf,
                      fast ? "    if (arm_rule_local_cond(0x%xu, _fn, _fz, _fc, _fv)) {\n"
                           : "    if (arm_cond_passes(0x%xu)) {\n",
                      unsigned{insn.cond});
        out << buf;
        ind = "        ";
    }
    if (!declared_e && !e.empty())
        out << ind << cyc << " = " << e << ";\n";

    std::ostringstream body;
    if (write_body(body, insn, ctx, ind)) {
        out << body.str();
    } else {
        out << ind << "runtime_unimplemented_op(\"" << op_kind_name(insn.op) << "\", " << lit_pc
            << ");\n"
            << ind << "return;\n";
        if (unimplemented)
            *unimplemented = true;
    }

    if (!always)
        out << "    }\n";
    if (fast)
        out << "    _fcyc += " << cyc << ";\n";
    if (out_of_line) {
        // As the slow form: the full charge; then on only while the rest
        // of the run would find nothing to do either.
        char label[16];
        std::snprintf(label, sizeof label, "L_%08X", next_pc(insn));
        out << "    if (_ool) {\n"
            << "        g_cpu.R[15] = " << hex_literal(next_pc(insn)) << ";\n"
            << "        runtime_tick(_fcyc);\n"
            << "        _fcyc = 0u;\n"
            << fast_flags_reload("        ") << "        if (!runtime_fast_run_ok("
            << (rest_bound.empty() ? "0u" : rest_bound) << ")) goto " << label << ";\n"
            << "    }\n";
    }
    if (!fast)
        out << "    g_cpu.R[15] = " << hex_literal(next_pc(insn)) << ";\n"
            << "    runtime_tick(" << cyc << ");\n";
    return out.str();
}

} // namespace

std::string fast_flags_declare() {
    return "    uint32_t _fn = arm_rule_local_n(g_cpu.cpsr), _fz = arm_rule_local_z(g_cpu.cpsr),\n"
           "             _fc = arm_rule_local_c(g_cpu.cpsr), _fv = arm_rule_local_v(g_cpu.cpsr);\n";
}

std::string fast_flags_reload(const char* ind) {
    const std::string i = ind;
    return i + "_fn = arm_rule_local_n(g_cpu.cpsr); _fz = arm_rule_local_z(g_cpu.cpsr);\n" + i +
           "_fc = arm_rule_local_c(g_cpu.cpsr); _fv = arm_rule_local_v(g_cpu.cpsr);\n";
}

std::string fast_flags_store(unsigned mask, const char* ind) {
    if ((mask & 0xFu) == 0)
        return {};
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "%sg_cpu.cpsr = arm_rule_local_pack(g_cpu.cpsr, 0x%08Xu, _fn, _fz, _fc, _fv);\n",
                  ind, (mask & 0xFu) << 28);
    return buf;
}

std::string fast_loop_label(std::uint32_t head) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F_%08X", head);
    return buf;
}

std::string lower_instruction(const DecodedInsn& insn, const LoweringContext& ctx,
                              bool* unimplemented) {
    return lower_framed(insn, ctx, unimplemented, false);
}

// A single or block transfer that a fast run can hold: no load of R15, no
// user-bank transfer, no swap.
bool fast_memory_member(const DecodedInsn& insn) {
    if (is_single_transfer(insn.op)) {
        const TransferOperands& t = insn.transfer;
        // A literal from the cartridge stays only as a word from the image.
        const bool rom_literal = t.rn == 15 && (insn.pc >> 24) != 0x02u &&
                                 (insn.pc >> 24) != 0x03u && fast_rom_literal(insn) == 0;
        // An RRX offset reads the carry from the CPSR, which a run keeps in a local.
        return insn.rd != 15 && !rom_literal &&
               !(t.reg_offset && (t.rm == 15 || t.shift == kShiftRrx));
    }
    if (is_block_transfer(insn.op)) {
        const BlockOperands& b = insn.block;
        return b.reglist != 0 && (b.reglist & 0x8000u) == 0 && !b.psr_user && b.rn != 15;
    }
    return false;
}

bool fast_run_member(const DecodedInsn& insn, const LoweringContext& ctx) {
    // The BIOS latch moves at every BIOS instruction's check.
    if (insn.undefined || insn.cond == kCondNever || insn.pc <= 0x3FFFu)
        return false;
    if (fast_memory_member(insn))
        return true;
    if (fast_run_branch(insn, ctx) || insn.op == kOpBlHi)
        return true;
    if (is_multiply(insn.op))
        return insn.rd != 15 && insn.rn != 15 && insn.rs != 15 && insn.rm != 15;
    if (!is_data_processing(insn.op) || insn.rd == 15)
        return false;
    const ShifterOperand& o = insn.op2;
    if (!o.is_register)
        return ctx.runtime_immediates == nullptr || ctx.runtime_immediates->count(insn.pc) == 0;
    return o.shift <= kShiftRrx && !(o.by_register && o.shift > kShiftRor);
}

bool fast_run_out_of_line(const DecodedInsn& insn) {
    return fast_memory_member(insn);
}

bool fast_run_branch(const DecodedInsn& insn, const LoweringContext& ctx) {
    if (insn.undefined || insn.cond == kCondNever || insn.pc <= 0x3FFFu)
        return false;
    if (ctx.bios_returns && bios_return_call(insn) != nullptr)
        return false;
    // The second half of a BL pair only after its first in the same run,
    // where the target it computes is known.
    if (insn.op == kOpBlLo)
        return ctx.bl_prefix_target != 0 || find_jump_target(ctx.jump_calls, insn.pc) != nullptr;
    return insn.op == kOpB || insn.op == kOpBl || insn.op == kOpBx;
}

std::string lower_fast_body(const DecodedInsn& insn, const LoweringContext& ctx,
                            const std::string& rest_bound) {
    LoweringContext fast = ctx;
    fast.fast = 1;
    return lower_framed(insn, fast, nullptr, true, rest_bound);
}

std::string fast_cycle_bound(const DecodedInsn& insn, const LoweringContext& ctx) {
    std::string e = executed_cycles(insn);
    // The target a call or jump reaches, known at lowering time (0: none).
    std::uint32_t known = 0;
    if (const std::uint32_t* j = find_jump_target(ctx.jump_calls, insn.pc))
        known = *j;
    else if (insn.op == kOpBl)
        known = insn.target;
    else if (insn.op == kOpBlLo && ctx.bl_prefix_target != 0)
        known = (ctx.bl_prefix_target + insn.swi_imm) & ~1u;
    // Accesses at the most any plain-RAM access costs; a branch with its refill.
    if (const std::uint32_t lit = fast_rom_literal(insn); lit != 0)
        e += " + (uint32_t)g_runtime_waits.n32[" + std::to_string(lit >> 24) + "] + 1u";
    else if (is_single_transfer(insn.op))
        e += " + runtime_ram_cycles_max()";
    else if (is_block_transfer(insn.op))
        e += " + " + std::to_string(std::popcount(unsigned{insn.block.reglist})) +
             "u * runtime_ram_cycles_max()";
    else if (insn.op == kOpB || known != 0) {
        const std::uint32_t target = insn.op == kOpB ? insn.target : known;
        if (const std::string r = direct_refill(target, insn.thumb != 0); !r.empty())
            e += " + " + r;
    } else if (is_multiply(insn.op)) {
        // The multiplier at its most (the prefetch correction only takes away).
        e += " + " + std::to_string(multiply_cycles_max(insn.op)) + "u";
    }
    if (insn.cond == kCondAlways)
        return e;
    return "(" + e + ") + (" + cycle_expr(1, insn.pc, insn.thumb != 0, true) + ")";
}

FlagUse fast_flag_use(const DecodedInsn& insn) {
    constexpr unsigned kAll = 0xFu, kC = 2u;
    FlagUse u;
    if (insn.cond != kCondAlways)
        u.reads = kAll;
    // The first half of a BL pair only writes LR.
    if (fast_memory_member(insn) || (is_branch_kind(insn.op) && insn.op != kOpBlHi)) {
        u.exit = true;
        u.reads = kAll;
        return u;
    }
    const std::uint16_t op = insn.op;
    if (is_multiply(op)) {
        // N and Z; C and V stay.
        if (insn.s) {
            u.changes = 0xCu;
            u.sets = insn.cond == kCondAlways ? 0xCu : 0u;
        }
        return u;
    }
    const ShifterOperand& o = insn.op2;
    if (op == kOpAdc || op == kOpSbc || op == kOpRsc || (o.is_register && o.shift == kShiftRrx))
        u.reads |= kC;
    if (!insn.s)
        return u;
    if (!is_logical(op)) {
        u.changes = u.sets = kAll;
    } else if (!o.is_register ? o.imm_carry != kCarryUnchanged
                              : !o.by_register && o.shift < kShiftRrx && o.amount_or_rs >= 1 &&
                                    o.amount_or_rs <= 31) {
        u.changes = u.sets = 0xEu; // N, Z and a carry of their own
    } else if (o.is_register && !o.by_register && o.shift == kShiftLsl && o.amount_or_rs == 0) {
        u.changes = u.sets = 0xCu; // the carry stays
    } else {
        // The carry may be the old one (an unrotated immediate, a shift by 0).
        u.changes = 0xEu;
        u.sets = 0xCu;
        u.reads |= kC;
    }
    // A conditional instruction may leave every flag as it was.
    if (insn.cond != kCondAlways)
        u.sets = 0;
    return u;
}

LoweredBlock lower_block(const std::vector<DecodedInsn>& insns, const LoweringContext& ctx) {
    LoweredBlock block;
    block.count = insns.size();
    for (const DecodedInsn& insn : insns) {
        bool flag = false;
        block.code += lower_instruction(insn, ctx, &flag);
        if (flag)
            block.has_unimplemented = true;
    }
    return block;
}

} // namespace armv4t
