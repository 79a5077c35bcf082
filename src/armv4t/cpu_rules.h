/* The ARMv4T rules that the interpreter, the runtime and translated C share,
 * each written here once: the bank of a mode, the condition table, the bank
 * switch and the User-bank registers, the barrel shifter and the rotated
 * loads. Plain C that also compiles as C++. The helpers take values and
 * pointers to the caller's arrays, so they serve any register record, and
 * they are inlined: translated code calls them per instruction and must not
 * call out for them. */
#ifndef HALVANE_ARMV4T_CPU_RULES_H
#define HALVANE_ARMV4T_CPU_RULES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Inlined even into the largest generated function, where the compiler's own
 * limits would leave a call per instruction. */
#if defined(__GNUC__)
#define HALVANE_RULE_INLINE static inline __attribute__((always_inline))
#else
#define HALVANE_RULE_INLINE static inline
#endif

/* The same, and usable in C++ constant expressions. */
#ifdef __cplusplus
#define HALVANE_RULE_CONSTEXPR HALVANE_RULE_INLINE constexpr
#else
#define HALVANE_RULE_CONSTEXPR HALVANE_RULE_INLINE
#endif

/* ---- Modes and banks ---------------------------------------------------- */

/* Bank of a mode (CPSR bits 0-4; higher bits are ignored): FIQ 1, IRQ 2,
 * Supervisor 3, Abort 4, Undefined 5; User, System and every invalid mode 0. */
HALVANE_RULE_CONSTEXPR uint32_t arm_bank_of_mode(uint32_t mode) {
    /* Nibble i holds the bank of mode 0x11 + i. */
    const uint32_t i = (mode & 0x1Fu) - 0x11u;
    return i <= 10u ? (uint32_t)(0x50004000321ull >> (4u * i)) & 0xFu : 0u;
}

/* 1 for the seven modes of the architecture (User, FIQ, IRQ, Supervisor,
 * Abort, Undefined, System), 0 for the other 25 values of CPSR bits 0-4. */
HALVANE_RULE_CONSTEXPR uint32_t arm_mode_valid(uint32_t mode) {
    /* Bit m holds mode m: 0x10-0x13, 0x17, 0x1B, 0x1F. */
    return (0x888F0000u >> (mode & 0x1Fu)) & 1u;
}

/* 0 for User and System, the two modes without an SPSR; 1 for every other. */
HALVANE_RULE_CONSTEXPR uint32_t arm_mode_has_spsr(uint32_t mode) {
    return ((0x80010000u >> (mode & 0x1Fu)) & 1u) ^ 1u;
}

/* The registers of one record that a bank switch moves. */
typedef struct ArmBankedRegs {
    uint32_t* r;          /* R0-R15 of the current mode */
    uint32_t* r13_bank;   /* [6], by bank */
    uint32_t* r14_bank;   /* [6], by bank */
    uint32_t* usr_r8_r12; /* [5]: User R8-R12 while FIQ is current */
    uint32_t* fiq_r8_r12; /* [5]: FIQ R8-R12 while another mode is */
} ArmBankedRegs;

/* Moves R13, R14 and R8-R12 of from_mode into their banks and loads those of
 * to_mode (the same bank: the registers stay). */
HALVANE_RULE_INLINE void arm_switch_banks(ArmBankedRegs regs, uint32_t from_mode,
                                          uint32_t to_mode) {
    const uint32_t from = arm_bank_of_mode(from_mode);
    const uint32_t to = arm_bank_of_mode(to_mode);
    uint32_t* save = from == 1u ? regs.fiq_r8_r12 : regs.usr_r8_r12;
    const uint32_t* load = to == 1u ? regs.fiq_r8_r12 : regs.usr_r8_r12;
    regs.r13_bank[from] = regs.r[13];
    regs.r14_bank[from] = regs.r[14];
    for (int i = 0; i < 5; ++i)
        save[i] = regs.r[8 + i];
    regs.r[13] = regs.r13_bank[to];
    regs.r[14] = regs.r14_bank[to];
    for (int i = 0; i < 5; ++i)
        regs.r[8 + i] = load[i];
}

/* Where the User-bank copy of register reg lives while mode is current (block
 * transfers with the S bit). */
HALVANE_RULE_INLINE uint32_t* arm_user_reg_slot(ArmBankedRegs regs, uint32_t mode, uint32_t reg) {
    const uint32_t bank = arm_bank_of_mode(mode);
    reg &= 15u;
    if (reg >= 8u && reg <= 12u && bank == 1u)
        return &regs.usr_r8_r12[reg - 8u];
    if ((reg == 13u || reg == 14u) && bank != 0u)
        return reg == 13u ? &regs.r13_bank[0] : &regs.r14_bank[0];
    return &regs.r[reg];
}

/* The PSR bits an MSR field mask selects (bit 0 control, 1 extension,
 * 2 status, 3 flags: a byte each). */
HALVANE_RULE_CONSTEXPR uint32_t arm_psr_field_mask(uint32_t fields) {
    return ((fields & 1u) ? 0x000000FFu : 0u) | ((fields & 2u) ? 0x0000FF00u : 0u) |
           ((fields & 4u) ? 0x00FF0000u : 0u) | ((fields & 8u) ? 0xFF000000u : 0u);
}

/* ---- Conditions ------------------------------------------------------- */

/* For each condition, bit f is set when it holds for flags f = NZCV (CPSR
 * bits 31-28); the runtime's flags.cpp checks the table against the rules it
 * stands for. */
#ifdef __cplusplus
static constexpr uint16_t k_arm_condition_masks[16] = {
#else
static const uint16_t k_arm_condition_masks[16] = {
#endif
    0xF0F0u, 0x0F0Fu, 0xCCCCu, 0x3333u, 0xFF00u, 0x00FFu, 0xAAAAu, 0x5555u,
    0x0C0Cu, 0xF3F3u, 0xAA55u, 0x55AAu, 0x0A05u, 0xF5FAu, 0xFFFFu, 0x0000u,
};

/* 1 when condition cond (0-15) holds for nzcv = CPSR bits 31-28. */
HALVANE_RULE_CONSTEXPR uint32_t arm_condition_holds(uint32_t cond, uint32_t nzcv) {
    return ((uint32_t)k_arm_condition_masks[cond & 0xFu] >> (nzcv & 0xFu)) & 1u;
}

/* ---- The barrel shifter ------------------------------------------------ */

#define ARM_SHIFT_LSL 0u
#define ARM_SHIFT_LSR 1u
#define ARM_SHIFT_ASR 2u
#define ARM_SHIFT_ROR 3u
#define ARM_SHIFT_RRX 4u

typedef struct ArmShift {
    uint32_t value;
    uint32_t carry; /* 0 or 1 */
} ArmShift;

HALVANE_RULE_CONSTEXPR ArmShift arm_shift_out(uint32_t value, uint32_t carry) {
    const ArmShift out = {value, carry};
    return out;
}

/* x shifted by n (type ARM_SHIFT_*) with the carry-out. An immediate amount
 * keeps the encoding's convention (LSR and ASR #0 mean 32; ROR #0 comes
 * decoded as RRX); a register amount is taken as given (its low 8 bits), and
 * 0 leaves value and carry alone. */
HALVANE_RULE_CONSTEXPR ArmShift arm_barrel_shift(uint32_t type, uint32_t x, uint32_t n,
                                                 uint32_t carry_in, uint32_t by_register) {
    if (type == ARM_SHIFT_RRX)
        return arm_shift_out((carry_in << 31) | (x >> 1), x & 1u);
    if (!by_register && n == 0u && (type == ARM_SHIFT_LSR || type == ARM_SHIFT_ASR))
        n = 32u;
    if (n == 0u)
        return arm_shift_out(x, carry_in);
    switch (type) {
    case ARM_SHIFT_LSL:
        if (n < 32u)
            return arm_shift_out(x << n, (x >> (32u - n)) & 1u);
        return arm_shift_out(0u, n == 32u ? x & 1u : 0u);
    case ARM_SHIFT_LSR:
        if (n < 32u)
            return arm_shift_out(x >> n, (x >> (n - 1u)) & 1u);
        return arm_shift_out(0u, n == 32u ? x >> 31 : 0u);
    case ARM_SHIFT_ASR:
        if (n < 32u)
            return arm_shift_out((uint32_t)((int32_t)x >> n), (x >> (n - 1u)) & 1u);
        return arm_shift_out((x >> 31) ? 0xFFFFFFFFu : 0u, x >> 31);
    default: { /* ROR */
        const uint32_t k = n & 31u;
        const uint32_t v = k == 0u ? x : (x >> k) | (x << (32u - k));
        return arm_shift_out(v, v >> 31);
    }
    }
}

/* ---- Rotated loads ----------------------------------------------------- */

HALVANE_RULE_CONSTEXPR uint32_t arm_rotate_right(uint32_t x, uint32_t n) {
    n &= 31u;
    return n == 0u ? x : (x >> n) | (x << (32u - n));
}

/* A word load at any address: the aligned word rotated so that the addressed
 * byte comes first. */
HALVANE_RULE_CONSTEXPR uint32_t arm_rotate_load_word(uint32_t word, uint32_t address) {
    return arm_rotate_right(word, 8u * (address & 3u));
}

/* A halfword load at an odd address: the aligned halfword rotated by a byte. */
HALVANE_RULE_CONSTEXPR uint32_t arm_rotate_load_half(uint32_t half, uint32_t address) {
    return arm_rotate_right(half, 8u * (address & 1u));
}

#ifdef __cplusplus
}
#endif

#endif
