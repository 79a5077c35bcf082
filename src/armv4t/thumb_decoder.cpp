/*
 * Sorts a Thumb halfword on bits 15-13, then on narrower fields until one format decoder is left.
 * That decoder takes a base record from start() and fills the operand group its kind uses: op2 for
 * most data processing, transfer for single loads and stores, block for register lists, target for
 * branches. Offsets are stored in bytes, already scaled. Thumb has no S bit to copy, so flag
 * setting is decided per format: low-register arithmetic sets s, while high-register ADD and MOV
 * and address arithmetic do not. No state passes between calls, so the halves of a BL meet only
 * through R14 at run time.
 */
#include "armv4t/thumb_decoder.hpp"

#include "armv4t/decode_bits.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t {
namespace {

using namespace decode_detail;

// A low register field of three bits.
constexpr std::uint8_t lo_reg(std::uint32_t h, int lo) {
    return static_cast<std::uint8_t>(bits(h, lo + 2, lo));
}

// Sign-extends the low `width` bits of `h`.
constexpr std::uint32_t sext(std::uint32_t h, int width) {
    // Lifts the field's sign bit to bit 31, then shifts back to copy it down: 0xFE at width 8
    // becomes 0xFE000000, then 0xFFFFFFFE, or -2. Width must be 1 to 32, because a shift by 32 is
    // undefined.
    int drop = 32 - width;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(h << drop) >> drop);
}

DecodedInsn start(std::uint32_t halfword, std::uint32_t pc) {
    DecodedInsn d;
    d.pc = pc;
    d.thumb = 1;
    // Masked here as well as in decode_thumb, since the format decoders can be called directly
    // with high bits set.
    d.raw = halfword & 0xFFFFu;
    // Thumb has no general condition field; in this file only the conditional branch replaces this
    // value.
    d.cond = kCondAlways;
    return d;
}

void register_operand(DecodedInsn& d, std::uint8_t r) {
    d.op2.is_register = 1;
    d.op2.rm = r;
}

void immediate_operand(DecodedInsn& d, std::uint32_t value) {
    d.op2.imm = value;
    // Thumb immediates are not rotated as ARM ones can be, so there is no shifter carry-out and C
    // keeps its value for moves.
    d.op2.imm_carry = kCarryUnchanged;
}

// Pre-indexed, offset added, no write-back: every Thumb single transfer.
void transfer_base(DecodedInsn& d, std::uint8_t rn) {
    d.transfer.rn = rn;
    d.transfer.pre = 1;
    d.transfer.up = 1;
}

constexpr std::uint16_t word_or_byte_kind(std::uint8_t load, std::uint8_t byte) {
    return load ? (byte ? kOpLdrb : kOpLdr) : (byte ? kOpStrb : kOpStr);
}

// Formats 7 and 8: Rd, [Rb, Ro].
DecodedInsn register_offset_record(std::uint32_t h, std::uint32_t pc, std::uint16_t op) {
    DecodedInsn d = start(h, pc);
    d.op = op;
    d.rd = lo_reg(h, 0);
    transfer_base(d, lo_reg(h, 3));
    d.transfer.rm = lo_reg(h, 6);
    d.transfer.reg_offset = 1;
    return d;
}

} // namespace

DecodedInsn decode_thumb_shift(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = kOpMov;
    d.s = 1;
    d.rd = lo_reg(h, 0);
    register_operand(d, lo_reg(h, 3));
    // The two-bit field goes straight into the ARM shift type. Value 3 belongs to add/subtract,
    // which decode_thumb filters out first.
    d.op2.shift = static_cast<std::uint8_t>(bits(h, 12, 11));
    // Stored as encoded: an LSR or ASR amount of 0 stands for 32, as in the ARM form, and is not
    // expanded here.
    d.op2.amount_or_rs = static_cast<std::uint8_t>(bits(h, 10, 6));
    return d;
}

DecodedInsn decode_thumb_add_sub(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = bit(h, 9) ? kOpSub : kOpAdd;
    d.s = 1;
    d.rd = lo_reg(h, 0);
    d.rn = lo_reg(h, 3);
    // Bit 10 picks what bits 8-6 mean: a value from 0 to 7, or a register number.
    if (bit(h, 10))
        immediate_operand(d, bits(h, 8, 6));
    else
        register_operand(d, lo_reg(h, 6));
    return d;
}

DecodedInsn decode_thumb_imm8(std::uint32_t h, std::uint32_t pc) noexcept {
    constexpr std::uint16_t kinds[4] = {kOpMov, kOpCmp, kOpAdd, kOpSub};
    DecodedInsn d = start(h, pc);
    d.op = kinds[bits(h, 12, 11)];
    d.s = 1;
    // The one register field is both source and destination, so ADD and SUB read Rd through rn.
    // CMP carries rd too, although it writes no result.
    d.rd = d.rn = lo_reg(h, 8);
    immediate_operand(d, bits(h, 7, 0));
    return d;
}

DecodedInsn decode_thumb_alu(std::uint32_t h, std::uint32_t pc) noexcept {
    // Entries 2, 3, 4 and 7 are MOV because ARM writes a register shift as a MOV with a shifted
    // operand; the switch below supplies the shift.
    constexpr std::uint16_t kinds[16] = {kOpAnd, kOpEor, kOpMov, kOpMov, kOpMov, kOpAdc,
                                         kOpSbc, kOpMov, kOpTst, kOpRsb, kOpCmp, kOpCmn,
                                         kOpOrr, kOpMul, kOpBic, kOpMvn};
    // Indexed by the ALU operation minus 3; LSL (2) falls outside and is LSL.
    constexpr std::uint8_t shifts[5] = {kShiftLsr, kShiftAsr, kShiftLsl, kShiftLsl, kShiftRor};
    std::uint32_t alu = bits(h, 9, 6);
    std::uint8_t rd = lo_reg(h, 0);
    std::uint8_t rs = lo_reg(h, 3);
    DecodedInsn d = start(h, pc);
    d.op = kinds[alu];
    d.s = 1;
    // Two-operand form: Rd is also the first source. NEG overrides rn below.
    d.rd = d.rn = rd;
    switch (alu) {
    case 13: // MUL: the old Rd is the multiplicand
        d.rm = rd;
        d.rs = rs;
        break;
    case 9: // NEG = RSB Rd, Rs, #0
        d.rn = rs;
        immediate_operand(d, 0);
        break;
    case 2:
    case 3:
    case 4:
    case 7: // shifts by register
        // The value shifted is the old Rd and Rs holds only the count, giving MOV Rd, Rd, shift
        // Rs. Swapping the two would shift the count.
        register_operand(d, rd);
        d.op2.shift = alu >= 3 ? shifts[alu - 3] : std::uint8_t{kShiftLsl};
        d.op2.by_register = 1;
        d.op2.amount_or_rs = rs;
        break;
    default:
        register_operand(d, rs);
        break;
    }
    return d;
}

DecodedInsn decode_thumb_hi_reg(std::uint32_t h, std::uint32_t pc) noexcept {
    // Bit 7 is the top bit of Rd, apart from its low three: bit 7 set with low bits 5 gives 8 + 5
    // = R13. Bit 6 does the same for Rs.
    auto rd = static_cast<std::uint8_t>(bit(h, 7) * 8 + lo_reg(h, 0));
    auto rs = static_cast<std::uint8_t>(bit(h, 6) * 8 + lo_reg(h, 3));
    DecodedInsn d = start(h, pc);
    switch (bits(h, 9, 8)) {
    case 3: // BX; bit 7 is ignored
        d.op = kOpBx;
        d.rm = rs;
        d.exchange = 1;
        d.is_branch = 1;
        d.indirect = 1;
        // Only BX through R14, the link register, counts as a return; other registers are plain
        // indirect branches.
        d.is_return = rs == 14;
        return d;
    case 0:
        d.op = kOpAdd;
        break;
    case 1:
        d.op = kOpCmp;
        d.s = 1;
        break;
    case 2:
        d.op = kOpMov;
        break;
    }
    d.rd = d.rn = rd;
    register_operand(d, rs);
    // A result written to R15 is a jump. CMP is left out because it only sets flags, even with R15
    // as its first operand.
    if (rd == 15 && d.op != kOpCmp)
        mark_pc_write(d);
    return d;
}

DecodedInsn decode_thumb_pc_load(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = kOpLdr;
    d.rd = lo_reg(h, 8);
    transfer_base(d, 15);
    // Word offset to bytes, 0 to 1020. The address is not worked out here: the record names R15 as
    // base and leaves reading it to the consumer.
    d.transfer.imm = bits(h, 7, 0) * 4;
    return d;
}

DecodedInsn decode_thumb_load_store_reg(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = register_offset_record(h, pc, word_or_byte_kind(bit(h, 11), bit(h, 10)));
    d.transfer.byte = bit(h, 10);
    return d;
}

DecodedInsn decode_thumb_load_store_sign(std::uint32_t h, std::uint32_t pc) noexcept {
    // Indexed by H (bit 11) * 2 + S (bit 10).
    constexpr std::uint16_t kinds[4] = {kOpStrh, kOpLdrsb, kOpLdrh, kOpLdrsh};
    return register_offset_record(h, pc, kinds[bits(h, 11, 10)]);
}

DecodedInsn decode_thumb_load_store_imm(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    std::uint8_t byte = bit(h, 12);
    d.op = word_or_byte_kind(bit(h, 11), byte);
    d.rd = lo_reg(h, 0);
    transfer_base(d, lo_reg(h, 3));
    // The five-bit offset counts units of the access size: a field of 5 means 5 bytes for a byte
    // transfer and 20 for a word.
    d.transfer.imm = byte ? bits(h, 10, 6) : bits(h, 10, 6) * 4;
    return d;
}

DecodedInsn decode_thumb_load_store_half(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = bit(h, 11) ? kOpLdrh : kOpStrh;
    d.rd = lo_reg(h, 0);
    transfer_base(d, lo_reg(h, 3));
    d.transfer.imm = bits(h, 10, 6) * 2;
    return d;
}

DecodedInsn decode_thumb_sp_load_store(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = bit(h, 11) ? kOpLdr : kOpStr;
    d.rd = lo_reg(h, 8);
    transfer_base(d, 13);
    d.transfer.imm = bits(h, 7, 0) * 4;
    return d;
}

DecodedInsn decode_thumb_load_address(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = kOpAdd;
    d.rd = lo_reg(h, 8);
    // Bit 11 chooses SP or PC as the base. The sum stays an ordinary ADD without s, so flags
    // survive.
    d.rn = bit(h, 11) ? 13 : 15;
    immediate_operand(d, bits(h, 7, 0) * 4);
    return d;
}

DecodedInsn decode_thumb_sp_adjust(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = bit(h, 7) ? kOpSub : kOpAdd;
    d.rd = d.rn = 13;
    // Sign and magnitude, not two's complement: bit 7 has already chosen ADD or SUB, and the
    // seven-bit size gives 0 to 508 bytes.
    immediate_operand(d, bits(h, 6, 0) * 4);
    return d;
}

DecodedInsn decode_thumb_push_pop(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    std::uint8_t load = bit(h, 11);
    std::uint8_t extra = bit(h, 8);
    auto list = static_cast<std::uint16_t>(bits(h, 7, 0));
    d.block.rn = 13;
    d.block.writeback = 1;
    d.block.load = load;
    if (!load) { // PUSH: store, full descending
        d.op = kOpStm;
        d.block.pre = 1;
        d.block.up = 0;
        // The extra bit adds R14, which eight list bits cannot name: 0xB510 has list 0x10 and bit
        // 8 set, giving 0x4010, or R4 and R14.
        d.block.reglist = static_cast<std::uint16_t>(list | (extra ? 0x4000 : 0));
        return d;
    }
    d.op = kOpLdm;
    d.block.pre = 0;
    d.block.up = 1;
    // For POP the same bit means R15 instead, so the saved link value lands in the PC and the
    // instruction ends the block as a return.
    d.block.reglist = static_cast<std::uint16_t>(list | (extra ? 0x8000 : 0));
    if (extra) {
        mark_pc_write(d);
        d.is_return = 1;
    }
    return d;
}

DecodedInsn decode_thumb_multiple(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.block.load = bit(h, 11);
    d.op = d.block.load ? kOpLdm : kOpStm;
    d.block.rn = lo_reg(h, 8);
    d.block.pre = 0;
    d.block.up = 1;
    // Set even when the base is also in the list; that overlap, like an empty list, is passed on
    // unresolved.
    d.block.writeback = 1;
    d.block.reglist = static_cast<std::uint16_t>(bits(h, 7, 0));
    return d;
}

DecodedInsn decode_thumb_cond_branch(std::uint32_t h, std::uint32_t pc) noexcept {
    std::uint32_t cond = bits(h, 11, 8);
    // Condition 15 encodes SWI in this space, so a direct call with such a halfword still decodes
    // correctly.
    if (cond == kCondNever)
        return decode_thumb_swi(h, pc);
    DecodedInsn d = start(h, pc);
    d.op = kOpB;
    d.cond = static_cast<std::uint8_t>(cond); // 14 included: then always taken
    // The offset counts halfwords from pc + 4, reaching -256 to +254 bytes: 0xD0FE gives -2 * 2 =
    // -4, a branch to itself. Unsigned wraparound makes the negative case work.
    d.target = pc + 4 + sext(bits(h, 7, 0), 8) * 2;
    d.is_branch = 1;
    return d;
}

DecodedInsn decode_thumb_swi(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = kOpSwi;
    d.swi_imm = bits(h, 7, 0);
    return d;
}

DecodedInsn decode_thumb_branch(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.op = kOpB;
    // Same base and scaling with 11 bits, for -2048 to +2046 bytes.
    d.target = pc + 4 + sext(bits(h, 10, 0), 11) * 2;
    d.is_branch = 1;
    return d;
}

DecodedInsn decode_thumb_long_branch(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.link = 1;
    d.is_branch = 1;
    d.is_call = 1;
    if (bit(h, 11)) {
        // Second half: the destination is R14 (left by the first half) plus this.
        d.op = kOpBlLo;
        // The low part borrows swi_imm, as target cannot be known without R14. It stays below
        // 4096, so it fits under the first half's 4096-byte steps.
        d.swi_imm = bits(h, 10, 0) * 2;
    } else {
        d.op = kOpBlHi;
        // This is the value meant for R14, not the final destination. At pc 0x100, 0xF000 gives
        // 0x104; a following 0xF802 adds 4, so the call lands at 0x108.
        d.target = pc + 4 + sext(bits(h, 10, 0), 11) * 4096;
    }
    return d;
}

DecodedInsn decode_thumb_undefined(std::uint32_t h, std::uint32_t pc) noexcept {
    DecodedInsn d = start(h, pc);
    d.undefined = 1;
    return d;
}

DecodedInsn decode_thumb(std::uint32_t halfword, std::uint32_t pc) noexcept {
    std::uint32_t h = halfword & 0xFFFFu;
    switch (bits(h, 15, 13)) {
    case 0:
        // Add/subtract takes the shift type that format 1 leaves unused.
        return bits(h, 12, 11) == 3 ? decode_thumb_add_sub(h, pc) : decode_thumb_shift(h, pc);
    case 1:
        return decode_thumb_imm8(h, pc);
    case 2:
        // The tests narrow in order: once 000, 001 and 01x are gone, bit 12 must be set and bit 9
        // alone separates the two register-offset formats.
        if (bits(h, 12, 10) == 0)
            return decode_thumb_alu(h, pc);
        if (bits(h, 12, 10) == 1)
            return decode_thumb_hi_reg(h, pc);
        if (bits(h, 12, 11) == 1)
            return decode_thumb_pc_load(h, pc);
        return bit(h, 9) ? decode_thumb_load_store_sign(h, pc) : decode_thumb_load_store_reg(h, pc);
    case 3:
        return decode_thumb_load_store_imm(h, pc);
    case 4:
        return bit(h, 12) ? decode_thumb_sp_load_store(h, pc) : decode_thumb_load_store_half(h, pc);
    case 5:
        if (!bit(h, 12))
            return decode_thumb_load_address(h, pc);
        // Bit 11 is load/store and bit 8 the extra register, so neither is tested here; bits 10
        // and 9 must be 1 and 0.
        if (bit(h, 10) && !bit(h, 9))
            return decode_thumb_push_pop(h, pc);
        if (bits(h, 12, 8) == 0x10)
            return decode_thumb_sp_adjust(h, pc);
        return decode_thumb_undefined(h, pc);
    case 6:
        if (!bit(h, 12))
            return decode_thumb_multiple(h, pc);
        if (bits(h, 11, 8) == 0xF)
            return decode_thumb_swi(h, pc);
        return decode_thumb_cond_branch(h, pc);
    default:
        switch (bits(h, 12, 11)) {
        case 0:
            return decode_thumb_branch(h, pc);
        case 1:
            return decode_thumb_undefined(h, pc);
        default:
            return decode_thumb_long_branch(h, pc);
        }
    }
}

} // namespace armv4t
