// The handler chosen at decode time against the plain path: for encodings
// of every kind and operand form, from the same registers and memory, both
// must leave the same registers, memory, result, cycle count and timing
// calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "armv4t/arm_decoder.hpp"
#include "armv4t/interpreter/handlers.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "flat_bus.hpp"

namespace {

using armv4t::CpuState;
using armv4t::DecodedInsn;
using interp_test::RecordingBus;

// Registers that reach the flat memory and shift amounts of every size.
CpuState random_state(std::mt19937& rng, const DecodedInsn& insn) {
    CpuState cpu;
    for (std::uint32_t& r : cpu.r)
        r = rng();
    for (int i = 0; i < 6; ++i) {
        cpu.banked_r13[i] = rng();
        cpu.banked_r14[i] = rng();
        cpu.spsr[i] = rng() & armv4t::kPsrImplementedBits;
    }
    for (int i = 0; i < 5; ++i) {
        cpu.usr_r8_r12[i] = rng();
        cpu.fiq_r8_r12[i] = rng();
    }
    if (rng() % 2 == 0)
        cpu.r[rng() % 15] &= 0xFF; // small values: early-out multiplies, short shifts
    static constexpr std::uint8_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};
    cpu.unpack_psr((rng() & 0xF00000C0u) | kModes[rng() % 7] | (insn.thumb ? 0x20u : 0u));
    cpu.r[15] = insn.pc;
    return cpu;
}

struct Outcome {
    CpuState cpu;
    armv4t::StepResult result;
    std::uint32_t cycles;
};

Outcome run_plain(const CpuState& from, RecordingBus& bus, const DecodedInsn& insn) {
    Outcome o{from, {}, 0};
    o.result = armv4t::interp::execute_on(o.cpu, bus, insn, &o.cycles);
    return o;
}

Outcome run_handler(const CpuState& from, RecordingBus& bus, const DecodedInsn& insn) {
    const armv4t::interp::DecodedOp<RecordingBus> op =
        armv4t::interp::decode_for_handler<RecordingBus>(insn);
    Outcome o{from, {}, 0};
    o.result = op.run(o.cpu, bus, op.insn, &o.cycles);
    return o;
}

void expect_same(const DecodedInsn& insn, std::mt19937& rng) {
    const CpuState start = random_state(rng, insn);
    auto plain_bus = std::make_unique<RecordingBus>();
    for (std::uint8_t& b : plain_bus->mem)
        b = static_cast<std::uint8_t>(rng());
    auto handler_bus = std::make_unique<RecordingBus>();
    std::memcpy(handler_bus->mem, plain_bus->mem, sizeof plain_bus->mem);

    const Outcome plain = run_plain(start, *plain_bus, insn);
    const Outcome fast = run_handler(start, *handler_bus, insn);
    EXPECT_EQ(fast.result, plain.result);
    EXPECT_EQ(fast.cycles, plain.cycles);
    EXPECT_EQ(std::memcmp(&fast.cpu, &plain.cpu, sizeof plain.cpu), 0) << "register file";
    EXPECT_EQ(std::memcmp(handler_bus->mem, plain_bus->mem, sizeof plain_bus->mem), 0) << "memory";
    EXPECT_TRUE(handler_bus->calls == plain_bus->calls) << "timing calls";
}

TEST(InterpHandlers, ArmEncodingsRunAsOnThePlainPath) {
    std::mt19937 rng(45);
    for (int i = 0; i < 6000; ++i) {
        std::uint32_t word = rng();
        if (i % 3 == 0)
            word = (word & 0x0FFFFFFFu) | 0xE0000000u; // unconditional: the operation runs
        const std::uint32_t pc = (rng() & 0xFFFCu) | 0x03000000u;
        const DecodedInsn insn = armv4t::decode_arm(word, pc);
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word << " at 0x" << pc);
        expect_same(insn, rng);
        if (HasFailure())
            return;
    }
}

TEST(InterpHandlers, ThumbEncodingsRunAsOnThePlainPath) {
    std::mt19937 rng(4545);
    for (int i = 0; i < 6000; ++i) {
        const std::uint32_t half = rng() & 0xFFFFu;
        const std::uint32_t pc = (rng() & 0xFFFEu) | 0x08000000u;
        const DecodedInsn insn = armv4t::decode_thumb(half, pc);
        SCOPED_TRACE(testing::Message() << std::hex << "halfword 0x" << half << " at 0x" << pc);
        expect_same(insn, rng);
        if (HasFailure())
            return;
    }
}

// Every data-processing kind in each operand form, R15 among the operands.
TEST(InterpHandlers, EachOperandFormOfEachOperation) {
    std::mt19937 rng(7);
    for (std::uint32_t opcode = 0; opcode < 16; ++opcode)
        for (std::uint32_t form = 0; form < 3; ++form)
            for (std::uint32_t s = 0; s < 2; ++s)
                for (std::uint32_t regs : {0x00123u, 0x0F0F3u, 0x01F4Fu, 0x0FF1Fu}) {
                    std::uint32_t word = 0xE0000000u | (opcode << 21) | (s << 20) |
                                         ((regs & 0xFF00u) << 4) | (regs & 0xFu);
                    if (form == 0)
                        word |= 0x02000000u | (rng() & 0xFFFu); // immediate
                    else if (form == 1)
                        word |= (rng() & 0xFE0u) & ~0x10u; // shift by an immediate
                    else
                        word |= 0x10u | (rng() & 0x60u) | ((regs & 0xF0u) << 4); // by a register
                    const DecodedInsn insn = armv4t::decode_arm(word, 0x03001000u);
                    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word);
                    expect_same(insn, rng);
                }
}

// Every block transfer form: loads and stores in each addressing mode, with
// and without write-back and the S bit, lists with and without R15 or the
// base, and the empty list.
TEST(InterpHandlers, EachFormOfBlockTransfers) {
    std::mt19937 rng(31);
    for (std::uint32_t mode = 0; mode < 32; ++mode) // P, U, S, W, L
        for (std::uint32_t list :
             {0x0000u, 0x0001u, 0x00F0u, 0x4010u, 0x8000u, 0x80FFu, 0x0028u, 0xFFFFu}) {
            const std::uint32_t word = 0xE8000000u | (mode << 20) | (5u << 16) | list;
            const DecodedInsn insn = armv4t::decode_arm(word, 0x03002000u);
            SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word);
            expect_same(insn, rng);
        }
}

} // namespace
