/*
 * Turns one ARM word into a DecodedInsn by testing fixed bit patterns. decode_arm picks the format
 * and passes the word to one format decoder, which begins with the common record from start and
 * adds its own fields. The formats overlap, so the order of the tests carries meaning: multiplies,
 * swaps, halfword transfers and PSR moves are carved out of the data-processing space, which takes
 * what is left. Block loads, word and byte loads and data-processing results that target R15 are
 * flagged through mark_pc_write.
 */
#include "armv4t/arm_decoder.hpp"

#include "armv4t/decode_bits.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t {
namespace {

using namespace decode_detail;

constexpr std::uint8_t reg(std::uint32_t word, int lo) {
    return static_cast<std::uint8_t>(bits(word, lo + 3, lo));
}

DecodedInsn start(std::uint32_t word, std::uint32_t pc) {
    DecodedInsn d;
    d.pc = pc;
    d.thumb = 0;
    d.raw = word;
    d.cond = static_cast<std::uint8_t>(word >> 28);
    return d;
}

// Bits 11-5 equal to 0000011 encode ROR #0, which the architecture reads as RRX.
constexpr bool is_rrx(std::uint32_t word) {
    return bits(word, 11, 5) == 0x03;
}

// An 8-bit value rotated right by twice the 4-bit field. Low bits 0x4FF mean 0xFF rotated by 8,
// which gives 0xFF000000 and a carry of 1.
ShifterOperand immediate_operand(std::uint32_t word) {
    ShifterOperand op;
    std::uint32_t rotate = bits(word, 11, 8) * 2;
    std::uint32_t value = bits(word, 7, 0);
    // Without a rotation the left shift would be by 32, which C++ leaves undefined.
    if (rotate != 0)
        value = (value >> rotate) | (value << (32 - rotate));
    op.imm = value;
    // The shifter carry is bit 31 of the rotated value; an unrotated immediate leaves the C flag
    // alone.
    op.imm_carry = rotate != 0 ? value >> 31 : kCarryUnchanged;
    return op;
}

// Short and long multiplies share one field layout.
DecodedInsn multiply_record(std::uint32_t word, std::uint32_t pc, std::uint16_t op) {
    // The destination sits in bits 19-16 and Rn in bits 15-12, the reverse of data processing. For
    // long multiplies rd is therefore the high half of the result and rn the low half.
    DecodedInsn d = start(word, pc);
    d.op = op;
    d.s = bit(word, 20);
    d.rd = reg(word, 16);
    d.rn = reg(word, 12);
    d.rs = reg(word, 8);
    d.rm = reg(word, 0);
    return d;
}

} // namespace

ShifterOperand decode_operand2(std::uint32_t word) noexcept {
    if (bit(word, 25))
        return immediate_operand(word);
    ShifterOperand op;
    op.is_register = 1;
    op.rm = reg(word, 0);
    op.shift = static_cast<std::uint8_t>(bits(word, 6, 5));
    // Bit 4 has to be tested before is_rrx: ROR by register R0 has the same bits 11-5 as RRX and
    // differs only here.
    if (bit(word, 4)) {
        op.by_register = 1;
        op.amount_or_rs = reg(word, 8);
    } else if (is_rrx(word)) {
        op.shift = kShiftRrx;
    } else {
        // The amount is stored as encoded. LSR and ASR with 0 stand for a shift by 32 in the
        // architecture, and the record keeps the 0.
        op.amount_or_rs = static_cast<std::uint8_t>(bits(word, 11, 7));
    }
    return op;
}

DecodedInsn decode_branch_exchange(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    d.op = kOpBx;
    d.rm = reg(word, 0);
    d.exchange = 1;
    d.is_branch = 1;
    d.indirect = 1;
    // Only BX through the link register counts as a return; through another register it is just an
    // indirect branch.
    d.is_return = d.rm == 14;
    return d;
}

DecodedInsn decode_branch(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    std::uint8_t link = bit(word, 24);
    d.op = link ? kOpBl : kOpB;
    d.link = link;
    d.is_call = link;
    d.is_branch = 1;
    // Sign-extend the 24-bit field and scale by 4 in one shift pair.
    auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(word << 8) >> 6);
    // The field 0xFFFFFE becomes -8, which cancels the pipeline's 8 and gives a branch to itself.
    // Unsigned arithmetic lets backward targets wrap correctly.
    d.target = pc + 8 + offset;
    return d;
}

DecodedInsn decode_swi(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    d.op = kOpSwi;
    d.swi_imm = bits(word, 23, 0);
    return d;
}

DecodedInsn decode_block_transfer(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    d.block.load = bit(word, 20);
    d.op = d.block.load ? kOpLdm : kOpStm;
    d.block.rn = reg(word, 16);
    d.block.pre = bit(word, 24);
    d.block.up = bit(word, 23);
    d.block.psr_user = bit(word, 22);
    d.block.writeback = bit(word, 21);
    d.block.reglist = static_cast<std::uint16_t>(bits(word, 15, 0));
    // An empty list loads R15 on this core, so it leaves the function too.
    if (d.block.load && (d.block.reglist & 0x8000 || d.block.reglist == 0)) {
        mark_pc_write(d);
        // A block load of R15 counts as a return whichever base register it uses.
        d.is_return = 1;
    }
    return d;
}

DecodedInsn decode_single_transfer(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    std::uint8_t load = bit(word, 20);
    std::uint8_t byte = bit(word, 22);
    d.op = load ? (byte ? kOpLdrb : kOpLdr) : (byte ? kOpStrb : kOpStr);
    d.rd = reg(word, 12);
    d.transfer.rn = reg(word, 16);
    d.transfer.pre = bit(word, 24);
    d.transfer.up = bit(word, 23);
    // Post-indexed transfers always update the base. Bit 21 then selects the user-mode access
    // instead, so it must not be read as writeback.
    d.transfer.writeback = d.transfer.pre ? bit(word, 21) : 1;
    d.transfer.byte = byte;
    // Bit 25 has the opposite sense to data processing: set means a register offset here, an
    // immediate operand there.
    d.transfer.reg_offset = bit(word, 25);
    if (d.transfer.reg_offset) {
        d.transfer.rm = reg(word, 0);
        if (is_rrx(word)) {
            d.transfer.shift = kShiftRrx;
        } else {
            d.transfer.shift = static_cast<std::uint8_t>(bits(word, 6, 5));
            d.transfer.amount = static_cast<std::uint8_t>(bits(word, 11, 7));
        }
    } else {
        d.transfer.imm = bits(word, 11, 0);
    }
    // A store with rd 15 only reads the PC, so it does not end the straight flow.
    if (load && d.rd == 15)
        mark_pc_write(d);
    return d;
}

DecodedInsn decode_multiply(std::uint32_t word, std::uint32_t pc) noexcept {
    return multiply_record(word, pc, bit(word, 21) ? kOpMla : kOpMul);
}

DecodedInsn decode_multiply_long(std::uint32_t word, std::uint32_t pc) noexcept {
    // Relies on the four long kinds being consecutive from kOpUmull: bit 21 adds 1 for accumulate
    // and bit 22 adds 2 for signed, so SMLAL is kOpUmull + 3.
    return multiply_record(
        word, pc, static_cast<std::uint16_t>(kOpUmull + bit(word, 21) + 2 * bit(word, 22)));
}

DecodedInsn decode_swap(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    d.op = bit(word, 22) ? kOpSwpb : kOpSwp;
    d.rd = reg(word, 12);
    d.rn = reg(word, 16);
    d.rm = reg(word, 0);
    return d;
}

DecodedInsn decode_halfword_transfer(std::uint32_t word, std::uint32_t pc) noexcept {
    std::uint32_t sh = bits(word, 6, 5);
    std::uint16_t op;
    if (bit(word, 20)) {
        // Indexed by the SH bits. SH = 00 belongs to multiplies and swaps, and stores have only
        // the unsigned halfword form.
        constexpr std::uint16_t loads[4] = {kOpUnd, kOpLdrh, kOpLdrsb, kOpLdrsh};
        op = loads[sh];
    } else {
        op = sh == 1 ? kOpStrh : kOpUnd;
    }
    if (op == kOpUnd)
        return decode_undefined(word, pc);
    DecodedInsn d = start(word, pc);
    d.op = op;
    d.rd = reg(word, 12);
    d.transfer.rn = reg(word, 16);
    d.transfer.pre = bit(word, 24);
    d.transfer.up = bit(word, 23);
    d.transfer.writeback = d.transfer.pre ? bit(word, 21) : 1;
    if (bit(word, 22)) {
        // The 8-bit offset is split around the SH bits: 0xA in bits 11-8 and 0x5 in bits 3-0 give
        // 0xA5.
        d.transfer.imm = (bits(word, 11, 8) << 4) | bits(word, 3, 0);
    } else {
        d.transfer.reg_offset = 1;
        d.transfer.rm = reg(word, 0);
    }
    return d;
}

DecodedInsn decode_psr_transfer(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    d.use_spsr = bit(word, 22);
    if (!bit(word, 21)) {
        d.op = kOpMrs;
        d.rd = reg(word, 12);
        return d;
    }
    d.op = kOpMsr;
    // These four bits choose which PSR fields are written; reg serves only to extract them, as
    // they are no register number.
    d.msr_mask = reg(word, 16);
    if (bit(word, 25)) {
        d.op2 = immediate_operand(word);
    } else {
        d.op2.is_register = 1;
        d.op2.rm = reg(word, 0);
    }
    return d;
}

DecodedInsn decode_data_processing(std::uint32_t word, std::uint32_t pc) noexcept {
    // The order is that of the 4-bit opcode field and must not change.
    constexpr std::uint16_t kinds[16] = {kOpAnd, kOpEor, kOpSub, kOpRsb, kOpAdd, kOpAdc,
                                         kOpSbc, kOpRsc, kOpTst, kOpTeq, kOpCmp, kOpCmn,
                                         kOpOrr, kOpMov, kOpBic, kOpMvn};
    DecodedInsn d = start(word, pc);
    d.op = kinds[bits(word, 24, 21)];
    d.s = bit(word, 20);
    d.rn = reg(word, 16);
    d.rd = reg(word, 12);
    d.op2 = decode_operand2(word);
    // Needs kOpTst to kOpCmn to be contiguous. Compares write no result, so rd 15 in them is no
    // jump.
    bool compare = d.op >= kOpTst && d.op <= kOpCmn;
    if (d.rd == 15 && !compare)
        mark_pc_write(d);
    return d;
}

DecodedInsn decode_undefined(std::uint32_t word, std::uint32_t pc) noexcept {
    DecodedInsn d = start(word, pc);
    d.undefined = 1;
    return d;
}

DecodedInsn decode_arm(std::uint32_t word, std::uint32_t pc) noexcept {
    // Has to come first: bit 20 is clear and bits 24-23 are 10, so the PSR test below would take a
    // BX for an MSR.
    if ((word & 0x0FFFFFF0u) == 0x012FFF10u)
        return decode_branch_exchange(word, pc);
    if (bits(word, 27, 25) == 0x5)
        return decode_branch(word, pc);
    if (bits(word, 27, 24) == 0xF)
        return decode_swi(word, pc);
    if (bits(word, 27, 25) == 0x4)
        return decode_block_transfer(word, pc);
    std::uint32_t group = bits(word, 27, 26);
    if (group == 1) {
        // A register offset is shifted by an immediate only, so bit 4 set is no valid transfer.
        if (bit(word, 25) && bit(word, 4))
            return decode_undefined(word, pc);
        return decode_single_transfer(word, pc);
    }
    if (group != 0)
        return decode_undefined(word, pc); // coprocessor space
    // Data processing with a register shift needs bit 7 clear, so 1001 in bits 7-4 is free for
    // multiplies and swaps.
    if (!bit(word, 25) && bits(word, 7, 4) == 0x9) {
        switch (bits(word, 24, 23)) {
        case 0:
            return decode_multiply(word, pc);
        case 1:
            return decode_multiply_long(word, pc);
        case 2:
            if (bits(word, 21, 20) == 0)
                return decode_swap(word, pc);
            break;
        }
        return decode_halfword_transfer(word, pc); // SH = 00: undefined
    }
    if (!bit(word, 25) && bit(word, 7) && bit(word, 4))
        return decode_halfword_transfer(word, pc);
    // Opcodes 8 to 11 are the compares, which exist only with S set; with S clear the same space
    // holds MRS and MSR.
    if (!bit(word, 20) && bits(word, 24, 23) == 0x2)
        return decode_psr_transfer(word, pc);
    return decode_data_processing(word, pc);
}

} // namespace armv4t
