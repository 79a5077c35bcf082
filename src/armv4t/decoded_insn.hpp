// One decoded ARM or Thumb instruction: the plain record that the interpreter,
// the function finder, the C emitter and the disassembler all read.
// A value type filled whole by one decoder call; a field that the instruction's
// format does not name is 0.
#pragma once

#include <cstdint>
#include <type_traits>

namespace armv4t {

// Shift types, as stored in ShifterOperand::shift and TransferOperands::shift.
enum ShiftType : std::uint8_t {
    kShiftLsl = 0,
    kShiftLsr = 1,
    kShiftAsr = 2,
    kShiftRor = 3,
    kShiftRrx = 4,
};

// Condition codes of note (the others are the architecture's 4-bit codes).
inline constexpr std::uint8_t kCondAlways = 14;
inline constexpr std::uint8_t kCondNever = 15;

// ShifterOperand::imm_carry when the immediate leaves the carry flag alone.
inline constexpr std::uint32_t kCarryUnchanged = 2;

// Second operand of data processing and of MSR.
struct ShifterOperand {
    std::uint8_t is_register = 0; // 1: `rm` shifted; 0: `imm`
    std::uint32_t imm = 0;        // final value (ARM: rotated; Thumb: scaled)
    std::uint32_t imm_carry = 0;  // 0/1 carry-out, or kCarryUnchanged
    std::uint8_t rm = 0;
    std::uint8_t shift = 0;        // ShiftType
    std::uint8_t by_register = 0;  // amount taken from register `amount_or_rs`
    std::uint8_t amount_or_rs = 0; // 0 with LSR/ASR means 32

    friend bool operator==(const ShifterOperand&, const ShifterOperand&) = default;
};

// Operands of single and halfword transfers.
struct TransferOperands {
    std::uint8_t rn = 0;
    std::uint8_t pre = 0;
    std::uint8_t up = 0;
    std::uint8_t writeback = 0; // always 1 when post-indexed
    std::uint8_t byte = 0;      // the encoding's B bit; widths come from the kind
    std::uint8_t reg_offset = 0;
    std::uint32_t imm = 0; // unsigned byte offset
    std::uint8_t rm = 0;
    std::uint8_t shift = 0;  // ShiftType, RRX included
    std::uint8_t by_reg = 0; // never set: offsets are never shifted by a register
    std::uint8_t amount = 0;

    friend bool operator==(const TransferOperands&, const TransferOperands&) = default;
};

// Operands of block transfers, PUSH and POP.
struct BlockOperands {
    std::uint8_t rn = 0;
    std::uint8_t pre = 0;
    std::uint8_t up = 0;
    std::uint8_t psr_user = 0; // S bit
    std::uint8_t writeback = 0;
    std::uint8_t load = 0;
    std::uint16_t reglist = 0;

    friend bool operator==(const BlockOperands&, const BlockOperands&) = default;
};

struct DecodedInsn {
    std::uint32_t pc = 0;
    std::uint8_t thumb = 0;
    std::uint32_t raw = 0; // Thumb: the halfword, zero-extended
    std::uint8_t cond = 0;
    std::uint16_t op = 0; // OpKind
    std::uint8_t s = 0;
    std::uint8_t rd = 0; // also MUL/MLA product, long-multiply RdHi
    std::uint8_t rn = 0; // also MLA accumulate, long-multiply RdLo, SWP base
    std::uint8_t rs = 0; // multiplier (Thumb MUL: the source)
    std::uint8_t rm = 0; // BX target, multiplicand (Thumb MUL: old Rd), SWP source
    ShifterOperand op2;
    TransferOperands transfer;
    BlockOperands block;
    std::uint32_t target = 0; // resolved branch destination (first BL half: partial)
    std::uint8_t link = 0;
    std::uint8_t exchange = 0;
    std::uint32_t swi_imm = 0; // SWI comment; second BL half: low offset in bytes
    std::uint8_t msr_mask = 0; // bit 0 c, 1 x, 2 s, 3 f
    std::uint8_t use_spsr = 0;
    std::uint8_t is_branch = 0;
    std::uint8_t is_call = 0;
    std::uint8_t is_return = 0;
    std::uint8_t indirect = 0;
    std::uint8_t writes_pc = 0;
    std::uint8_t undefined = 0; // op is then 0

    friend bool operator==(const DecodedInsn&, const DecodedInsn&) = default;
};

static_assert(std::is_trivially_copyable_v<DecodedInsn>);
static_assert(std::is_standard_layout_v<DecodedInsn>);

} // namespace armv4t
