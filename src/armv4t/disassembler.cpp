/*
 * Builds the text of one instruction in a single growing string. disassemble writes the address,
 * state letter, kind, condition and s suffix, then append_operands picks an operand layout by
 * kind. The helpers append to the string they are given and keep no state, so call order is text
 * order. An instruction marked undefined skips the operand layouts and shows its raw word, as do
 * kinds without a layout of their own.
 */
#include "armv4t/disassembler.hpp"

#include "armv4t/op_kind.hpp"

#include <charconv>
#include <cstdint>

namespace armv4t {
namespace {

// Numbers are formatted straight into the growing line, so no piece can be cut short.
void append_number(std::string& out, std::uint32_t value, int base, int min_digits = 1) {
    char digits[16];
    // 16 characters hold any 32-bit value in base 10 or 16, so this never fails.
    char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    auto len = static_cast<int>(end - digits);
    // The minimum only pads and never cuts: 0x1f with a minimum of 8 gives 0000001f, and zero with
    // the default still gives one digit.
    if (len < min_digits)
        out.append(static_cast<std::size_t>(min_digits - len), '0');
    out.append(digits, end);
}

void append_hex8(std::string& out, std::uint32_t value) { // "%08x"
    append_number(out, value, 16, 8);
}

void append_hex(std::string& out, std::uint32_t value) { // "0x%x"
    out += "0x";
    append_number(out, value, 16);
}

void append_reg(std::string& out, std::uint32_t r) { // "r%u"
    out += 'r';
    append_number(out, r, 10);
}

void append_raw(std::string& out, std::uint32_t raw) {
    out += "raw=0x";
    append_hex8(out, raw);
}

const char* psr_name(const DecodedInsn& d) {
    return d.use_spsr ? "spsr" : "cpsr";
}

// The closing bracket's place shows the indexing: pre-indexed gives "r0,[r1,#0x4]!", post-indexed
// "r0,[r1],#0x4". A zero immediate is left out, so both then read "r0,[r1]" apart from the
// writeback mark.
void append_transfer(std::string& out, const DecodedInsn& d) {
    const TransferOperands& t = d.transfer;
    append_reg(out, d.rd);
    out += ",[";
    append_reg(out, t.rn);
    if (!t.pre)
        out += ']';
    if (t.reg_offset) {
        out += t.up ? ",+" : ",-";
        append_reg(out, t.rm);
    } else if (t.imm != 0) {
        out += t.up ? ",#" : ",#-";
        append_hex(out, t.imm);
    }
    if (t.pre) {
        out += ']';
        // Writeback is marked for the pre-indexed form alone; a post-indexed transfer with the
        // flag set prints no mark.
        if (t.writeback)
            out += '!';
    }
}

// Registers are listed singly, never as ranges: base r13 with writeback and list 0x4010 gives
// "r13!,{r4,r14}". An empty list gives "{}". The caret follows the base, not the list.
void append_block(std::string& out, const DecodedInsn& d) {
    const BlockOperands& b = d.block;
    append_reg(out, b.rn);
    if (b.writeback)
        out += '!';
    if (b.psr_user)
        out += '^';
    out += ",{";
    bool first = true;
    for (unsigned r = 0; r < 16; ++r) {
        if (!(b.reglist >> r & 1u))
            continue;
        if (!first)
            out += ',';
        append_reg(out, r);
        first = false;
    }
    out += '}';
}

void append_msr(std::string& out, const DecodedInsn& d) {
    out += psr_name(d);
    out += '_';
    // Indexed by mask bit, lowest first, so mask 9 prints "cpsr_cf".
    constexpr char fields[4] = {'c', 'x', 's', 'f'};
    for (int i = 0; i < 4; ++i)
        if (d.msr_mask >> i & 1u)
            out += fields[i];
    out += ',';
    if (d.op2.is_register) {
        append_reg(out, d.op2.rm);
    } else {
        out += '#';
        append_hex(out, d.op2.imm);
    }
}

void append_operands(std::string& out, const DecodedInsn& d) {
    if (is_data_processing(d.op)) {
        // Compares name no Rd, moves no Rn.
        const bool moves = d.op == kOpMov || d.op == kOpMvn;
        if (!is_compare(d.op)) {
            append_reg(out, d.rd);
            out += ',';
        }
        if (!moves) {
            append_reg(out, d.rn);
            out += ',';
        }
        append_operand2_text(out, d.op2);
        return;
    }
    if (is_single_transfer(d.op)) {
        append_transfer(out, d);
        return;
    }
    if (is_block_transfer(d.op)) {
        append_block(out, d);
        return;
    }
    // Reached only by kinds that none of the three group tests above claimed.
    switch (d.op) {
    case kOpB:
    case kOpBl:
    case kOpBlHi:
    case kOpBlLo:
        out += "0x";
        // Branch targets are padded to eight digits, unlike immediates: 0x8000 prints as
        // 0x00008000.
        append_hex8(out, d.target);
        return;
    case kOpBx:
    case kOpBlx:
        append_reg(out, d.rm);
        return;
    case kOpMul:
        append_reg(out, d.rd);
        out += ',';
        append_reg(out, d.rm);
        out += ',';
        append_reg(out, d.rs);
        return;
    case kOpMla:
        append_reg(out, d.rd);
        out += ',';
        append_reg(out, d.rm);
        out += ',';
        append_reg(out, d.rs);
        out += ',';
        append_reg(out, d.rn);
        return;
    case kOpSwi:
        out += '#';
        append_hex(out, d.swi_imm);
        return;
    case kOpMrs:
        append_reg(out, d.rd);
        out += ',';
        out += psr_name(d);
        return;
    case kOpMsr:
        append_msr(out, d);
        return;
    default: // UND, swaps, long multiplies, unknown kinds
        append_raw(out, d.raw);
        return;
    }
}

} // namespace

void append_operand2_text(std::string& out, const ShifterOperand& op) {
    if (!op.is_register) {
        out += '#';
        append_hex(out, op.imm);
        return;
    }
    append_reg(out, op.rm);
    // A plain register is LSL by an immediate zero. All three tests are needed: "r3,lsl r0" also
    // has shift and amount_or_rs zero, and only by_register tells it apart.
    if (op.shift == 0 && op.by_register == 0 && op.amount_or_rs == 0)
        return;
    constexpr const char* names[5] = {"lsl", "lsr", "asr", "ror", "rrx"};
    out += ',';
    // A shift number past the table prints "?" instead of reading beyond its end.
    out += op.shift < 5 ? names[op.shift] : "?";
    // RRX moves by one bit through the carry, so there is no amount to print.
    if (op.shift == kShiftRrx)
        return;
    if (op.by_register) {
        out += ' ';
        append_reg(out, op.amount_or_rs);
    } else {
        out += " #";
        // Shift amounts are decimal, as in "r3,lsr #12", while immediate operands are hexadecimal.
        append_number(out, op.amount_or_rs, 10);
    }
}

std::string disassemble(const DecodedInsn& insn) {
    std::string out;
    // Saves regrowth for typical lines; it is no limit, and a long register list may exceed it.
    out.reserve(48);
    append_hex8(out, insn.pc);
    out += insn.thumb ? " T " : " A ";
    out += op_kind_name(insn.op);
    out += cond_name(insn.cond);
    if (insn.s)
        out += 's';
    out += ' ';
    if (insn.undefined)
        append_raw(out, insn.raw);
    else
        append_operands(out, insn);
    return out;
}

} // namespace armv4t
