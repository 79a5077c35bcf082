// Build-time generator of the semantic table (emit/semantic_table.h): every
// single transfer form (width, sign, load and store, pre- and post-indexed,
// up and down, writeback, immediate and each register shift, R15 as base,
// destination and stored value), swaps and multiplies with their register
// aliasings (Rd = Rn, Rm = Rd, RdLo = RdHi), every data-processing kind with
// each immediate and register shift (the register amounts, 0, 1, 31, 32, 33
// and 0x120 among them, are the runner's) and each writing R15, PSR
// transfers, block transfers with the S bit, the base in the list and empty
// lists, and a few conditional forms (the runner takes them through User,
// IRQ, SVC and System), in ARM and Thumb, each placed in game-pak code and
// in work RAM, lowered as one function each.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/emit/function.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    std::uint32_t raw;
    bool thumb;
    std::uint32_t base = 0; // the transfer base; 0 picks one at random
};

std::uint32_t arm_single(unsigned p, unsigned u, unsigned b, unsigned w, unsigned l, unsigned rn,
                         unsigned rd, unsigned offset_field, bool reg) {
    return 0xE4000000u | (reg ? 1u << 25 : 0u) | p << 24 | u << 23 | b << 22 | w << 21 | l << 20 |
           rn << 16 | rd << 12 | offset_field;
}

std::uint32_t arm_half(unsigned p, unsigned u, unsigned w, unsigned l, unsigned sh, unsigned rn,
                       unsigned rd, bool imm, unsigned imm_or_rm) {
    const unsigned low = imm ? ((imm_or_rm >> 4) & 15u) << 8 | (imm_or_rm & 15u) : imm_or_rm;
    return 0xE0000090u | p << 24 | u << 23 | (imm ? 1u << 22 : 0u) | w << 21 | l << 20 | rn << 16 |
           rd << 12 | sh << 5 | low;
}

bool is_compare_opcode(unsigned opcode) {
    return opcode >= 8 && opcode <= 11;
}

// ARM opcode 0-15 with S, Rd = 0, Rn = 1 and the given operand field (I set
// when imm).
std::uint32_t arm_dp(unsigned opcode, unsigned s, bool imm, unsigned operand) {
    return 0xE0000000u | (imm ? 1u << 25 : 0u) | opcode << 21 | s << 20 | 1u << 16 | operand;
}

template <class Arm, class Thumb> void data_processing(Arm arm, Thumb thumb) {
    for (unsigned opcode = 0; opcode < 16; ++opcode) {
        // Rotated immediates: no rotation (C kept), rotation with bit 31
        // set (C = 1) and clear (C = 0).
        for (unsigned imm : {0x001u, 0x102u, 0xC01u})
            arm(arm_dp(opcode, 1, true, imm));
        for (unsigned type = 0; type < 4; ++type) {
            for (unsigned amount : {0u, 1u, 31u})
                arm(arm_dp(opcode, 1, false, amount << 7 | type << 5 | 2u));
            arm(arm_dp(opcode, 1, false, 3u << 8 | type << 5 | 1u << 4 | 2u));
        }
        // R15 as shifted register and as shift amount, Rm = Rn.
        arm(arm_dp(opcode, 1, false, 3u << 8 | 1u << 4 | 15u));
        arm(arm_dp(opcode, 1, false, 15u << 8 | 1u << 4 | 2u));
        arm(arm_dp(opcode, 1, false, 1u));
        if (!is_compare_opcode(opcode)) {
            arm(arm_dp(opcode, 0, true, 0x102u));
            arm(arm_dp(opcode, 0, false, 1u << 7 | 2u));
            arm(arm_dp(opcode, 0, false, 3u << 8 | 2u << 5 | 1u << 4 | 2u));
        }
    }
    arm(0xE08F0002); // add r0, pc, r2
    arm(0xE08F0312); // add r0, pc, r2, lsl r3
    // Writes to R15, with and without S (exception return, the compares
    // with Rd 15), from LR.
    for (unsigned opcode = 0; opcode < 16; ++opcode)
        for (unsigned s = is_compare_opcode(opcode) ? 1 : 0; s < 2; ++s)
            arm(0xE2000000u | opcode << 21 | s << 20 | 14u << 16 | 15u << 12 | 4u);
    arm(0xE1A0F00E); // mov pc, lr
    arm(0xE1B0F00E); // movs pc, lr
    thumb(0x46F7);   // mov pc, lr
    thumb(0x4487);   // add pc, r0
    thumb(0x4587);   // cmp pc, r0
    // Thumb: shifts by an immediate, add/sub, immediates, the ALU group,
    // high registers and the address forms.
    for (unsigned op = 0; op < 3; ++op)
        for (unsigned amount : {0u, 1u, 31u})
            thumb(op << 11 | amount << 6 | 1u << 3);
    for (unsigned op = 0; op < 4; ++op)
        thumb(0x1800u | op << 9 | 2u << 6 | 1u << 3);
    for (unsigned op = 0; op < 4; ++op) {
        thumb(0x2000u | op << 11 | 0x00u);
        thumb(0x2000u | op << 11 | 0xFFu);
    }
    for (unsigned op = 0; op < 16; ++op)
        if (op != 13) // mul is a multiply
            thumb(0x4000u | op << 6 | 1u << 3);
    thumb(0x4448); // add r0, r9
    thumb(0x4548); // cmp r0, r9
    thumb(0x4648); // mov r0, r9
    thumb(0x4478); // add r0, pc
    thumb(0xA0FF); // add r0, pc, #1020
    thumb(0xA8FF); // add r0, sp, #1020
    thumb(0xB07F); // add sp, #508
    thumb(0xB0FF); // sub sp, #508
}

template <class Arm, class Thumb> void psr_and_block(Arm arm, Thumb thumb) {
    arm(0xE10F0000); // mrs r0, cpsr
    arm(0xE14F0000); // mrs r0, spsr
    for (unsigned mask : {1u, 8u, 9u, 15u}) {
        arm(0xE120F000u | mask << 16 | 1u);     // msr cpsr_<mask>, r1
        arm(0xE160F000u | mask << 16 | 1u);     // msr spsr_<mask>, r1
        arm(0xE320F000u | mask << 16 | 0x4F0u); // msr cpsr_<mask>, #0xF0000000
    }
    arm(0xE321F01F); // msr cpsr_c, #0x1F
    for (unsigned l = 0; l < 2; ++l)
        for (unsigned pu = 0; pu < 4; ++pu)
            for (unsigned w = 0; w < 2; ++w)
                for (unsigned s = 0; s < 2; ++s) {
                    const std::uint32_t base = 0xE8000000u | pu << 23 | s << 22 | w << 21 | l << 20;
                    arm(base | 0u << 16 | 0x0006u); // {r1, r2}
                    arm(base | 0u << 16 | 0x0003u); // base listed, lowest
                    arm(base | 1u << 16 | 0x0003u); // base listed, not lowest
                    arm(base | 0u << 16 | 0x4002u); // {r1, lr}: banked under S
                    arm(base | 0u << 16 | 0x0000u); // empty list
                    arm(base | 0u << 16 | 0x8002u); // {r1, pc}
                }
    thumb(0xB503);   // push {r0, r1, lr}
    thumb(0xBC06);   // pop {r1, r2}
    thumb(0xBD02);   // pop {r1, pc}
    thumb(0xC106);   // stmia r1!, {r1, r2}
    thumb(0xC206);   // stmia r2!, {r1, r2}
    thumb(0xC906);   // ldmia r1!, {r1, r2}
    thumb(0xC806);   // ldmia r0!, {r1, r2}
    thumb(0xC800);   // ldmia r0!, {}
    thumb(0xC000);   // stmia r0!, {}
    arm(0x08BD0006); // ldmeq sp!, {r1, r2}
}

std::vector<Case> cases() {
    std::vector<Case> out;
    auto arm = [&](std::uint32_t w) { out.push_back({w, false}); };
    auto thumb = [&](std::uint32_t h) { out.push_back({h, true}); };
    // Register offsets: Rm = 2 with each shift type and the #0 forms.
    const unsigned shifts[] = {0x000, 0x180, 0x1A0, 0x020, 0x1C0, 0x040, 0x1E0, 0x060};
    const unsigned index[][2] = {{1, 0}, {1, 1}, {0, 0}}; // P, W
    for (unsigned l = 0; l < 2; ++l)
        for (unsigned b = 0; b < 2; ++b)
            for (const auto& pw : index)
                for (unsigned u = 0; u < 2; ++u) {
                    for (unsigned imm : {0x000u, 0x005u, 0xFFFu})
                        arm(arm_single(pw[0], u, b, pw[1], l, 1, 0, imm, false));
                    for (unsigned sh : shifts)
                        arm(arm_single(pw[0], u, b, pw[1], l, 1, 0, sh | 2u, true));
                    // Rd = Rn, Rm = Rd.
                    arm(arm_single(pw[0], u, b, pw[1], l, 1, 1, 0x004, false));
                    arm(arm_single(pw[0], u, b, pw[1], l, 1, 0, 0x100, true));
                }
    // R15 as base, as stored value and as load destination.
    arm(arm_single(1, 1, 0, 0, 1, 15, 0, 0x004, false));
    arm(arm_single(1, 0, 0, 0, 1, 15, 0, 0x004, false));
    arm(arm_single(1, 1, 0, 0, 0, 1, 15, 0x000, false));
    arm(arm_single(1, 1, 1, 0, 0, 1, 15, 0x000, false));
    arm(arm_single(1, 1, 0, 0, 1, 1, 15, 0x000, false));
    arm(arm_single(0, 1, 0, 0, 1, 1, 15, 0x004, false));
    // Halfword and signed transfers.
    const unsigned kinds[][2] = {{0, 1}, {1, 1}, {1, 2}, {1, 3}}; // L, SH
    for (const auto& k : kinds)
        for (const auto& pw : index)
            for (unsigned u = 0; u < 2; ++u) {
                arm(arm_half(pw[0], u, pw[1], k[0], k[1], 1, 0, true, 0x06));
                arm(arm_half(pw[0], u, pw[1], k[0], k[1], 1, 0, false, 2));
                arm(arm_half(pw[0], u, pw[1], k[0], k[1], 1, 1, true, 0x02));
                arm(arm_half(pw[0], u, pw[1], k[0], k[1], 1, 0, false, 0));
            }
    arm(arm_half(1, 1, 0, 1, 3, 15, 0, true, 0x04));
    arm(arm_half(1, 1, 0, 0, 1, 1, 15, true, 0x00));
    // Swaps: plain, Rm = Rd, Rd = Rn.
    for (unsigned b = 0; b < 2; ++b) {
        const std::uint32_t swp = 0xE1000090u | b << 22;
        arm(swp | 1u << 16 | 0u << 12 | 2u);
        arm(swp | 1u << 16 | 0u << 12 | 0u);
        arm(swp | 1u << 16 | 1u << 12 | 2u);
    }
    // Multiplies with and without S; long forms with RdLo = RdHi.
    for (unsigned s = 0; s < 2; ++s) {
        arm(0xE0000291u | s << 20);           // mul r0, r1, r2
        arm(0xE0203291u | s << 20);           // mla r0, r1, r2, r3
        arm(0xE0000091u | s << 20 | 0u << 8); // mul r0, r1, r0 (Rs = Rd)
        for (unsigned ua = 0; ua < 4; ++ua) { // umull, umlal, smull, smlal
            const std::uint32_t base = 0xE0800090u | (ua >> 1) << 22 | (ua & 1u) << 21 | s << 20;
            arm(base | 1u << 16 | 0u << 12 | 3u << 8 | 2u); // lo r0, hi r1
            arm(base | 1u << 16 | 1u << 12 | 3u << 8 | 2u); // lo = hi
        }
    }
    // Thumb: PC-relative, register offset, sign-extending, immediate,
    // halfword and SP-relative transfers, and MUL.
    thumb(0x4801);
    thumb(0x48FF);
    for (unsigned op = 0; op < 4; ++op) {
        thumb(0x5000u | op << 10 | 2u << 6 | 1u << 3 | 0u); // str/strb/ldr/ldrb r0,[r1,r2]
        thumb(0x5000u | op << 10 | 2u << 6 | 1u << 3 | 1u); // Rd = Rb
        thumb(0x5200u | op << 10 | 2u << 6 | 1u << 3 | 0u); // strh/ldsb/ldrh/ldsh
        thumb(0x5200u | op << 10 | 0u << 6 | 1u << 3 | 0u); // Ro = Rd
        thumb(0x6000u | op << 11 | 5u << 6 | 1u << 3 | 0u); // str/ldr/strb/ldrb imm
        thumb(0x6000u | op << 11 | 0u << 6 | 1u << 3 | 1u);
    }
    thumb(0x8000u | 3u << 6 | 1u << 3); // strh r0,[r1,#6]
    thumb(0x8800u | 3u << 6 | 1u << 3); // ldrh r0,[r1,#6]
    thumb(0x8800u | 0u << 6 | 1u << 3 | 1u);
    thumb(0x9001);
    thumb(0x9801);
    thumb(0x4348); // mul r0, r1
    thumb(0x4340); // mul r0, r0
    // Conditional forms: the random flags take both ways.
    arm(0x15910000); // ldrne r0, [r1]
    arm(0xB1010092); // swplt r0, r2, [r1]
    arm(0x80100291); // mulhis r0, r1, r2
    arm(0xC0910002); // addgts r0, r1, r2
    arm(0x31A0F00E); // movcc pc, lr
    // Stores to WAITCNT: the instruction's own fetch and prefetch correction
    // are timed with the waits from before the store.
    constexpr std::uint32_t kWaitcnt = 0x04000204;
    out.push_back({0x8008, true, kWaitcnt});      // strh r0, [r1]
    out.push_back({0xE5810000, false, kWaitcnt}); // str r0, [r1]
    out.push_back({0xE8810001, false, kWaitcnt}); // stmia r1, {r0}
    data_processing(arm, thumb);
    psr_and_block(arm, thumb);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.c>\n", argv[0]);
        return 2;
    }
    std::string file = "#include \"runtime/runtime_abi.h\"\n#include \"semantic_table.h\"\n\n";
    std::string table = "const EmitSemanticCase emit_semantic_cases[] = {\n";
    const armv4t::LoweringContext ctx;
    unsigned n = 0;
    for (const Case& c : cases()) {
        const std::uint32_t pcs[2] = {c.thumb ? 0x08000102u : 0x08000100u, 0x03000004u};
        for (std::uint32_t pc : pcs) {
            const armv4t::DecodedInsn insn =
                c.thumb ? armv4t::decode_thumb(c.raw, pc) : armv4t::decode_arm(c.raw, pc);
            // A mistyped encoding must not slip into the table as another kind.
            const bool wanted = (insn.op >= armv4t::kOpAnd && insn.op <= armv4t::kOpMvn) ||
                                (insn.op >= armv4t::kOpLdr && insn.op <= armv4t::kOpSmlal) ||
                                insn.op == armv4t::kOpMrs || insn.op == armv4t::kOpMsr;
            if (!wanted || insn.undefined) {
                std::fprintf(stderr, "case 0x%08X (%s) decodes as %s\n", c.raw,
                             c.thumb ? "Thumb" : "ARM", armv4t::op_kind_name(insn.op));
                return 1;
            }
            armv4t::append_format(file, "static void emit_sem_%u(void) {\n", n);
            file += armv4t::lower_instruction(insn, ctx, nullptr);
            file += "}\n\n";
            armv4t::append_format(table, "    {0x%08Xu, %uu, 0x%08Xu, 0x%08Xu, emit_sem_%u},\n",
                                  c.raw, c.thumb ? 1u : 0u, pc, c.base, n);
            ++n;
        }
    }
    file += table;
    armv4t::append_format(file, "};\nconst uint32_t emit_semantic_case_count = %uu;\n", n);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
