/*
 * Turns short field lists into decoder records and back into text, and checks rules that hold
 * between the fields of a record. One list of field names and references serves both directions:
 * parsing looks a name up in it and writes the value, printing walks it and shows what is not
 * zero. Expected records start from the values that follow from the raw code, so a list names only
 * what differs. The invariant check reuses that same starting record to judge undefined
 * instructions.
 */
#include "insn_fields.hpp"

#include "armv4t/op_kind.hpp"

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace armv4t::test {
namespace {

// Calls f(name, field) for every field but `op`, in record order.
template <class F> void visit_fields(DecodedInsn& d, F&& f) {
    // A field missing from this list can be neither expected nor printed, though record equality
    // may still see it. Each is passed by non-const reference, which rules out bit-fields.
    f("pc", d.pc);
    f("thumb", d.thumb);
    f("raw", d.raw);
    f("cond", d.cond);
    f("s", d.s);
    f("rd", d.rd);
    f("rn", d.rn);
    f("rs", d.rs);
    f("rm", d.rm);
    f("op2.is_register", d.op2.is_register);
    f("op2.imm", d.op2.imm);
    f("op2.imm_carry", d.op2.imm_carry);
    f("op2.rm", d.op2.rm);
    f("op2.shift", d.op2.shift);
    f("op2.by_register", d.op2.by_register);
    f("op2.amount_or_rs", d.op2.amount_or_rs);
    f("transfer.rn", d.transfer.rn);
    f("transfer.pre", d.transfer.pre);
    f("transfer.up", d.transfer.up);
    f("transfer.writeback", d.transfer.writeback);
    f("transfer.byte", d.transfer.byte);
    f("transfer.reg_offset", d.transfer.reg_offset);
    f("transfer.imm", d.transfer.imm);
    f("transfer.rm", d.transfer.rm);
    f("transfer.shift", d.transfer.shift);
    f("transfer.by_reg", d.transfer.by_reg);
    f("transfer.amount", d.transfer.amount);
    f("block.rn", d.block.rn);
    f("block.pre", d.block.pre);
    f("block.up", d.block.up);
    f("block.psr_user", d.block.psr_user);
    f("block.writeback", d.block.writeback);
    f("block.load", d.block.load);
    f("block.reglist", d.block.reglist);
    f("target", d.target);
    f("link", d.link);
    f("exchange", d.exchange);
    f("swi_imm", d.swi_imm);
    f("msr_mask", d.msr_mask);
    f("use_spsr", d.use_spsr);
    f("is_branch", d.is_branch);
    f("is_call", d.is_call);
    f("is_return", d.is_return);
    f("indirect", d.indirect);
    f("writes_pc", d.writes_pc);
    f("undefined", d.undefined);
}

// Writes *kind only on a match, so the caller's value survives a failed search.
bool is_kind_name(std::string_view word, std::uint16_t* kind) {
    for (std::uint16_t k = 0; k < kOpKindCount; ++k) {
        if (word == op_kind_name(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

} // namespace

// Thumb codes are cut to 16 bits because callers may pass a whole word, and they get "always" as
// condition. For ARM the condition is the top four bits: 0x02910001 gives 0.
DecodedInsn base_record(std::uint32_t raw, std::uint32_t pc, bool thumb) {
    DecodedInsn d;
    d.pc = pc;
    d.thumb = thumb;
    d.raw = thumb ? raw & 0xFFFF : raw;
    d.cond = thumb ? kCondAlways : static_cast<std::uint8_t>(raw >> 28);
    return d;
}

DecodedInsn expected_record(std::uint32_t raw, std::uint32_t pc, bool thumb,
                            std::string_view fields) {
    DecodedInsn d = base_record(raw, pc, thumb);
    std::istringstream in{std::string(fields)};
    std::string item;
    bool first = true;
    while (in >> item) {
        std::uint16_t kind = 0;
        // Only the first word may name a kind. If it does not, it is looked up as a field and op
        // keeps its default.
        if (first && is_kind_name(item, &kind)) {
            d.op = kind;
            first = false;
            continue;
        }
        first = false;
        auto eq = item.find('=');
        std::string name = item.substr(0, eq);
        // A bare name such as "link" means 1. Base 0 lets values be decimal or 0x hex, but a
        // leading zero would make them octal.
        std::uint32_t value = 1;
        if (eq != std::string::npos)
            value = static_cast<std::uint32_t>(std::strtoul(item.c_str() + eq + 1, nullptr, 0));
        bool found = false;
        visit_fields(d, [&](const char* field, auto& ref) {
            if (name == field) {
                ref = static_cast<std::remove_reference_t<decltype(ref)>>(value);
                found = true;
            }
        });
        // A misspelt name has to stop the test; otherwise the field would silently be expected at
        // its default.
        if (!found)
            throw std::invalid_argument("unknown record field '" + name + "'");
    }
    return d;
}

std::string describe(const DecodedInsn& insn) {
    // A copy, because visit_fields hands out writable references.
    DecodedInsn d = insn;
    std::ostringstream out;
    out << op_kind_name(d.op);
    if (d.op >= kOpKindCount)
        out << "(" << d.op << ")";
    visit_fields(d, [&](const char* field, auto& ref) {
        // Widening makes byte-sized fields print as numbers instead of characters.
        auto v = static_cast<std::uint32_t>(ref);
        // Zero fields are dropped, so a condition of 0 does not show up either.
        if (v == 0)
            return;
        out << ' ' << field << '=';
        if (v > 15)
            out << "0x" << std::hex << std::uppercase << v << std::dec;
        else
            out << v;
    });
    return out.str();
}

// Collects every broken rule in one string; an empty result means that the record passed.
std::string invariant_violations(const DecodedInsn& d) {
    std::string bad;
    // An undefined record must equal a fresh base record with just the flag set, so leftovers from
    // a half-finished decode are caught. The condition is copied over and so is not judged here.
    if (d.undefined) {
        DecodedInsn only = base_record(d.raw, d.pc, d.thumb);
        only.cond = d.cond;
        only.undefined = 1;
        if (!(d == only))
            bad += "undefined record carries more than pc/raw/thumb/cond; ";
    }
    // One direction only: BX is an indirect branch without writes_pc.
    if (d.writes_pc && !(d.is_branch && d.indirect))
        bad += "writes_pc without is_branch and indirect; ";
    if (d.is_call && !(d.link && d.is_branch))
        bad += "is_call without link and is_branch; ";
    if (d.op >= kOpKindCount)
        bad += "kind out of range; ";
    if (d.thumb) {
        if (d.raw > 0xFFFF)
            bad += "Thumb raw above 16 bits; ";
        // A conditional branch is the one Thumb form allowed its own condition, as in beq with
        // cond 0.
        if (d.cond != kCondAlways && d.op != kOpB)
            bad += "Thumb condition other than always outside a branch; ";
    }
    if (d.rd > 15 || d.rn > 15 || d.rs > 15 || d.rm > 15 || d.op2.rm > 15 || d.transfer.rn > 15 ||
        d.transfer.rm > 15 || d.block.rn > 15)
        bad += "register number above 15; ";
    return bad;
}

} // namespace armv4t::test

namespace armv4t {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodedInsn.
void PrintTo(const DecodedInsn& d, std::ostream* os) {
    *os << test::describe(d);
}
} // namespace armv4t
