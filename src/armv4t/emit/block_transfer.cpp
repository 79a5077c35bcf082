// Block transfers (LDM/STM, PUSH/POP): one word access per listed register
// in ascending order, with the ARMv4 rules for the base in the list, the
// empty list (R15 alone, base moved by 0x40), user-bank transfers and loads
// of R15.
#include "armv4t/emit/builders.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"

#include <bit>

namespace armv4t {
namespace {

constexpr const char* kPrivileged =
    "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)";

struct Names {
    std::string b, a, fb, lo, ba, mc, pc, cyc, base_reg, at;
};

Names names_of(const DecodedInsn& insn) {
    const std::string s = temp_stem(insn.pc);
    return {"_b" + s,
            "_a" + s,
            "_fb" + s,
            "_lo" + s,
            "_ba" + s,
            "_mc" + s,
            "_pc" + s,
            cycle_temp_name(insn.pc),
            "g_cpu.R[" + std::to_string(insn.block.rn) + "]",
            "_at" + s};
}

// The value a store of R15 writes.
std::uint32_t stored_pc(const DecodedInsn& insn) {
    return insn.thumb ? ((insn.pc + 4) & ~2u) + 4 : insn.pc + 12;
}

// The exception return of an LDM^ that loads R15 (outside User and System).
void exception_return(std::ostream& out, const Names& n, const char* ind) {
    out << ind << "if (" << kPrivileged << ") { " << n.cyc << " += runtime_exception_return_refill("
        << n.pc << " & ~1u); runtime_tick(" << n.cyc << "); runtime_exception_return(" << n.pc
        << " & ~1u); return; }\n";
}

// ARMv4 clears bit 1 too when R15 is loaded from ARM code.
const char* pc_mask(const DecodedInsn& insn) {
    return insn.thumb ? " & ~1u" : " & ~3u";
}

// at: the place of a fast run's store that runtime_ram_fast_at allowed,
// straight to RAM; the run's guard found the trace off, and nothing inline
// turns it on.
void write_trace_store(std::ostream& out, const DecodedInsn& insn, const std::string& a,
                       const std::string& v, const char* ind, const std::string& at = {}) {
    if (!at.empty()) {
        out << ind << "runtime_ram_at_store_u32(" << at << ", " << v << ");\n";
        return;
    }
    out << ind << "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, "
        << hex_literal(insn.pc) << ", " << a << " & ~3u, " << v << ", 4u);\n";
    out << ind << "bus_write_u32(" << a << " & ~3u, " << v << ");\n";
}

void empty_list(std::ostream& out, const DecodedInsn& insn, const Names& n, const char* ind) {
    const BlockOperands& b = insn.block;
    out << ind << "uint32_t " << n.b << " = " << n.base_reg << ";\n";
    if (b.up)
        out << ind << "uint32_t " << n.a << " = " << n.b << (b.pre ? " + 4u" : "") << ";\n"
            << ind << "uint32_t " << n.fb << " = " << n.b << " + 0x40u;\n";
    else
        out << ind << "uint32_t " << n.a << " = " << n.b << (b.pre ? " - 0x40u" : " - 0x3Cu")
            << ";\n"
            << ind << "uint32_t " << n.fb << " = " << n.b << " - 0x40u;\n";
    out << ind << "uint32_t " << n.mc << " = runtime_mem_cycles(" << n.a << " & ~3u, 4u, 0u);\n";
    out << ind << n.cyc << " += " << n.mc << ";\n";
    out << prefetch_line(insn, b.load ? n.mc + " + 1u" : n.mc, n.a, ind);
    if (b.load) {
        out << ind << "uint32_t " << n.pc << " = bus_read_u32(" << n.a << " & ~3u);\n";
        if (b.writeback)
            out << ind << n.base_reg << " = " << n.fb << ";\n";
        if (b.psr_user)
            exception_return(out, n, ind);
        out << ind << "g_cpu.R[15] = " << n.pc << pc_mask(insn) << ";\n";
        out << refill_line(insn.pc, "g_cpu.R[15]", insn.thumb ? "1u" : "0u", ind);
        out << ind << "runtime_tick(" << n.cyc << ");\n";
        out << ind << "HALVANE_TAIL_DISPATCH(g_cpu.R[15]);\n";
        return;
    }
    write_trace_store(out, insn, n.a, hex_literal(stored_pc(insn)), ind);
    if (b.writeback)
        out << ind << n.base_reg << " = " << n.fb << ";\n";
}

} // namespace

bool lower_block_transfer(std::ostream& out, const DecodedInsn& insn, const char* ind, bool fast) {
    if (insn.op != kOpLdm && insn.op != kOpStm)
        return false;
    const Names n = names_of(insn);
    const BlockOperands& b = insn.block;
    const unsigned list = b.reglist;
    if (list == 0) {
        empty_list(out, insn, n, ind);
        return true;
    }
    const unsigned count = static_cast<unsigned>(std::popcount(list));
    const unsigned hi = 31u - static_cast<unsigned>(std::countl_zero(list));
    const bool base_listed = (list >> b.rn) & 1u;
    const bool loads_pc = b.load && ((list >> 15) & 1u);
    // A written-back base that the loaded value does not overwrite.
    const bool writes_back = b.writeback && !(b.load && base_listed);

    out << ind << "uint32_t " << n.b << " = " << n.base_reg << ";\n";
    if (b.up)
        out << ind << "uint32_t " << n.a << " = " << n.b << (b.pre ? " + 4u" : "") << ";\n";
    else
        out << ind << "uint32_t " << n.a << " = " << n.b << " - "
            << (b.pre ? 4 * count : 4 * count - 4) << "u;\n";
    out << ind << "uint32_t " << n.fb << " = " << n.b << (b.up ? " + " : " - ") << 4 * count
        << "u;\n";
    out << ind << "uint32_t " << n.lo << " = " << n.a << ";\n";
    // The accesses in order, through the bus functions or (ram) straight to RAM.
    const auto accesses = [&](const char* in, bool ram) {
        out << in << "uint32_t " << n.ba << " = 0u;\n";
        // Every word's exec context is the same: stored once before the first.
        if (ram && b.load)
            out << fast_ram_context_line(insn, in);
        bool first = true;
        unsigned words = 0;
        for (unsigned i = 0; i < 16; ++i) {
            if (!((list >> i) & 1u))
                continue;
            // In RAM the k-th word lies at the place of the lowest plus 4k.
            const std::string at = n.at + (first ? "" : " + " + std::to_string(words * 4) + "u");
            if (ram)
                out << in << n.ba << " += " << fast_ram_cycles(n.at, 4, !first) << ";\n";
            else
                out << in << n.ba << " += runtime_mem_cycles(" << n.a << " & ~3u, 4u, "
                    << (first ? "0u" : "1u") << ");\n";
            if (i == hi) {
                out << in << n.cyc << " += " << n.ba << ";\n";
                const std::string c = b.load ? n.ba + " + 1u" : n.ba;
                out << (ram ? fast_ram_prefetch_line(insn, c, in)
                            : prefetch_line(insn, c, n.lo, in));
            }
            const std::string word =
                ram ? "runtime_ram_at_u32(" + at + ")" : "bus_read_u32(" + n.a + " & ~3u)";
            if (b.load) {
                if (i == 15) {
                    out << in << "uint32_t " << n.pc << " = " << word << ";\n";
                    if (b.psr_user) {
                        // The base lands in the old mode's bank, before the switch.
                        if (writes_back)
                            out << in << n.base_reg << " = " << n.fb << ";\n";
                        exception_return(out, n, in);
                    }
                    out << in << "g_cpu.R[15] = " << n.pc << pc_mask(insn) << ";\n";
                } else if (b.psr_user && !loads_pc) {
                    out << in << "runtime_write_user_reg(" << i << "u, " << word << ");\n";
                } else {
                    out << in << "g_cpu.R[" << i << "] = " << word << ";\n";
                }
            } else {
                const bool lower_listed = (list & ((1u << i) - 1u)) != 0;
                std::string v;
                if (i == 15)
                    v = hex_literal(stored_pc(insn));
                else if (b.writeback && i == b.rn && lower_listed)
                    v = n.fb;
                else if (b.psr_user)
                    v = "runtime_read_user_reg(" + std::to_string(i) + "u)";
                else
                    v = "g_cpu.R[" + std::to_string(i) + "]";
                write_trace_store(out, insn, n.a, v, in, ram ? at : std::string());
            }
            out << in << n.a << " += 4u;\n";
            first = false;
            ++words;
        }
    };
    if (!fast) {
        accesses(ind, false);
    } else {
        const std::string inner = std::string(ind) + "    ";
        out << fast_ram_at(n.at, n.lo + " & ~3u", 4 * count, ind) << ind << "if ("
            << fast_ram_test(n.at, 4 * count, b.load) << ") {\n";
        accesses(inner.c_str(), true);
        out << ind << "} else {\n" << ind << kFastOutOfLine;
        accesses(inner.c_str(), false);
        out << ind << "}\n";
    }
    if (writes_back && !(loads_pc && b.psr_user))
        out << ind << n.base_reg << " = " << n.fb << ";\n";
    if (!loads_pc)
        return true;
    out << refill_line(insn.pc, "g_cpu.R[15]", insn.thumb ? "1u" : "0u", ind);
    out << ind << "runtime_tick(" << n.cyc << ");\n";
    if (b.rn == 13)
        out << ind << "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
    out << ind << "HALVANE_TAIL_DISPATCH(g_cpu.R[15]);\n";
    return true;
}

} // namespace armv4t
