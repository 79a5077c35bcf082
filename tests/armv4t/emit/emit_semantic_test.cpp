// Every one-instruction function of the generated semantic table, run under
// the runtime from random states in User, IRQ, Supervisor and System mode,
// must leave registers, banks, PSRs, stores, cycles and the next PC exactly
// as the interpreter does from the same state.
//
// The states come from one seed (HALVANE_SEMANTIC_SEED, default below), the
// case, the mode and the state number, so a failure names all four and
// reproduces on its own.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/disassembler.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "semantic_machine.hpp"
#include "semantic_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using halvane::test::SemanticMachine;
using halvane::test::SemanticState;

constexpr std::uint64_t kDefaultSeed = 0x5EED2026;
constexpr unsigned kStatesPerMode = 16; // four alignments in each of four regions
constexpr std::uint32_t kModes[] = {0x10, 0x12, 0x13, 0x1F};
constexpr unsigned kMaxReports = 400;

std::uint64_t base_seed() {
    const char* v = std::getenv("HALVANE_SEMANTIC_SEED");
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : kDefaultSeed;
}

// splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(next() >> 32); }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

private:
    std::uint64_t s_;
};

std::uint64_t state_seed(std::uint64_t seed, unsigned case_index, unsigned mode, unsigned state) {
    Rng r(seed ^ (std::uint64_t{case_index} << 32) ^ (std::uint64_t{mode} << 16) ^ state);
    return r.next();
}

// What each register is for in this instruction.
struct Roles {
    std::uint16_t address = 0;    // a transfer base: points into memory
    std::uint16_t offset = 0;     // a register offset: small
    std::uint16_t shift = 0;      // a shift amount by register
    std::uint16_t multiplier = 0; // Rs of a multiply: each cycle class
    bool loads_only = false;      // may point into the ROM
};

Roles roles_of(const armv4t::DecodedInsn& insn) {
    Roles r;
    const std::uint16_t op = insn.op;
    if (op >= armv4t::kOpLdr && op <= armv4t::kOpLdrsh) {
        r.address = static_cast<std::uint16_t>(1u << insn.transfer.rn);
        if (insn.transfer.reg_offset)
            r.offset = static_cast<std::uint16_t>(1u << insn.transfer.rm);
        r.loads_only = op != armv4t::kOpStr && op != armv4t::kOpStrb && op != armv4t::kOpStrh;
    } else if (op == armv4t::kOpSwp || op == armv4t::kOpSwpb) {
        r.address = static_cast<std::uint16_t>(1u << insn.rn);
    } else if (op == armv4t::kOpLdm || op == armv4t::kOpStm) {
        r.address = static_cast<std::uint16_t>(1u << insn.block.rn);
        r.loads_only = insn.block.load != 0;
    } else if (op >= armv4t::kOpMul && op <= armv4t::kOpSmlal) {
        r.multiplier = static_cast<std::uint16_t>(1u << insn.rs);
    }
    if (op >= armv4t::kOpAnd && op <= armv4t::kOpMvn && insn.op2.is_register &&
        insn.op2.by_register)
        r.shift = static_cast<std::uint16_t>(1u << insn.op2.amount_or_rs);
    return r;
}

std::uint32_t address_value(Rng& rng, unsigned state, bool loads_only) {
    struct Region {
        std::uint32_t base, size;
    };
    // The SRAM stands for the 8-bit save bus, where a store's low address bits count.
    const Region regions[4] = {{0x02000000, 0x40000},
                               {0x03000000, 0x8000},
                               {0x08000000, SemanticMachine::kRomSize},
                               {0x0E000000, SemanticMachine::kSramSize}};
    unsigned which = (state >> 2) % 4;
    if (which == 2 && !loads_only)
        which = 0;
    // Far enough from the region's ends for a 12-bit offset or 16 words.
    const Region& g = regions[which];
    const std::uint32_t offset = 0x1000 + (rng.below(g.size - 0x2000) & ~3u);
    return g.base + offset + (state & 3u);
}

std::uint32_t data_value(Rng& rng) {
    static constexpr std::uint32_t kSpecial[] = {
        0, 1, 2, 31, 32, 33, 0x120, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    switch (rng.below(4)) {
    case 0:
        return kSpecial[rng.below(sizeof kSpecial / sizeof kSpecial[0])];
    case 1:
        return rng.below(0x400);
    default:
        return rng.u32();
    }
}

// The multiply-cycle classes by the top bytes of Rs, all zeros or all ones.
std::uint32_t multiplier_value(Rng& rng, unsigned state) {
    static constexpr std::uint32_t kMasks[] = {0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
    const std::uint32_t v = rng.u32() & kMasks[state % 4];
    return (state / 4) % 2 ? ~v : v;
}

std::uint32_t shift_value(Rng& rng, unsigned state) {
    static constexpr std::uint32_t kAmounts[] = {0, 1, 31, 32, 33, 0x120};
    return state < 6 ? kAmounts[state] : data_value(rng);
}

std::uint32_t random_psr(Rng& rng, std::uint32_t mode, bool thumb) {
    return (rng.u32() & 0xF00000C0u) | (thumb ? CPSR_T_BIT : 0u) | mode;
}

SemanticState make_state(const armv4t::DecodedInsn& insn, std::uint32_t base, std::uint32_t mode,
                         unsigned state, std::uint64_t seed) {
    static constexpr std::uint32_t kValidModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};
    Rng rng(seed);
    const Roles roles = roles_of(insn);
    SemanticState s;
    GbaCpuState& c = s.cpu;
    for (unsigned r = 0; r < 15; ++r) {
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << r);
        if ((roles.address & bit) && base != 0)
            c.R[r] = base;
        else if (roles.address & bit)
            c.R[r] = address_value(rng, state, roles.loads_only);
        else if (roles.offset & bit)
            c.R[r] = rng.below(0x400);
        else if (roles.shift & bit)
            c.R[r] = shift_value(rng, state);
        else if (roles.multiplier & bit)
            c.R[r] = multiplier_value(rng, state);
        else
            c.R[r] = data_value(rng);
    }
    c.R[15] = insn.pc;
    c.cpsr = random_psr(rng, mode, insn.thumb != 0);
    for (unsigned b = 0; b < 6; ++b) {
        c.r13_bank[b] = data_value(rng);
        c.r14_bank[b] = data_value(rng);
        c.spsr_bank[b] = random_psr(rng, kValidModes[rng.below(7)], rng.below(2) != 0);
    }
    for (unsigned i = 0; i < 5; ++i) {
        c.usr_r8_r12[i] = data_value(rng);
        c.fiq_r8_r12[i] = data_value(rng);
    }
    // Prefetch on in every other state; the buffer anywhere from empty to full.
    s.waitcnt = static_cast<std::uint16_t>((rng.u32() & 0x1FFF) | ((state & 1u) << 14));
    const std::uint32_t pos = insn.pc + (insn.thumb ? 4u : 8u);
    s.prefetch_head = rng.below(4) == 0 ? rng.u32() : pos + 2 * rng.below(9);
    return s;
}

bool loads_stores_or_multiplies(std::uint16_t op) {
    return (op >= armv4t::kOpLdr && op <= armv4t::kOpLdrsh) ||
           (op >= armv4t::kOpSwp && op <= armv4t::kOpSmlal);
}

const char* mode_name(std::uint32_t mode) {
    switch (mode) {
    case 0x10:
        return "User";
    case 0x12:
        return "IRQ";
    case 0x13:
        return "Supervisor";
    default:
        return "System";
    }
}

// Runs every case of one group; reports the first difference of each case
// and mode, with everything needed to run it again.
void run_group(bool memory_group) {
    const std::uint64_t seed = base_seed();
    SemanticMachine machine;
    machine.fill_memory(seed);
    unsigned cases = 0, reports = 0;
    for (std::uint32_t i = 0; i < emit_semantic_case_count && reports < kMaxReports; ++i) {
        const EmitSemanticCase& c = emit_semantic_cases[i];
        const armv4t::DecodedInsn insn =
            c.thumb ? armv4t::decode_thumb(c.raw, c.pc) : armv4t::decode_arm(c.raw, c.pc);
        if (loads_stores_or_multiplies(insn.op) != memory_group)
            continue;
        ++cases;
        for (std::uint32_t mode : kModes) {
            for (unsigned s = 0; s < kStatesPerMode; ++s) {
                const std::uint64_t run_seed = state_seed(seed, i, mode, s);
                const SemanticState state = make_state(insn, c.base, mode, s, run_seed);
                const std::vector<std::string> diffs =
                    machine.run(c.raw, c.thumb != 0, c.pc, c.fn, state);
                if (diffs.empty())
                    continue;
                std::ostringstream msg;
                char head[160];
                std::snprintf(head, sizeof head,
                              "case %u: %s 0x%0*X at 0x%08X, %s mode, state %u "
                              "(HALVANE_SEMANTIC_SEED=0x%llX)",
                              static_cast<unsigned>(i), c.thumb ? "Thumb" : "ARM", c.thumb ? 4 : 8,
                              static_cast<unsigned>(c.raw), static_cast<unsigned>(c.pc),
                              mode_name(mode), s, static_cast<unsigned long long>(seed));
                msg << head << "  " << armv4t::disassemble(insn) << "\n  start:";
                for (unsigned r = 0; r < 16; ++r)
                    msg << " r" << r << "=" << std::hex << state.cpu.R[r] << std::dec;
                msg << " cpsr=" << std::hex << state.cpu.cpsr << " waitcnt=" << state.waitcnt
                    << std::dec;
                msg << "\n  the interpreter ends at r15=" << std::hex
                    << machine.last_interpreter_pc() << std::dec;
                for (const std::string& d : diffs)
                    msg << "\n  " << d;
                ADD_FAILURE() << msg.str();
                ++reports;
                break;
            }
        }
    }
    EXPECT_GT(cases, 0u) << "the semantic table holds no case of this group";
}

TEST(EmitSemantics, LoadsStoresSwapsAndMultipliesMatchTheInterpreter) {
    run_group(true);
}

TEST(LowerSemantics, DataProcessingPsrAndBlockTransfersMatchTheInterpreter) {
    run_group(false);
}

} // namespace
