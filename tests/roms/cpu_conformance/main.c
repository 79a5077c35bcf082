/* The CPU conformance program: runs every case of arm_cases.s and
   thumb_cases.s in table order and records, per check, {number, pass,
   observed, expected} in the case table; the results block then holds the
   record count, the failure count and the table's address, and "done".
   Case N's r0 check is record number N, its r1 check N + 0x10000 (N is the
   row number in the table below). The last case leaves the CPU in User mode.
   No BIOS or interrupts are used; the only IO is the verdict picture drawn
   at the end, whose number is the first failing record's position in the
   table + 1 (0 for a pass). */
#include <stdint.h>

#include "results.h"
#include "verdict_draw.h"

/* The records grow upwards from here in EWRAM, 16 bytes each, and nothing checks the end. The 342
   records of a full run reach 0x02031560. The results block at 0x0203FF00 leaves room for 4080
   records before the two would collide. */
#define CASE_TABLE_ADDR 0x02030000u
/* Lies above any row number that fits in 16 bits, so it can be ORed in without a clash: the r1
   check of row 31 is 0x1001F. */
#define CASE_R1 0x10000u

/* Four consecutive words in memory that a reader outside the program finds by address, so the
   field order and the 16-byte size are part of the format. */
struct case_record {
    uint32_t number, pass, observed, expected;
};

/* The 64-bit return type is what lets one call deliver two registers: under the ARM calling
   convention the low word comes back in r0 and the high word in r1. The cases are called as
   ordinary C functions, so each must also preserve the callee-saved registers, or the loop in main
   loses its index. */
typedef uint64_t (*case_fn)(void);
struct conformance_case {
    case_fn fn;
    /* Expected values. When check_r1 is 0 the r1 entry is never compared, and the 0 written there
       says nothing about the register. */
    uint32_t r0, r1;
    uint32_t check_r1;
};

/* Each condition is expected as a 16-bit mask with one bit per flag combination, where bit n
   stands for NZCV = n. EQ needs Z, which is bit 2 of n, so n = 4 to 7 and 12 to 15 pass and the
   mask is 0xf0f0. GT needs Z clear and N equal to V, which leaves n = 0, 2, 9 and 11, or 0x0a05.
   Opposite conditions are complements, as 0xf0f0 and 0x0f0f show, so a wrong bit names the exact
   flag combination that was misjudged. */
uint64_t arm_cond_eq(void);
uint64_t arm_cond_ne(void);
uint64_t arm_cond_cs(void);
uint64_t arm_cond_cc(void);
uint64_t arm_cond_mi(void);
uint64_t arm_cond_pl(void);
uint64_t arm_cond_vs(void);
uint64_t arm_cond_vc(void);
uint64_t arm_cond_hi(void);
uint64_t arm_cond_ls(void);
uint64_t arm_cond_ge(void);
uint64_t arm_cond_lt(void);
uint64_t arm_cond_gt(void);
uint64_t arm_cond_le(void);
uint64_t arm_cond_al(void);
/* The Thumb rows expect the same masks as their ARM counterparts, so a condition that fails in
   only one set points at decoding rather than at the flag logic. */
uint64_t thumb_cond_eq(void);
uint64_t thumb_cond_ne(void);
uint64_t thumb_cond_cs(void);
uint64_t thumb_cond_cc(void);
uint64_t thumb_cond_mi(void);
uint64_t thumb_cond_pl(void);
uint64_t thumb_cond_vs(void);
uint64_t thumb_cond_vc(void);
uint64_t thumb_cond_hi(void);
uint64_t thumb_cond_ls(void);
uint64_t thumb_cond_ge(void);
uint64_t thumb_cond_lt(void);
uint64_t thumb_cond_gt(void);
uint64_t thumb_cond_le(void);
uint64_t thumb_cond_al(void);
/* The expected results fit operands 0x80000001 and 0x80000003 with C and V set beforehand. The
   flags come back in r1 with N in bit 31, then Z, C and V. The plain forms must leave 0x30000000
   untouched, while the S forms replace it: ANDS gives 0x80000001, so N joins the kept C and V as
   0xb0000000. SUBS gives 0xfffffffe with a borrow, which ARM reports as C clear, hence 0x80000000. */
uint64_t arm_dp_and(void);
uint64_t arm_dp_ands(void);
uint64_t arm_dp_eor(void);
uint64_t arm_dp_eors(void);
uint64_t arm_dp_sub(void);
uint64_t arm_dp_subs(void);
uint64_t arm_dp_rsb(void);
uint64_t arm_dp_rsbs(void);
uint64_t arm_dp_add(void);
uint64_t arm_dp_adds(void);
/* The carry set beforehand is visible in the result: ADC expects 5 where ADD expects 4, while SBC
   matches SUB because a set carry means no borrow. */
uint64_t arm_dp_adc(void);
uint64_t arm_dp_adcs(void);
uint64_t arm_dp_sbc(void);
uint64_t arm_dp_sbcs(void);
uint64_t arm_dp_rsc(void);
uint64_t arm_dp_rscs(void);
uint64_t arm_dp_orr(void);
uint64_t arm_dp_orrs(void);
uint64_t arm_dp_mov(void);
uint64_t arm_dp_movs(void);
uint64_t arm_dp_bic(void);
uint64_t arm_dp_bics(void);
uint64_t arm_dp_mvn(void);
uint64_t arm_dp_mvns(void);
/* The four compare forms write no result register, so r0 must still hold 0x12345678 and only the
   flags in r1 may show the operation. */
uint64_t arm_dp_tst(void);
uint64_t arm_dp_teq(void);
uint64_t arm_dp_cmp(void);
uint64_t arm_dp_cmn(void);
/* Register-specified shifts, whose expected values fit an operand of 0x80000001 with C clear
   beforehand. An amount of 0 changes neither the value nor C. LSL by 32 gives 0 with C taken from
   bit 0, so C is 1, but by 33 both are 0. An implementation that masks the amount to five bits
   fails here, because 32 would act like 0. */
uint64_t arm_lsl_r0(void);
uint64_t arm_lsl_r1(void);
uint64_t arm_lsl_r31(void);
uint64_t arm_lsl_r32(void);
uint64_t arm_lsl_r33(void);
/* The expectation equals the row for 32, with C set. That fits an amount of 0x120, since only the
   low byte of the register counts and 0x20 is 32; a decimal 120 would leave C clear. */
uint64_t arm_lsl_r120(void);
uint64_t arm_lsr_r0(void);
uint64_t arm_lsr_r1(void);
uint64_t arm_lsr_r31(void);
uint64_t arm_lsr_r32(void);
uint64_t arm_lsr_r33(void);
uint64_t arm_lsr_r120(void);
/* From 32 upwards an arithmetic shift fills both the result and C with the sign bit, so the rows
   for 32 and 33 agree, unlike LSL and LSR. */
uint64_t arm_asr_r0(void);
uint64_t arm_asr_r1(void);
uint64_t arm_asr_r31(void);
uint64_t arm_asr_r32(void);
uint64_t arm_asr_r33(void);
uint64_t arm_asr_r120(void);
/* Rotation by 32 returns the operand unchanged but still sets C from bit 31, which separates it
   from rotation by 0, where C stays as it was. Rotation by 33 must match rotation by 1. */
uint64_t arm_ror_r0(void);
uint64_t arm_ror_r1(void);
uint64_t arm_ror_r31(void);
uint64_t arm_ror_r32(void);
uint64_t arm_ror_r33(void);
uint64_t arm_ror_r120(void);
/* An immediate amount of 32 is encoded as 0 for LSR and ASR, so it must not be treated as "no
   shift": the expected results are 0 and 0xFFFFFFFF, both with C set. */
uint64_t arm_lsr_i32(void);
uint64_t arm_asr_i32(void);
/* ROR with an encoded amount of 0 means RRX, which moves the old C into bit 31. With 0x80000001
   and C clear that gives 0x40000000, and the bit shifted out sets C. */
uint64_t arm_rrx(void);
/* How far ahead of the instruction the PC reads: 8 bytes normally, but 12 when a register supplies
   the shift amount, and 12 when STR or STM stores it on this CPU. */
uint64_t arm_pc_rn(void);
uint64_t arm_pc_rn_regshift(void);
uint64_t arm_pc_rm(void);
uint64_t arm_pc_rm_regshift(void);
uint64_t arm_pc_str(void);
uint64_t arm_pc_stm(void);
/* The Thumb ALU group fits the same operands and starting flags as the ARM data-processing rows.
   The shifts take their amount from the low byte of 0x80000003, which is 3, so LSL expects
   0x80000001 << 3 = 8 with C clear and V kept. */
uint64_t thumb_and(void);
uint64_t thumb_eor(void);
uint64_t thumb_lsl(void);
uint64_t thumb_lsr(void);
uint64_t thumb_asr(void);
uint64_t thumb_adc(void);
uint64_t thumb_sbc(void);
uint64_t thumb_ror(void);
uint64_t thumb_tst(void);
uint64_t thumb_neg(void);
uint64_t thumb_cmp(void);
uint64_t thumb_cmn(void);
uint64_t thumb_orr(void);
/* The product keeps only its low 32 bits, here 3. The row expects C clear afterwards although it
   was set before. */
uint64_t thumb_mul(void);
uint64_t thumb_bic(void);
uint64_t thumb_mvn(void);
uint64_t thumb_fmt1(void);
uint64_t thumb_fmt2(void);
uint64_t thumb_fmt3(void);
uint64_t thumb_fmt5(void);
uint64_t thumb_mov_pc(void);
uint64_t thumb_fmt6_7_9(void);
uint64_t thumb_fmt8_10(void);
uint64_t thumb_fmt11_13(void);
uint64_t thumb_fmt12(void);
uint64_t thumb_fmt14_15(void);
uint64_t thumb_empty_lists(void);
uint64_t thumb_branches(void);
/* Unaligned loads, all consistent with a memory word of 0xC4338211. A word load rotates the
   aligned word right by 8 bits per byte of misalignment: offset 1 gives 0x11C43382, offset 3 gives
   0x338211C4, and offset 2, in the next row, gives 0x8211C433. */
uint64_t arm_ldr_rotated(void);
uint64_t arm_ldr_plus2(void);
/* An odd LDRH rotates the aligned halfword 0x8211 by 8 bits into 0x11000082, while an odd LDRSH
   behaves like LDRSB and sign-extends the byte 0x82. */
uint64_t arm_ldrh_odd(void);
uint64_t arm_ldrsb_ldrsh(void);
uint64_t arm_strb_strh(void);
uint64_t arm_index_modes(void);
uint64_t arm_reg_offsets(void);
uint64_t arm_base_is_rd(void);
/* In the four STM rows each hex digit of r0 matches one word of a small buffer and r1 is the base
   after writeback. With the base at byte 16 and three registers holding 1, 2 and 3, STMIA fills
   words 4 to 6 and ends at 28. STMDA fills words 2 to 4 and ends at 4, with the lowest register
   still at the lowest address. */
uint64_t arm_stmia(void);
uint64_t arm_stmib(void);
uint64_t arm_stmda(void);
uint64_t arm_stmdb(void);
/* The LDM rows mirror this with each word holding its own index: LDMIA from word 4 loads 4, 5 and
   6, packed one per byte as 0x060504. */
uint64_t arm_ldmia(void);
uint64_t arm_ldmib(void);
uint64_t arm_ldmda(void);
uint64_t arm_ldmdb(void);
uint64_t arm_stm_base_listed(void);
uint64_t arm_ldm_base_listed(void);
/* On this CPU an empty register list transfers the PC and moves the base by 0x40, as if all
   sixteen registers were listed. The stored PC is again 12 bytes ahead. */
uint64_t arm_stm_empty(void);
uint64_t arm_ldm_empty(void);
uint64_t arm_stmdb_empty(void);
uint64_t arm_stm_user_from_irq(void);
uint64_t arm_ldm_user_from_svc(void);
/* 0x1F is the mode number of System, so the exception-return rows check that the saved status was
   restored along with the jump. */
uint64_t arm_subs_pc_lr(void);
uint64_t arm_movs_pc_lr(void);
uint64_t arm_ldm_exception_return(void);
/* The swap rows expect the old memory word in r0 and the newly stored one in r1. When the source
   and destination are the same register, the old register value must reach memory before the load
   overwrites it. */
uint64_t arm_swp(void);
uint64_t arm_swp_rm_is_rd(void);
/* Only the addressed byte may change: 0x03 comes back zero-extended, and 0x01020304 becomes
   0x0102FF04. */
uint64_t arm_swpb(void);
/* The m1 to m4 rows fit 0x12345678 times 0xff, 0xffff8000, 0x00ffffff and 0x80000000, whose top
   24, 16, 8 and 0 bits are all alike; that is what sets the CPU's multiply length. The
   accumulating long forms fit an addend of 0x1FFFFFFFF, which forces a carry between the halves:
   for m1 the low word becomes 0x22222187 and the high word 0x12 + 1 + 1 = 0x14. */
uint64_t arm_muls_m1(void);
uint64_t arm_mlas_m1(void);
uint64_t arm_umulls_m1(void);
uint64_t arm_umlals_m1(void);
uint64_t arm_smulls_m1(void);
uint64_t arm_smlals_m1(void);
uint64_t arm_muls_m2(void);
uint64_t arm_mlas_m2(void);
uint64_t arm_umulls_m2(void);
uint64_t arm_umlals_m2(void);
uint64_t arm_smulls_m2(void);
uint64_t arm_smlals_m2(void);
uint64_t arm_muls_m3(void);
uint64_t arm_mlas_m3(void);
uint64_t arm_umulls_m3(void);
uint64_t arm_umlals_m3(void);
uint64_t arm_smulls_m3(void);
uint64_t arm_smlals_m3(void);
uint64_t arm_muls_m4(void);
uint64_t arm_mlas_m4(void);
uint64_t arm_umulls_m4(void);
uint64_t arm_umlals_m4(void);
uint64_t arm_smulls_m4(void);
uint64_t arm_smlals_m4(void);
uint64_t arm_long_mul_flags(void);
uint64_t arm_banks_svc_irq_sys(void);
uint64_t arm_fiq_banks(void);
/* 0xF00000FF covers the status bits this architecture implements, the four flags and the low
   control byte; 0x13 is Supervisor mode. */
uint64_t arm_spsr_round_trip(void);
uint64_t arm_cpsr_bits(void);
uint64_t arm_jump_table(void);
uint64_t arm_bx_table(void);
uint64_t arm_literal_fnptr(void);
uint64_t arm_bl_never_returns(void);
uint64_t arm_tail_branch(void);
uint64_t arm_mov_r4_lr(void);
uint64_t arm_bl_next(void);
uint64_t thumb_switch_case(void);
uint64_t thumb_idioms(void);
uint64_t arm_in_iwram(void);
uint64_t arm_in_ewram(void);
/* Has to stay the last row: User mode cannot write the mode bits, so a later case that switches
   modes would fail. The rest of main needs only plain memory writes. */
uint64_t arm_user_msr_flags(void);

/* Row order is part of the output: a row's number is its index + 1, so inserting one renumbers
   those after it. Rows 31 to 85 and 92 to 189 also check r1, giving 189 + 153 = 342 records. Row
   92's r0 check is therefore record 147, after 91 r0 and 55 r1 checks. */
static const struct conformance_case cases[] = {
    {arm_cond_eq, 0xf0f0u, 0u, 0},                        /* 1 */
    {arm_cond_ne, 0xf0fu, 0u, 0},                         /* 2 */
    {arm_cond_cs, 0xccccu, 0u, 0},                        /* 3 */
    {arm_cond_cc, 0x3333u, 0u, 0},                        /* 4 */
    {arm_cond_mi, 0xff00u, 0u, 0},                        /* 5 */
    {arm_cond_pl, 0xffu, 0u, 0},                          /* 6 */
    {arm_cond_vs, 0xaaaau, 0u, 0},                        /* 7 */
    {arm_cond_vc, 0x5555u, 0u, 0},                        /* 8 */
    {arm_cond_hi, 0xc0cu, 0u, 0},                         /* 9 */
    {arm_cond_ls, 0xf3f3u, 0u, 0},                        /* 10 */
    {arm_cond_ge, 0xaa55u, 0u, 0},                        /* 11 */
    {arm_cond_lt, 0x55aau, 0u, 0},                        /* 12 */
    {arm_cond_gt, 0xa05u, 0u, 0},                         /* 13 */
    {arm_cond_le, 0xf5fau, 0u, 0},                        /* 14 */
    {arm_cond_al, 0xffffu, 0u, 0},                        /* 15 */
    {thumb_cond_eq, 0xf0f0u, 0u, 0},                      /* 16 */
    {thumb_cond_ne, 0xf0fu, 0u, 0},                       /* 17 */
    {thumb_cond_cs, 0xccccu, 0u, 0},                      /* 18 */
    {thumb_cond_cc, 0x3333u, 0u, 0},                      /* 19 */
    {thumb_cond_mi, 0xff00u, 0u, 0},                      /* 20 */
    {thumb_cond_pl, 0xffu, 0u, 0},                        /* 21 */
    {thumb_cond_vs, 0xaaaau, 0u, 0},                      /* 22 */
    {thumb_cond_vc, 0x5555u, 0u, 0},                      /* 23 */
    {thumb_cond_hi, 0xc0cu, 0u, 0},                       /* 24 */
    {thumb_cond_ls, 0xf3f3u, 0u, 0},                      /* 25 */
    {thumb_cond_ge, 0xaa55u, 0u, 0},                      /* 26 */
    {thumb_cond_lt, 0x55aau, 0u, 0},                      /* 27 */
    {thumb_cond_gt, 0xa05u, 0u, 0},                       /* 28 */
    {thumb_cond_le, 0xf5fau, 0u, 0},                      /* 29 */
    {thumb_cond_al, 0xffffu, 0u, 0},                      /* 30 */
    {arm_dp_and, 0x80000001u, 0x30000000u, 1},            /* 31 */
    {arm_dp_ands, 0x80000001u, 0xb0000000u, 1},           /* 32 */
    {arm_dp_eor, 0x2u, 0x30000000u, 1},                   /* 33 */
    {arm_dp_eors, 0x2u, 0x30000000u, 1},                  /* 34 */
    {arm_dp_sub, 0xfffffffeu, 0x30000000u, 1},            /* 35 */
    {arm_dp_subs, 0xfffffffeu, 0x80000000u, 1},           /* 36 */
    {arm_dp_rsb, 0x2u, 0x30000000u, 1},                   /* 37 */
    {arm_dp_rsbs, 0x2u, 0x20000000u, 1},                  /* 38 */
    {arm_dp_add, 0x4u, 0x30000000u, 1},                   /* 39 */
    {arm_dp_adds, 0x4u, 0x30000000u, 1},                  /* 40 */
    {arm_dp_adc, 0x5u, 0x30000000u, 1},                   /* 41 */
    {arm_dp_adcs, 0x5u, 0x30000000u, 1},                  /* 42 */
    {arm_dp_sbc, 0xfffffffeu, 0x30000000u, 1},            /* 43 */
    {arm_dp_sbcs, 0xfffffffeu, 0x80000000u, 1},           /* 44 */
    {arm_dp_rsc, 0x2u, 0x30000000u, 1},                   /* 45 */
    {arm_dp_rscs, 0x2u, 0x20000000u, 1},                  /* 46 */
    {arm_dp_orr, 0x80000003u, 0x30000000u, 1},            /* 47 */
    {arm_dp_orrs, 0x80000003u, 0xb0000000u, 1},           /* 48 */
    {arm_dp_mov, 0x80000003u, 0x30000000u, 1},            /* 49 */
    {arm_dp_movs, 0x80000003u, 0xb0000000u, 1},           /* 50 */
    {arm_dp_bic, 0x0u, 0x30000000u, 1},                   /* 51 */
    {arm_dp_bics, 0x0u, 0x70000000u, 1},                  /* 52 */
    {arm_dp_mvn, 0x7ffffffcu, 0x30000000u, 1},            /* 53 */
    {arm_dp_mvns, 0x7ffffffcu, 0x30000000u, 1},           /* 54 */
    {arm_dp_tst, 0x12345678u, 0xb0000000u, 1},            /* 55 */
    {arm_dp_teq, 0x12345678u, 0x30000000u, 1},            /* 56 */
    {arm_dp_cmp, 0x12345678u, 0x80000000u, 1},            /* 57 */
    {arm_dp_cmn, 0x12345678u, 0x30000000u, 1},            /* 58 */
    {arm_lsl_r0, 0x80000001u, 0u, 1},                     /* 59 */
    {arm_lsl_r1, 0x2u, 0x20000000u, 1},                   /* 60 */
    {arm_lsl_r31, 0x80000000u, 0u, 1},                    /* 61 */
    {arm_lsl_r32, 0x0u, 0x20000000u, 1},                  /* 62 */
    {arm_lsl_r33, 0x0u, 0u, 1},                           /* 63 */
    {arm_lsl_r120, 0x0u, 0x20000000u, 1},                 /* 64 */
    {arm_lsr_r0, 0x80000001u, 0u, 1},                     /* 65 */
    {arm_lsr_r1, 0x40000000u, 0x20000000u, 1},            /* 66 */
    {arm_lsr_r31, 0x1u, 0u, 1},                           /* 67 */
    {arm_lsr_r32, 0x0u, 0x20000000u, 1},                  /* 68 */
    {arm_lsr_r33, 0x0u, 0u, 1},                           /* 69 */
    {arm_lsr_r120, 0x0u, 0x20000000u, 1},                 /* 70 */
    {arm_asr_r0, 0x80000001u, 0u, 1},                     /* 71 */
    {arm_asr_r1, 0xc0000000u, 0x20000000u, 1},            /* 72 */
    {arm_asr_r31, 0xffffffffu, 0u, 1},                    /* 73 */
    {arm_asr_r32, 0xffffffffu, 0x20000000u, 1},           /* 74 */
    {arm_asr_r33, 0xffffffffu, 0x20000000u, 1},           /* 75 */
    {arm_asr_r120, 0xffffffffu, 0x20000000u, 1},          /* 76 */
    {arm_ror_r0, 0x80000001u, 0u, 1},                     /* 77 */
    {arm_ror_r1, 0xc0000000u, 0x20000000u, 1},            /* 78 */
    {arm_ror_r31, 0x3u, 0u, 1},                           /* 79 */
    {arm_ror_r32, 0x80000001u, 0x20000000u, 1},           /* 80 */
    {arm_ror_r33, 0xc0000000u, 0x20000000u, 1},           /* 81 */
    {arm_ror_r120, 0x80000001u, 0x20000000u, 1},          /* 82 */
    {arm_lsr_i32, 0u, 0x20000000u, 1},                    /* 83 */
    {arm_asr_i32, 0xFFFFFFFFu, 0x20000000u, 1},           /* 84 */
    {arm_rrx, 0x40000000u, 0x20000000u, 1},               /* 85 */
    {arm_pc_rn, 8u, 0u, 0},                               /* 86 */
    {arm_pc_rn_regshift, 12u, 0u, 0},                     /* 87 */
    {arm_pc_rm, 8u, 0u, 0},                               /* 88 */
    {arm_pc_rm_regshift, 12u, 0u, 0},                     /* 89 */
    {arm_pc_str, 12u, 0u, 0},                             /* 90 */
    {arm_pc_stm, 12u, 0u, 0},                             /* 91 */
    {thumb_and, 0x80000001u, 0xb0000000u, 1},             /* 92 */
    {thumb_eor, 0x2u, 0x30000000u, 1},                    /* 93 */
    {thumb_lsl, 0x8u, 0x10000000u, 1},                    /* 94 */
    {thumb_lsr, 0x10000000u, 0x10000000u, 1},             /* 95 */
    {thumb_asr, 0xf0000000u, 0x90000000u, 1},             /* 96 */
    {thumb_adc, 0x5u, 0x30000000u, 1},                    /* 97 */
    {thumb_sbc, 0xfffffffeu, 0x80000000u, 1},             /* 98 */
    {thumb_ror, 0x30000000u, 0x10000000u, 1},             /* 99 */
    {thumb_tst, 0x80000001u, 0xb0000000u, 1},             /* 100 */
    {thumb_neg, 0x7ffffffdu, 0x0u, 1},                    /* 101 */
    {thumb_cmp, 0x80000001u, 0x80000000u, 1},             /* 102 */
    {thumb_cmn, 0x80000001u, 0x30000000u, 1},             /* 103 */
    {thumb_orr, 0x80000003u, 0xb0000000u, 1},             /* 104 */
    {thumb_mul, 0x3u, 0x10000000u, 1},                    /* 105 */
    {thumb_bic, 0x0u, 0x70000000u, 1},                    /* 106 */
    {thumb_mvn, 0x7ffffffcu, 0x30000000u, 1},             /* 107 */
    {thumb_fmt1, 0x10u, 0xFFFFFFFFu, 1},                  /* 108 */
    {thumb_fmt2, 12u, 0xFFFFFFF8u, 1},                    /* 109 */
    {thumb_fmt3, 250u, 0x60000000u, 1},                   /* 110 */
    {thumb_fmt5, 12u, 0x60000000u, 1},                    /* 111 */
    {thumb_mov_pc, 55u, 0u, 1},                           /* 112 */
    {thumb_fmt6_7_9, 0u, 0xA55AA5A5u, 1},                 /* 113 */
    {thumb_fmt8_10, 0x11000082u, 0xC433C433u, 1},         /* 114 */
    {thumb_fmt11_13, 0x13572468u, 16u, 1},                /* 115 */
    {thumb_fmt12, 0x608u, 8u, 1},                         /* 116 */
    {thumb_fmt14_15, 0x001E080Cu, 8u, 1},                 /* 117 */
    {thumb_empty_lists, 0x40u, 0x40u, 1},                 /* 118 */
    {thumb_branches, 7u, 1u, 1},                          /* 119 */
    {arm_ldr_rotated, 0x11C43382u, 0x338211C4u, 1},       /* 120 */
    {arm_ldr_plus2, 0x8211C433u, 0u, 1},                  /* 121 */
    {arm_ldrh_odd, 0x11000082u, 0xFFFFFF82u, 1},          /* 122 */
    {arm_ldrsb_ldrsh, 0xFFFFFFC4u, 0xFFFFC433u, 1},       /* 123 */
    {arm_strb_strh, 0xCCDDDD00u, 0u, 1},                  /* 124 */
    {arm_index_modes, 0x1E1D2024u, 0xFE00FC04u, 1},       /* 125 */
    {arm_reg_offsets, 0x301F202Cu, 0x1E233025u, 1},       /* 126 */
    {arm_base_is_rd, 1u, 2u, 1},                          /* 127 */
    {arm_stmia, 0x03210000u, 28u, 1},                     /* 128 */
    {arm_stmib, 0x32100000u, 28u, 1},                     /* 129 */
    {arm_stmda, 0x00032100u, 4u, 1},                      /* 130 */
    {arm_stmdb, 0x00003210u, 4u, 1},                      /* 131 */
    {arm_ldmia, 0x060504u, 28u, 1},                       /* 132 */
    {arm_ldmib, 0x070605u, 28u, 1},                       /* 133 */
    {arm_ldmda, 0x040302u, 4u, 1},                        /* 134 */
    {arm_ldmdb, 0x030201u, 4u, 1},                        /* 135 */
    {arm_stm_base_listed, 0u, 8u, 1},                     /* 136 */
    {arm_ldm_base_listed, 3u, 0u, 1},                     /* 137 */
    {arm_stm_empty, 12u, 0x40u, 1},                       /* 138 */
    {arm_ldm_empty, 0x40u, 0u, 1},                        /* 139 */
    {arm_stmdb_empty, 0x40u, 0x40u, 1},                   /* 140 */
    {arm_stm_user_from_irq, 0u, 0u, 1},                   /* 141 */
    {arm_ldm_user_from_svc, 0x11112222u, 0x33334444u, 1}, /* 142 */
    {arm_subs_pc_lr, 0x1Fu, 0u, 1},                       /* 143 */
    {arm_movs_pc_lr, 0x1Fu, 1u, 1},                       /* 144 */
    {arm_ldm_exception_return, 0x00080055u, 0x1Fu, 1},    /* 145 */
    {arm_swp, 0x01020304u, 0xA0B0C0D0u, 1},               /* 146 */
    {arm_swp_rm_is_rd, 0x01020304u, 0x55667788u, 1},      /* 147 */
    {arm_swpb, 0x03u, 0x0102FF04u, 1},                    /* 148 */
    {arm_muls_m1, 0x22222188u, 0x0u, 1},                  /* 149 */
    {arm_mlas_m1, 0x33333299u, 0x0u, 1},                  /* 150 */
    {arm_umulls_m1, 0x22222188u, 0x12u, 1},               /* 151 */
    {arm_umlals_m1, 0x22222187u, 0x14u, 1},               /* 152 */
    {arm_smulls_m1, 0x22222188u, 0x12u, 1},               /* 153 */
    {arm_smlals_m1, 0x22222187u, 0x14u, 1},               /* 154 */
    {arm_muls_m2, 0xd4c40000u, 0x80000000u, 1},           /* 155 */
    {arm_mlas_m2, 0xe5d51111u, 0x80000000u, 1},           /* 156 */
    {arm_umulls_m2, 0xd4c40000u, 0x12344d5du, 1},         /* 157 */
    {arm_umlals_m2, 0xd4c3ffffu, 0x12344d5fu, 1},         /* 158 */
    {arm_smulls_m2, 0xd4c40000u, 0xfffff6e5u, 1},         /* 159 */
    {arm_smlals_m2, 0xd4c3ffffu, 0xfffff6e7u, 1},         /* 160 */
    {arm_muls_m3, 0x65cba988u, 0x0u, 1},                  /* 161 */
    {arm_mlas_m3, 0x76dcba99u, 0x0u, 1},                  /* 162 */
    {arm_umulls_m3, 0x65cba988u, 0x123456u, 1},           /* 163 */
    {arm_umlals_m3, 0x65cba987u, 0x123458u, 1},           /* 164 */
    {arm_smulls_m3, 0x65cba988u, 0x123456u, 1},           /* 165 */
    {arm_smlals_m3, 0x65cba987u, 0x123458u, 1},           /* 166 */
    {arm_muls_m4, 0x0u, 0x40000000u, 1},                  /* 167 */
    {arm_mlas_m4, 0x11111111u, 0x0u, 1},                  /* 168 */
    {arm_umulls_m4, 0x0u, 0x91a2b3cu, 1},                 /* 169 */
    {arm_umlals_m4, 0xffffffffu, 0x91a2b3du, 1},          /* 170 */
    {arm_smulls_m4, 0x0u, 0xf6e5d4c4u, 1},                /* 171 */
    {arm_smlals_m4, 0xffffffffu, 0xf6e5d4c5u, 1},         /* 172 */
    {arm_long_mul_flags, 0x80000000u, 0x40000000u, 1},    /* 173 */
    {arm_banks_svc_irq_sys, 0xB2B1A2A1u, 0u, 1},          /* 174 */
    {arm_fiq_banks, 50u, 0x320u, 1},                      /* 175 */
    {arm_spsr_round_trip, 0xF00000FFu, 0x00000013u, 1},   /* 176 */
    {arm_cpsr_bits, 0u, 0u, 1},                           /* 177 */
    {arm_jump_table, 0x000A630Cu, 0u, 1},                 /* 178 */
    {arm_bx_table, 0x00621514u, 0u, 1},                   /* 179 */
    {arm_literal_fnptr, 22u, 0u, 1},                      /* 180 */
    {arm_bl_never_returns, 77u, 0u, 1},                   /* 181 */
    {arm_tail_branch, 42u, 0u, 1},                        /* 182 */
    {arm_mov_r4_lr, 35u, 0u, 1},                          /* 183 */
    {arm_bl_next, 0u, 0u, 1},                             /* 184 */
    {thumb_switch_case, 0x0021631Fu, 0u, 1},              /* 185 */
    {thumb_idioms, 0x4606u, 0u, 1},                       /* 186 */
    {arm_in_iwram, 8u, 3u, 1},                            /* 187 */
    {arm_in_ewram, 8u, 2u, 1},                            /* 188 */
    {arm_user_msr_flags, 0x60000010u, 0x10u, 1},          /* 189 */
};

static uint32_t records, failures, first_failed; /* record position + 1 */

static void record(uint32_t number, uint32_t observed, uint32_t expected) {
    /* Records go to a fixed address that no C object occupies; volatile keeps the compiler from
       dropping these writes, which the program never reads back. */
    volatile struct case_record* rec = (volatile struct case_record*)CASE_TABLE_ADDR + records;
    rec->number = number;
    rec->pass = observed == expected;
    rec->observed = observed;
    rec->expected = expected;
    /* Counted before the failure test, so first_failed holds a position starting at 1 and 0 stays
       free to mean a pass. The && matters too: failures rises only on a mismatch, and just the
       first one stores its position. */
    ++records;
    if (observed != expected && failures++ == 0)
        first_failed = records;
}

int main(void) {
    /* Clears "done" before the cases run, so a reader cannot take an earlier run's block for this
       one. */
    results_begin();
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* Called once per row, with both halves kept, because a second call could find different
           memory or CPU state. */
        uint64_t got = cases[i].fn();
        record(i + 1, (uint32_t)got, cases[i].r0);
        if (cases[i].check_r1)
            record((i + 1) | CASE_R1, (uint32_t)(got >> 32), cases[i].r1);
    }
    /* These land in value[0] to value[2], so their order is fixed. "done" is set only after the
       picture is drawn, since results_finish does not return. */
    results_put(records);
    results_put(failures);
    results_put(CASE_TABLE_ADDR);
    verdict_draw(first_failed);
    results_finish();
}
