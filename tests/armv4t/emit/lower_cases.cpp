/*
 * Builds the list of instructions to lower, each decoded from a raw encoding and paired with its
 * own copy of a function context. Two lambdas append ARM and Thumb cases in the order written. A
 * case that needs more than the plain context, or another branch target, is patched through
 * out.back(), so a patch has to stay directly below the case it changes.
 */
#include "lower_cases.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/thumb_decoder.hpp"

namespace armv4t::test {
namespace {

const KnownFunctionMap kNone;
// The key is twice the function's address, 0x10000290, with bit 0 clear. The address is where
// 0xEA000010 at 0x08000100 branches: 0x08000100 + 8 + 0x10 * 4 = 0x08000148.
const KnownFunctionMap kKnown = {{std::uint64_t{0x08000148} * 2, kKnownName}};
const AddressSet kBackedge = {0x08000100};
const AddressSet kSelfLabel = {0x08000100};
const AddressSet kRuntimeImm = {0x08000102};
const JumpCallMap kJumpCalls = {{0x08000100, 0x08000148}, {0x08000102, 0x08000400}};

LoweringContext in_function(std::uint32_t start, std::uint32_t end, bool thumb) {
    LoweringContext c;
    c.known_functions = &kNone;
    c.start = start;
    c.end = end;
    c.thumb = thumb ? 1 : 0;
    return c;
}

} // namespace

std::vector<LowerCase> lower_golden_cases() {
    std::vector<LowerCase> out;
    const LoweringContext arm_fn = in_function(0x08000000, 0x08000200, false);
    const LoweringContext thumb_fn = in_function(0x08000000, 0x08000200, true);
    auto arm = [&](const char* name, std::uint32_t w, std::uint32_t pc = 0x08000100) {
        out.push_back({name, decode_arm(w, pc), arm_fn});
    };
    // The default address is not word aligned, so PC-relative cases show the rounding: 0xA002
    // reads R15 as 0x08000106, aligns it to 0x08000104 and adds 8, giving 0x0800010C.
    auto thumb = [&](const char* name, std::uint32_t h, std::uint32_t pc = 0x08000102) {
        out.push_back({name, decode_thumb(h, pc), thumb_fn});
    };

    // Data processing.
    arm("mov_imm", 0xE3A00001);
    arm("mov_reg", 0xE1A00001);
    arm("adds_imm", 0xE2910001);
    arm("ands_imm_carry1", 0xE2110102);
    arm("ands_imm_carry2", 0xE2110001);
    arm("mov_lsl1", 0xE1A00081);
    // An immediate shift amount of 0 means 32 for LSR and ASR, and RRX for ROR.
    arm("mov_lsr32", 0xE1A00021);
    arm("mov_asr32", 0xE1A00041);
    arm("mov_ror4", 0xE1A00261);
    arm("mov_rrx", 0xE1A00061);
    arm("mov_lsl_reg", 0xE1A00211);
    arm("mov_lsr_reg", 0xE1A00231);
    arm("mov_asr_reg", 0xE1A00251);
    arm("mov_ror_reg", 0xE1A00271);
    // With the shift amount in a register, the ARM7TDMI reads R15 as the instruction's address +
    // 12 instead of + 8, here 0x0800010C.
    arm("mov_pc_lsl_reg", 0xE1A0011F);
    arm("add_pc_lsl_reg", 0xE08F0211);
    arm("add_by_pc", 0xE0810F12);
    arm("adcs", 0xE0B10002);
    arm("sbcs", 0xE0D10002);
    arm("rscs", 0xE0F10002);
    arm("rsbs", 0xE0710002);
    arm("bics", 0xE1D10002);
    arm("mvns", 0xE1F00002);
    arm("subs_pc_lr", 0xE25EF004);
    arm("mov_pc_lr", 0xE1A0F00E);
    arm("add_pc_no_return_check", 0xE080F001);
    arm("cmp_rd15", 0xE150F001);
    arm("cond_adds_reg", 0x10910001);
    thumb("thumb_add_pc", 0xA002);
    thumb("thumb_mov_pc_lr", 0x46F7);
    thumb("thumb_cmp_pc", 0x4587);
    thumb("thumb_mov_imm", 0x2005);
    out.push_back({"thumb_runtime_imm", decode_thumb(0x2005, 0x08000102), thumb_fn});
    out.back().ctx.runtime_immediates = &kRuntimeImm;

    // Branches: backward with and without the idle back-edge, forward to an
    // unlabelled address, to self with and without a label and as the entry.
    arm("b_back", 0xEAFFFFFA);
    arm("b_back_idle", 0xEAFFFFFA);
    out.back().ctx.idle_backedges = &kBackedge;
    arm("b_forward", 0xEA000002);
    // The offset of -2 words cancels the 8 bytes that R15 runs ahead, so the target is 0x08000100
    // itself.
    arm("b_self", 0xEAFFFFFE);
    arm("b_self_label", 0xEAFFFFFE);
    out.back().ctx.labels = &kSelfLabel;
    arm("b_self_entry", 0xEAFFFFFE);
    out.back().ctx.start = 0x08000100;
    arm("b_known_tail", 0xEA000010);
    out.back().ctx.known_functions = &kKnown;
    // Refill terms by target region.
    const std::pair<const char*, std::uint32_t> regions[] = {
        {"b_to_rom", 0x08001000},  {"b_to_ewram", 0x02000100}, {"b_to_iwram", 0x03000100},
        {"b_to_bios", 0x00000100}, {"b_to_vram", 0x06000100},  {"b_above", 0x10000000}};
    // The target is overwritten after decoding because the encodings cannot reach most of these
    // regions: an ARM branch spans about 32 MiB each way, while IWRAM is 80 MiB below this
    // address.
    for (const auto& [name, target] : regions) {
        arm(name, 0xEA000000);
        out.back().insn.target = target;
        thumb((std::string("thumb_") + name).c_str(), 0xE000);
        out.back().insn.target = target;
    }
    arm("bl_unknown", 0xEB000010);
    arm("bl_known", 0xEB000010);
    out.back().ctx.known_functions = &kKnown;
    arm("bl_next", 0xEBFFFFFF);
    arm("bl_as_jump", 0xEB000010);
    out.back().ctx.jump_calls = &kJumpCalls;
    arm("bx_lr", 0xE12FFF1E);
    arm("bx_r0", 0xE12FFF10);
    thumb("thumb_bx_lr", 0x4770);
    thumb("thumb_bx_r0", 0x4700);
    thumb("thumb_bl_hi", 0xF001, 0x08000100);
    thumb("thumb_bl_lo", 0xF802, 0x08000102);
    thumb("thumb_bl_lo_as_jump", 0xF802, 0x08000102);
    out.back().ctx.jump_calls = &kJumpCalls;
    thumb("thumb_swi", 0xDF05, 0x08000200);
    arm("msr_fc", 0xE129F000);
    arm("msr_spsr_imm", 0xE368F20F);
    arm("mrs_spsr", 0xE14F3000);

    // Block transfers.
    thumb("push_r4_lr", 0xB510);
    thumb("pop_r4_pc", 0xBD10);
    // With the base also in the list, order matters: a load keeps the loaded value over the
    // write-back, and a store writes the old base only if it is the lowest register listed.
    arm("ldmia_base_listed", 0xE8B00003);
    arm("stmia_base_lowest", 0xE8A00003);
    arm("stmia_base_not_lowest", 0xE8A10003);
    arm("ldmib_one", 0xE9900002);
    arm("ldmda_one", 0xE8100002);
    arm("ldmdb_pc", 0xE91B8010);
    // On the ARM7TDMI an empty list transfers R15 alone, yet write-back moves the base by 0x40, as
    // for sixteen registers.
    arm("ldmia_empty", 0xE8900000);
    arm("ldmia_empty_wb", 0xE8B00000);
    arm("stmda_empty", 0xE8000000);
    arm("stmia_pc", 0xE8808000);
    arm("ldm_user_pc_wb", 0xE8F08002);
    arm("ldm_user_pc_base_listed", 0xE8F18002);
    arm("ldm_user_regs", 0xE8D00006);
    arm("stm_user_wb", 0xE8E00006);
    return out;
}

} // namespace armv4t::test
