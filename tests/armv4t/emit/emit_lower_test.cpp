// Byte-exact texts of single instructions: the per-instruction frame (plain,
// conditional, never, undefined, unimplemented), loads, stores, swaps,
// multiplies, SWI, MRS and MSR.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace armv4t {
namespace {

// Opening text shared by the exact-text tests at 0x08000100. R15 is set to the instruction's own
// address before the yield check, so an early return leaves the PC on an instruction that has not
// run yet. Tests at other addresses spell these lines out again because the address is part of the
// text.
const std::string kPrologue100 = "    g_cpu.R[15] = 0x08000100u;\n"
                                 "    if (runtime_should_yield()) return;\n"
                                 "    if (g_runtime_insn_trace) runtime_insn_fp();\n";

// Lowers with a default context and hands the flag pointer straight on. Null, the default, is for
// tests that do not look at the flag.
std::string lower(const DecodedInsn& insn, bool* unimplemented = nullptr) {
    const LoweringContext ctx;
    return lower_instruction(insn, ctx, unimplemented);
}

// Gives only the transfer's own lines, without prologue, cycle declaration or epilogue, so the
// text uses _cyc_ without declaring it. A refusal is recorded as a test failure but does not stop
// the caller, which then searches whatever was written.
std::string transfer_body(const DecodedInsn& insn, const char* indent = "    ") {
    std::ostringstream out;
    EXPECT_TRUE(lower_single_transfer(out, insn, indent));
    return out.str();
}

// Pins a whole load, line order included. Writeback comes before the destination write, and its
// guard compares base and destination register numbers, here 1 and 0. The wait table index 8 is
// the top byte of the code address 0x08000100. A load passes its memory cycles plus one to the
// prefetch adjustment, where a store passes them unchanged.
TEST(EmitLower, PreIndexedLoadWithWriteback) {
    // ldr r0, [r1, #4]!
    const DecodedInsn insn = decode_arm(0xE5B10004, 0x08000100);
    // Starts as true so that the check for false below proves the lowering writes the flag on
    // success too, and does not merely leave it alone.
    bool unimplemented = true;
    EXPECT_EQ(lower(insn, &unimplemented),
              kPrologue100 +
                  "    uint32_t _cyc_08000100 = 2u + (uint32_t)g_runtime_waits.n32[8];\n"
                  "    uint32_t _base_08000100 = g_cpu.R[1];\n"
                  "    uint32_t _off_08000100;\n"
                  "    _off_08000100 = 0x00000004u;\n"
                  "    uint32_t _ea_08000100 = _base_08000100 + _off_08000100;\n"
                  "    uint32_t _post_08000100 = _base_08000100 + _off_08000100;\n"
                  "    uint32_t _mc_08000100 = runtime_mem_cycles(_ea_08000100, 4u, 0u);\n"
                  "    _cyc_08000100 += _mc_08000100;\n"
                  "    _cyc_08000100 += runtime_prefetch_adjust(_mc_08000100 + 1u, "
                  "_ea_08000100, 0x08000100u, 0u);\n"
                  "    uint32_t _v_08000100;\n"
                  "    _v_08000100 = arm_rotate_load_word(bus_read_u32(_ea_08000100 & ~3u), "
                  "_ea_08000100);\n"
                  "    if (1u != 0u) g_cpu.R[1] = _ea_08000100;\n"
                  "    g_cpu.R[0] = _v_08000100;\n"
                  "    g_cpu.R[15] = 0x08000104u;\n"
                  "    runtime_tick(_cyc_08000100);\n");
    EXPECT_FALSE(unimplemented);
}

// Loading R15 raises the base cost from 2 to 4 and adds the refill cost of the target. The same
// masked value, with the low two bits cleared, goes to R15, to the refill call and to the
// dispatch. The tick must stand before the dispatch so the cycles are charged before control goes
// to the target. The usual epilogue still follows in the text.
TEST(EmitLower, ArmLoadIntoPcEndsInTailDispatchOfWordAlignedValue) {
    // ldr pc, [r0]
    const DecodedInsn insn = decode_arm(0xE590F000, 0x08000100);
    EXPECT_EQ(lower(insn),
              kPrologue100 +
                  "    uint32_t _cyc_08000100 = 4u + (uint32_t)g_runtime_waits.n32[8];\n"
                  "    uint32_t _base_08000100 = g_cpu.R[0];\n"
                  "    uint32_t _off_08000100;\n"
                  "    _off_08000100 = 0x00000000u;\n"
                  "    uint32_t _ea_08000100 = _base_08000100 + _off_08000100;\n"
                  "    uint32_t _post_08000100 = _base_08000100 + _off_08000100;\n"
                  "    uint32_t _mc_08000100 = runtime_mem_cycles(_ea_08000100, 4u, 0u);\n"
                  "    _cyc_08000100 += _mc_08000100;\n"
                  "    _cyc_08000100 += runtime_prefetch_adjust(_mc_08000100 + 1u, "
                  "_ea_08000100, 0x08000100u, 0u);\n"
                  "    uint32_t _v_08000100;\n"
                  "    _v_08000100 = arm_rotate_load_word(bus_read_u32(_ea_08000100 & ~3u), "
                  "_ea_08000100);\n"
                  "    g_cpu.R[15] = _v_08000100 & ~3u;\n"
                  "    _cyc_08000100 += runtime_refill_cycles(_v_08000100 & ~3u, 0u);\n"
                  "    runtime_tick(_cyc_08000100);\n"
                  "    HALVANE_TAIL_DISPATCH(_v_08000100 & ~3u);\n"
                  "    g_cpu.R[15] = 0x08000104u;\n"
                  "    runtime_tick(_cyc_08000100);\n");
}

TEST(EmitLower, ThumbPopIntoPcWouldMaskBitZero) {
    // A Thumb load record into R15 (no encoding makes one, but the rule is by state).
    DecodedInsn insn = decode_thumb(0x6808, 0x08000100); // ldr r0, [r1]
    // Patched after decoding, since the three-bit register field of this Thumb form cannot name
    // R15. Being a Thumb record, it must clear only bit 0 of the target, so a halfword-aligned
    // address such as 0x08000206 survives, and it must pass 1u instead of 0u as the refill call's
    // last argument.
    insn.rd = 15;
    const std::string body = transfer_body(insn);
    EXPECT_NE(body.find("    g_cpu.R[15] = _v_08000100 & ~1u;\n"
                        "    _cyc_08000100 += runtime_refill_cycles(_v_08000100 & ~1u, 1u);\n"
                        "    runtime_tick(_cyc_08000100);\n"
                        "    HALVANE_TAIL_DISPATCH(_v_08000100 & ~1u);\n"),
              std::string::npos)
        << body;
}

// Table of single transfers, each checked for one characteristic line or run of lines instead of
// the full text. A word may appear in several rows when more than one of its lines matters, as
// 0xE4910004 does for its unchanged access address and its later writeback.
TEST(EmitLower, TransferOffsetsAndWriteback) {
    struct Row {
        std::uint32_t word;
        const char* want; // a line the body must hold
    };
    // Shift amounts come from bits 11 to 7: 0x182 >> 7 gives 3. An encoded amount of 0 is passed
    // on as 0u with its shift kind, so the barrel shift helper must treat LSR and ASR by 0 as 32;
    // ROR by 0 becomes RRX here. R15 as base or offset is folded to 0x08000100 + 8 = 0x08000108,
    // but as stored data to + 12 = 0x0800010C. For halfword and word stores the trace gets the
    // aligned address while the bus call gets the raw one.
    const Row rows[] = {
        // Register offsets by shift, including the #0 forms.
        {0xE7910002, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_LSL, _morm_08000100, 0u, "
                     "cpsr_c(), 0u).value;\n"}, // ldr r0,[r1,r2]
        {0xE7910182, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_LSL, _morm_08000100, 3u, "
                     "cpsr_c(), 0u).value;\n"},
        {0xE79101A2, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_LSR, _morm_08000100, 3u, "
                     "cpsr_c(), 0u).value;\n"},
        {0xE7910022, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_LSR, _morm_08000100, 0u, "
                     "cpsr_c(), 0u).value;\n"}, // lsr #32
        {0xE79101C2, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_ASR, _morm_08000100, 3u, "
                     "cpsr_c(), 0u).value;\n"},
        {0xE7910042, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_ASR, _morm_08000100, 0u, "
                     "cpsr_c(), 0u).value;\n"}, // asr #32
        {0xE79101E2, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_ROR, _morm_08000100, 3u, "
                     "cpsr_c(), 0u).value;\n"},
        {0xE7910062, "    _off_08000100 = arm_barrel_shift(ARM_SHIFT_RRX, _morm_08000100, 0u, "
                     "cpsr_c(), 0u).value;\n"},                       // rrx
        {0xE791000F, "    uint32_t _morm_08000100 = 0x08000108u;\n"}, // rm = pc
        // Down, post-indexed, pre-indexed without writeback.
        {0xE5310004, "    uint32_t _ea_08000100 = _base_08000100 - _off_08000100;\n"},
        {0xE4910004, "    uint32_t _ea_08000100 = _base_08000100;\n"},
        {0xE4910004, "    if (1u != 0u) g_cpu.R[1] = _post_08000100;\n"},
        {0xE4110004, "    uint32_t _post_08000100 = _base_08000100 - _off_08000100;\n"},
        {0xE59F0004, "    uint32_t _base_08000100 = 0x08000108u;\n"}, // ldr r0,[pc,#4]
        // A load writing back into its own destination keeps the loaded value.
        {0xE5B11004, "    if (1u != 1u) g_cpu.R[1] = _ea_08000100;\n"},
        // Stores: R15 stores pc + 12; writeback without guard.
        {0xE58F0000, "bus_write_u32(_ea_08000100, g_cpu.R[0]);\n"},
        {0xE581F000, "    bus_write_u32(_ea_08000100, 0x0800010Cu);\n"},
        {0xE5A10004, "    g_cpu.R[1] = _ea_08000100;\n"},
        {0xE4810004, "    g_cpu.R[1] = _post_08000100;\n"},
        {0xE5810000, "    uint32_t _mc_08000100 = runtime_mem_cycles(_ea_08000100, 4u, 0u);\n"
                     "    _cyc_08000100 += _mc_08000100;\n"
                     "    _cyc_08000100 += runtime_prefetch_adjust(_mc_08000100, _ea_08000100, "
                     "0x08000100u, 0u);\n"},
        // Widths, reads and traced writes by kind.
        {0xE5D10000, "    _v_08000100 = bus_read_u8(_ea_08000100);\n"},
        {0xE1D100B0, "    _v_08000100 = arm_rotate_load_half(bus_read_u16(_ea_08000100 & ~1u), "
                     "_ea_08000100);\n"},
        {0xE1D100D0, "    _v_08000100 = (uint32_t)(int32_t)(int8_t)bus_read_u8(_ea_08000100);\n"},
        {0xE1D100F0,
         "    if (_ea_08000100 & 1u) _v_08000100 = "
         "(uint32_t)(int32_t)(int8_t)bus_read_u8(_ea_08000100);\n"
         "    else _v_08000100 = (uint32_t)(int32_t)(int16_t)bus_read_u16(_ea_08000100);\n"},
        {0xE1D100B0, "runtime_mem_cycles(_ea_08000100, 2u, 0u);\n"},
        {0xE5C10000,
         "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, "
         "0x08000100u, _ea_08000100, (uint32_t)(g_cpu.R[0] & 0xFFu), 1u);\n"
         "    bus_write_u8(_ea_08000100, (uint8_t)(g_cpu.R[0] & 0xFFu));\n"},
        {0xE1C100B0,
         "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, "
         "0x08000100u, _ea_08000100 & ~1u, (uint32_t)(g_cpu.R[0] & 0xFFFFu), 2u);\n"
         "    bus_write_u16(_ea_08000100, (uint16_t)(g_cpu.R[0] & 0xFFFFu));\n"},
        {0xE5810000,
         "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, "
         "0x08000100u, _ea_08000100 & ~3u, g_cpu.R[0], 4u);\n"},
    };
    // Each row is lowered on its own, and a miss prints the word and the whole body, so one run
    // reports every failing row.
    for (const Row& r : rows) {
        const std::string body = transfer_body(decode_arm(r.word, 0x08000100));
        EXPECT_NE(body.find(r.want), std::string::npos)
            << "word 0x" << std::hex << r.word << "\nwant line: " << r.want << "body:\n"
            << body;
    }
    // Pre-indexed without writeback: no writeback line at all.
    const std::string plain = transfer_body(decode_arm(0xE5910004, 0x08000100));
    // Base and destination differ here (R1 and R0), so an assignment to R1 could only be a
    // writeback. The line that reads the base ends in "g_cpu.R[1];" and does not match the
    // searched text.
    EXPECT_EQ(plain.find("g_cpu.R[1] ="), std::string::npos) << plain;
}

TEST(EmitLower, ThumbPcRelativeLoadAndInternalRam) {
    // ldr r0, [pc, #4] at 0x08000102: word-aligned base.
    const std::string pcrel = transfer_body(decode_thumb(0x4801, 0x08000102));
    // A Thumb PC read is the address plus 4: 0x08000102 + 4 = 0x08000106, which the emitted mask
    // brings down to 0x08000104. Without the mask, a load at an address that is not a multiple of
    // 4 would be off by two bytes.
    EXPECT_NE(pcrel.find("    uint32_t _base_08000102 = 0x08000106u & ~3u;\n"), std::string::npos)
        << pcrel;
    // Outside game-pak code there is no prefetch line.
    const std::string iwram = transfer_body(decode_arm(0xE5910000, 0x03000000));
    // The choice rests on where the instruction itself lies, which is known when the text is
    // written. The data address sits in R1 and is known only at run time, so it cannot decide
    // whether the line is emitted.
    EXPECT_EQ(iwram.find("runtime_prefetch_adjust"), std::string::npos) << iwram;
}

// A swap is a read and a write at one address, so the cost of one access is computed once and
// charged twice. The old value is kept in a local until the write is done; writing the destination
// earlier would spoil the stored value when destination and source are the same register.
TEST(EmitLower, Swaps) {
    std::ostringstream swp;
    ASSERT_TRUE(lower_swap(swp, decode_arm(0xE1010092, 0x03000000), "    ")); // swp r0,r2,[r1]
    // The word form clears the low two address bits for cost, read, trace and write, and uses the
    // raw address only to rotate the value read. Code at 0x03000000 gets no prefetch line.
    EXPECT_EQ(swp.str(),
              "    uint32_t _a_03000000 = g_cpu.R[1];\n"
              "    uint32_t _sa_03000000 = runtime_mem_cycles(_a_03000000 & ~3u, 4u, 0u);\n"
              "    _cyc_03000000 += 2u * _sa_03000000;\n"
              "    uint32_t _o_03000000 = arm_rotate_load_word(bus_read_u32(_a_03000000 & ~3u), "
              "_a_03000000);\n"
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, "
              "0x03000000u, _a_03000000 & ~3u, g_cpu.R[2], 4u);\n"
              "    bus_write_u32(_a_03000000 & ~3u, g_cpu.R[2]);\n"
              "    g_cpu.R[0] = _o_03000000;\n");
    std::ostringstream swpb;
    ASSERT_TRUE(lower_swap(swpb, decode_arm(0xE14F0092, 0x08000000), "    ")); // swpb r0,r2,[pc]
    // The byte form needs neither alignment nor rotation and stores just the low byte of R2. In
    // game-pak code the prefetch adjustment gets both accesses plus one cycle, 2u * _sa + 1u,
    // after the access cost has been added.
    EXPECT_EQ(swpb.str(),
              "    uint32_t _a_08000000 = g_cpu.R[15];\n"
              "    uint32_t _sa_08000000 = runtime_mem_cycles(_a_08000000, 1u, 0u);\n"
              "    _cyc_08000000 += 2u * _sa_08000000;\n"
              "    _cyc_08000000 += runtime_prefetch_adjust(2u * _sa_08000000 + 1u, _a_08000000, "
              "0x08000000u, 0u);\n"
              "    uint8_t _o_08000000 = bus_read_u8(_a_08000000);\n"
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, "
              "0x08000000u, _a_08000000, (uint32_t)(g_cpu.R[2] & 0xFFu), 1u);\n"
              "    bus_write_u8(_a_08000000, (uint8_t)(g_cpu.R[2] & 0xFFu));\n"
              "    g_cpu.R[0] = _o_08000000;\n");
    std::ostringstream other;
    // A record that is not a swap, here a plain load, must be refused without a single character
    // reaching the stream.
    EXPECT_FALSE(lower_swap(other, decode_arm(0xE5910000, 0x08000000), "    "));
    EXPECT_EQ(other.str(), "");
}

// Full text of a flag-setting multiply. The cycle count is taken from R2 before the result is
// written, which matters when the destination is also the multiplier. The product stays in a local
// so the flags can be set from it afterwards. Code at 0x03000010 has a plain base cost of 1, with
// no wait table term and no prefetch line.
TEST(EmitLower, MulsInWorkRam) {
    // muls r0, r1, r2
    EXPECT_EQ(lower(decode_arm(0xE0100291, 0x03000010)),
              "    g_cpu.R[15] = 0x03000010u;\n"
              "    if (runtime_should_yield()) return;\n"
              "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
              "    uint32_t _cyc_03000010 = 1u;\n"
              "    uint32_t _mw_03000010 = runtime_mul_cycles(g_cpu.R[2], 1u, 0u);\n"
              "    _cyc_03000010 += _mw_03000010;\n"
              "    uint32_t _r_03000010 = g_cpu.R[1] * g_cpu.R[2];\n"
              "    g_cpu.R[0] = _r_03000010;\n"
              "    arm_set_nz(_r_03000010);\n"
              "    g_cpu.R[15] = 0x03000014u;\n"
              "    runtime_tick(_cyc_03000010);\n");
}

TEST(EmitLower, MultiplyForms) {
    struct Row {
        // Holds a decoded record instead of a raw word, so Thumb and ARM forms can share the
        // table.
        DecodedInsn insn;
        const char* want;
    };
    // The second argument of runtime_mul_cycles is 0 for the unsigned long forms and 1 for the
    // others. The third is 0 for mul, 1 for mla and the plain long forms, and 2 for the
    // accumulating long forms. Long results set N from bit 63 and Z from all 64 bits, so a product
    // of 0x100000000 is not zero although its low word is. The accumulator is read from both
    // registers before either is overwritten.
    const Row rows[] = {
        // Thumb mul r0, r1: cycles from the old destination (rm).
        {decode_thumb(0x4348, 0x03000000),
         "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[0], 1u, 0u);\n"},
        // mla r0, r1, r2, r3
        {decode_arm(0xE0203291, 0x03000000),
         "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[2], 1u, 1u);\n"
         "    _cyc_03000000 += _mw_03000000;\n"
         "    uint32_t _r_03000000 = g_cpu.R[1] * g_cpu.R[2] + g_cpu.R[3];\n"
         "    g_cpu.R[0] = _r_03000000;\n"},
        // umull r0, r1, r2, r3 (lo r0, hi r1)
        {decode_arm(0xE0810392, 0x03000000),
         "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[3], 0u, 1u);\n"
         "    _cyc_03000000 += _mw_03000000;\n"
         "    uint64_t _p_03000000 = (uint64_t)g_cpu.R[2] * (uint64_t)g_cpu.R[3];\n"
         "    g_cpu.R[0] = (uint32_t)(_p_03000000 & 0xFFFFFFFFu);\n"
         "    g_cpu.R[1] = (uint32_t)(_p_03000000 >> 32);\n"},
        // umlals r0, r1, r2, r3
        {decode_arm(0xE0B10392, 0x03000000),
         "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[3], 0u, 2u);\n"
         "    _cyc_03000000 += _mw_03000000;\n"
         "    uint64_t _p_03000000 = (uint64_t)g_cpu.R[2] * (uint64_t)g_cpu.R[3];\n"
         "    uint64_t _acc_03000000 = ((uint64_t)g_cpu.R[1] << 32) | g_cpu.R[0];\n"
         "    uint64_t _sum_03000000 = _acc_03000000 + _p_03000000;\n"
         "    g_cpu.R[0] = (uint32_t)(_sum_03000000 & 0xFFFFFFFFu);\n"
         "    g_cpu.R[1] = (uint32_t)(_sum_03000000 >> 32);\n"
         "    { uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); if (_sum_03000000 >> 63) "
         "_c |= CPSR_N_BIT; if (_sum_03000000 == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }\n"},
        // smulls r0, r1, r2, r3
        {decode_arm(0xE0D10392, 0x03000000),
         "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[3], 1u, 1u);\n"
         "    _cyc_03000000 += _mw_03000000;\n"
         "    int64_t _p_03000000 = (int64_t)(int32_t)g_cpu.R[2] * (int64_t)(int32_t)g_cpu.R[3];\n"
         "    g_cpu.R[0] = (uint32_t)((uint64_t)_p_03000000 & 0xFFFFFFFFu);\n"
         "    g_cpu.R[1] = (uint32_t)((uint64_t)_p_03000000 >> 32);\n"
         "    { uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); if ((uint64_t)_p_03000000 "
         ">> 63) _c |= CPSR_N_BIT; if (_p_03000000 == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }\n"},
        // smlal r0, r1, r2, r3
        {decode_arm(0xE0E10392, 0x03000000),
         "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[3], 1u, 2u);\n"
         "    _cyc_03000000 += _mw_03000000;\n"
         "    int64_t _p_03000000 = (int64_t)(int32_t)g_cpu.R[2] * (int64_t)(int32_t)g_cpu.R[3];\n"
         "    uint64_t _acc_03000000 = ((uint64_t)g_cpu.R[1] << 32) | g_cpu.R[0];\n"
         "    uint64_t _sum_03000000 = _acc_03000000 + (uint64_t)_p_03000000;\n"
         "    g_cpu.R[0] = (uint32_t)(_sum_03000000 & 0xFFFFFFFFu);\n"
         "    g_cpu.R[1] = (uint32_t)(_sum_03000000 >> 32);\n"},
        // mul r0, r1, r2 in game-pak code: prefetch with data address 0.
        {decode_arm(0xE0000291, 0x08000200),
         "    _cyc_08000200 += _mw_08000200;\n"
         "    _cyc_08000200 += runtime_prefetch_adjust(_mw_08000200, 0u, 0x08000200u, 0u);\n"},
    };
    for (const Row& r : rows) {
        std::ostringstream out;
        // Stops at the first refused form, because an empty body would make the text search below
        // meaningless.
        ASSERT_TRUE(lower_multiply(out, r.insn, "    "));
        EXPECT_NE(out.str().find(r.want), std::string::npos)
            << "raw 0x" << std::hex << r.insn.raw << "\nwant:\n"
            << r.want << "body:\n"
            << out.str();
    }
    std::ostringstream other;
    EXPECT_FALSE(lower_multiply(other, decode_arm(0xE5910000, 0x03000000), "    "));
    EXPECT_EQ(other.str(), "");
}

// The cycle variable is declared outside the if with the cost of a skipped instruction, one
// sequential fetch, and the body replaces it with the load's own cost. The single tick after the
// block then charges the right amount on both paths.
TEST(EmitLower, ConditionalInstructionChargesSkippedFetchThenReassigns) {
    // ldrlt r0, [r1]
    const std::string text = lower(decode_arm(0xB5910000, 0x08000100));
    // Condition 0xB is the top digit of the word, LT. Lines inside the block are indented by eight
    // spaces, which shows that the body lowering follows the indent it is given.
    const std::string head = kPrologue100 +
                             "    uint32_t _cyc_08000100 = 1u + (uint32_t)g_runtime_waits.s32[8];\n"
                             "    if (arm_cond_passes(0xbu)) {\n"
                             "        _cyc_08000100 = 2u + (uint32_t)g_runtime_waits.n32[8];\n"
                             "        uint32_t _base_08000100 = g_cpu.R[1];\n";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    // The brace closes before the epilogue, so R15 moves on and the cycles are charged whether or
    // not the condition passed.
    const std::string tail = "        g_cpu.R[0] = _v_08000100;\n"
                             "    }\n"
                             "    g_cpu.R[15] = 0x08000104u;\n"
                             "    runtime_tick(_cyc_08000100);\n";
    // Must stop the test: with a shorter text the unsigned subtraction below would wrap, and
    // substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

// A SWI has the same base cost as a skipped instruction, 1 plus the sequential wait, so the body
// has nothing to reassign. R15 is set to the next instruction, 0x08000204, before the SWI is
// raised, and the epilogue sets it again for the path where the condition fails.
TEST(EmitLower, ConditionalSwiHasNoReassignment) {
    // swine 0x05 in Thumb cannot be conditional; ARM swine.
    EXPECT_EQ(lower(decode_arm(0x1F000005, 0x08000200)),
              "    g_cpu.R[15] = 0x08000200u;\n"
              "    if (runtime_should_yield()) return;\n"
              "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
              "    uint32_t _cyc_08000200 = 1u + (uint32_t)g_runtime_waits.s32[8];\n"
              "    if (arm_cond_passes(0x1u)) {\n"
              "        g_cpu.R[15] = 0x08000204u;\n"
              "        HALVANE_TAIL_SWI(0x00000005u);\n"
              "    }\n"
              "    g_cpu.R[15] = 0x08000204u;\n"
              "    runtime_tick(_cyc_08000200);\n");
    // Thumb swi 5 stores pc + 2.
    const std::string thumb = lower(decode_thumb(0xDF05, 0x08000200));
    // Thumb code takes its fetch wait from the 16-bit table, s16, where ARM code uses s32. With no
    // condition, the cost line is followed directly by the SWI lines, without a block around them.
    EXPECT_NE(thumb.find("    uint32_t _cyc_08000200 = 1u + (uint32_t)g_runtime_waits.s16[8];\n"
                         "    g_cpu.R[15] = 0x08000202u;\n"
                         "    HALVANE_TAIL_SWI(0x00000005u);\n"),
              std::string::npos)
        << thumb;
}

TEST(EmitLower, NeverConditionIsFiveLines) {
    DecodedInsn insn = decode_arm(0xE3A00001, 0x08000100); // mov r0, #1
    // Set on a decoded mov to show that the condition outweighs the operation: none of the mov's
    // text may appear. There is no yield check and no cycle variable either; the skipped-fetch
    // cost goes straight into the tick.
    insn.cond = 15;
    bool unimplemented = true;
    EXPECT_EQ(lower(insn, &unimplemented),
              "    /* cond NV: never executes */\n"
              "    g_cpu.R[15] = 0x08000100u;\n"
              "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
              "    g_cpu.R[15] = 0x08000104u;\n"
              "    runtime_tick(1u + (uint32_t)g_runtime_waits.s32[8]);\n");
    EXPECT_FALSE(unimplemented);
}

TEST(EmitLower, UndefinedAndUnimplemented) {
    bool unimplemented = true;
    // An undefined encoding replaces the whole frame: no prologue, no cycle variable and no
    // epilogue. The comment prints the address in lower case without padding (0x800abcc), the call
    // prints eight upper-case digits. It does not count as unimplemented, so the flag is cleared.
    EXPECT_EQ(lower(decode_arm(0xE7F000F0, 0x0800ABCC), &unimplemented),
              "    /* undefined instruction at 0x800abcc */\n"
              "    runtime_unimplemented_op(\"undefined\", 0x0800ABCCu);\n"
              "    return;\n");
    EXPECT_FALSE(unimplemented);

    // Built by hand, because BLX is not an ARMv4T instruction. It stands for an operation the
    // lowering knows by name but has no body for.
    DecodedInsn blx;
    blx.pc = 0x03000000;
    blx.cond = 14;
    blx.op = kOpBlx;
    // Unlike an undefined encoding, this keeps the normal frame, including the base cost of 3. The
    // return ends the generated function at that point, so the epilogue behind it is text only.
    EXPECT_EQ(lower(blx, &unimplemented), "    g_cpu.R[15] = 0x03000000u;\n"
                                          "    if (runtime_should_yield()) return;\n"
                                          "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
                                          "    uint32_t _cyc_03000000 = 3u;\n"
                                          "    runtime_unimplemented_op(\"blx\", 0x03000000u);\n"
                                          "    return;\n"
                                          "    g_cpu.R[15] = 0x03000004u;\n"
                                          "    runtime_tick(_cyc_03000000);\n");
    // The flag was left false by the undefined case above, so this call must have set it.
    EXPECT_TRUE(unimplemented);
    // An operation number without a name is reported as "?". The null flag pointer in the next
    // call must be accepted as well.
    blx.op = 99;
    EXPECT_NE(lower(blx, nullptr).find("runtime_unimplemented_op(\"?\", 0x03000000u);"),
              std::string::npos);
}

// Base cost by kind, before data accesses and refills are added. The rows are unconditional, so
// the first assignment to the cycle variable already holds it. The semicolon in each wanted text
// makes the match exact: an extra wait table term would break it.
TEST(EmitLower, BaseCyclesByKind) {
    struct Row {
        DecodedInsn insn;
        const char* want;
    };
    // Writing R15 raises add from 1 to 3 and ldm from 2 to 4, and an empty ldm list costs the same
    // as one with R15. A shift by register adds one cycle. Storing R15 adds nothing. Swaps and
    // multiplies take the non-sequential table n32 in game-pak code. The same mul costs a fixed 2
    // at 0x06000000, without a table lookup.
    const Row rows[] = {
        {decode_arm(0xE080F001, 0x03000000), "_cyc_03000000 = 3u;"}, // add pc, r0, r1
        {decode_arm(0xE1A00112, 0x03000000), "_cyc_03000000 = 2u;"}, // mov r0, r2, lsl r1
        {decode_arm(0xE8BD8000, 0x03000000), "_cyc_03000000 = 4u;"}, // ldm sp!, {pc}
        {decode_arm(0xE8BD0000, 0x03000000), "_cyc_03000000 = 4u;"}, // ldm sp!, {}
        {decode_arm(0xE8BD0001, 0x03000000), "_cyc_03000000 = 2u;"}, // ldm sp!, {r0}
        {decode_arm(0xE92D8000, 0x03000000), "_cyc_03000000 = 1u;"}, // stm sp!, {pc}
        {decode_arm(0xE1500001, 0x03000000), "_cyc_03000000 = 1u;"}, // cmp r0, r1
        {decode_arm(0xE1010092, 0x08000000),
         "_cyc_08000000 = 2u + (uint32_t)g_runtime_waits.n32[8];"}, // swp: non-sequential
        {decode_arm(0xE0000291, 0x08000000),
         "_cyc_08000000 = 1u + (uint32_t)g_runtime_waits.n32[8];"}, // mul: non-sequential
        {decode_arm(0xE0000291, 0x06000000), "_cyc_06000000 = 2u;"},
    };
    for (const Row& r : rows) {
        const std::string text = lower(r.insn);
        EXPECT_NE(text.find(r.want), std::string::npos)
            << "raw 0x" << std::hex << r.insn.raw << " want " << r.want << "\n"
            << text;
    }
}

// The field mask of msr comes from bits 19 to 16 and is passed on as a number: 9 is flags (8) plus
// control (1), 8 is flags alone. The immediate is rotated when the text is written: 0x20F means
// 0x0F rotated right by 2 * 2 = 4 bits, giving 0xF0000000.
TEST(EmitLower, PsrTransfers) {
    // mrs r0, cpsr / mrs r3, spsr
    EXPECT_NE(
        lower(decode_arm(0xE10F0000, 0x03000000)).find("    g_cpu.R[0] = runtime_mrs_cpsr();\n"),
        std::string::npos);
    EXPECT_NE(
        lower(decode_arm(0xE14F3000, 0x03000000)).find("    g_cpu.R[3] = runtime_mrs_spsr();\n"),
        std::string::npos);
    // msr cpsr_fc, r0
    EXPECT_NE(lower(decode_arm(0xE129F000, 0x03000000))
                  .find("    uint32_t _msrv_03000000;\n"
                        "    _msrv_03000000 = g_cpu.R[0];\n"
                        "    runtime_msr_cpsr(_msrv_03000000, 9u);\n"),
              std::string::npos);
    // msr spsr_f, #0xF0000000
    EXPECT_NE(lower(decode_arm(0xE368F20F, 0x03000000))
                  .find("    _msrv_03000000 = 0xF0000000u;\n"
                        "    runtime_msr_spsr(_msrv_03000000, 8u);\n"),
              std::string::npos);
}

// Two Thumb instructions in sequence, the second one unimplemented, to show how a block gathers
// its count, text and flag from single instructions.
TEST(EmitLower, ThumbEpilogueAndBlock) {
    DecodedInsn blx;
    blx.pc = 0x08000102;
    blx.thumb = 1;
    blx.cond = 14;
    blx.op = kOpBlx;
    // The addresses follow each other, 0x08000100 and 0x08000102. Locals carry the address in
    // their names, so both bodies can stand in one function without clashing.
    const std::vector<DecodedInsn> insns = {decode_thumb(0x6808, 0x08000100), blx};
    const LoweringContext ctx;
    const LoweredBlock block = lower_block(insns, ctx);
    EXPECT_EQ(block.count, 2u);
    // A Thumb epilogue moves R15 on by 2, not 4, and ticks with the variable named after its own
    // address.
    EXPECT_NE(block.code.find("    g_cpu.R[15] = 0x08000102u;\n    runtime_tick(_cyc_08000100);\n"),
              std::string::npos)
        << block.code;
    // One unimplemented instruction is enough to mark the whole block, even after one that lowered
    // normally.
    EXPECT_TRUE(block.has_unimplemented);
    const LoweredBlock loads = lower_block({insns[0]}, ctx);
    EXPECT_FALSE(loads.has_unimplemented);
    // A block adds no text of its own: with one instruction it equals that instruction's lowering
    // exactly.
    EXPECT_EQ(loads.code, lower_instruction(insns[0], ctx, nullptr));
}

} // namespace
} // namespace armv4t
