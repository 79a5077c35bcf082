// Disassembly lines: the emitter writes them into every emitted function, so
// they are compared character for character.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/disassembler.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <gtest/gtest.h>

using namespace armv4t;

namespace {

// An input and the complete line expected for it. The pc matters twice: it is printed first, and
// relative branch targets are worked out from it.
struct Line {
    bool thumb;
    std::uint32_t code;
    std::uint32_t pc;
    const char* text;
};

// These are only convenient addresses and do not select a state: the table also decodes an ARM
// "bl" at kThumb and a Thumb 0xE800 at kArm.
constexpr std::uint32_t kArm = 0x08000000;
constexpr std::uint32_t kThumb = 0x08000100;

// A line is the address in eight hex digits, A or T for the state, then the mnemonic and operands.
// The condition stands before the flag suffix, as in "addeqs"; "always" prints nothing and
// condition 15 prints "nv". Registers keep their numbers, so the stack pointer is r13, and
// immediates are in hex while shift amounts are decimal.
const Line kLines[] = {
    // One line per common form.
    {false, 0x02910001, kArm, "08000000 A addeqs r0,r1,#0x1"},
    {false, 0xE1A00101, kArm, "08000000 A mov r0,r1,lsl #2"},
    {false, 0xE1A00061, kArm, "08000000 A mov r0,r1,rrx"},
    {false, 0xE1520433, kArm, "08000000 A cmps r2,r3,lsr r4"},
    {false, 0xE5B10004, kArm, "08000000 A ldr r0,[r1,#0x4]!"},
    {false, 0xE6010002, kArm, "08000000 A str r0,[r1],-r2"},
    {false, 0xE8BD8030, kArm, "08000000 A ldm r13!,{r4,r5,r15}"},
    {false, 0xE12FFF1E, kArm, "08000000 A bx r14"},
    {false, 0xE129F000, kArm, "08000000 A msr cpsr_cf,r0"},
    {false, 0xE1020091, kArm, "08000000 A swp raw=0xe1020091"},
    {true, 0xB500, kThumb, "08000100 T stm r13!,{r14}"},
    {true, 0xF7FF, kThumb, "08000100 T bl.hi 0x07fff104"},
    {true, 0x4804, kThumb, "08000100 T ldr r0,[r15,#0x10]"},
    {true, 0x2005, kThumb, "08000100 T movs r0,#0x5"},
    {false, 0xE7F000F0, kArm, "08000000 A UND raw=0xe7f000f0"},
    // Conditions and the flag suffix.
    {false, 0xFA000000, kArm, "08000000 A bnv 0x08000008"},
    {false, 0xE3100001, kArm, "08000000 A tsts r0,#0x1"},
    {false, 0x0E000000, kArm, "08000000 A UNDeq raw=0x0e000000"},
    {true, 0xE800, kArm, "08000000 T UND raw=0x0000e800"},
    // Transfers: offset 0 shows the base alone; post-indexed never shows "!".
    {false, 0xE5910000, kArm, "08000000 A ldr r0,[r1]"},
    {false, 0xE5B10000, kArm, "08000000 A ldr r0,[r1]!"},
    {false, 0xE4910000, kArm, "08000000 A ldr r0,[r1]"},
    {false, 0xE4910004, kArm, "08000000 A ldr r0,[r1],#0x4"},
    {false, 0xE5110004, kArm, "08000000 A ldr r0,[r1,#-0x4]"},
    {false, 0xE7910102, kArm, "08000000 A ldr r0,[r1,+r2]"},
    {false, 0xE1F100F2, kArm, "08000000 A ldrsh r0,[r1,#0x2]!"},
    {true, 0x5C08, kThumb, "08000100 T ldrb r0,[r1,+r0]"},
    // Register lists.
    {false, 0xE8908000, kArm, "08000000 A ldm r0,{r15}"},
    {false, 0xE8900000, kArm, "08000000 A ldm r0,{}"},
    {false, 0xE9F08001, kArm, "08000000 A ldm r0!^,{r0,r15}"},
    {true, 0xBD00, kThumb, "08000100 T ldm r13!,{r15}"},
    // Branches: "bl.lo" has no target of its own.
    {false, 0xEBFFFFFE, kThumb, "08000100 A bl 0x08000100"},
    {true, 0xFFFE, 0x08000102, "08000102 T bl.lo 0x00000000"},
    {true, 0xD0FE, kThumb, "08000100 T beq 0x08000100"},
    {true, 0xDEFE, kThumb, "08000100 T b 0x08000100"},
    {true, 0x4770, kThumb, "08000100 T bx r14"},
    // Multiplies, SWI, PSR transfers.
    {false, 0xE0010392, kArm, "08000000 A mul r1,r2,r3"},
    {false, 0xE0314392, kArm, "08000000 A mlas r1,r2,r3,r4"},
    {true, 0x434A, kThumb, "08000100 T muls r2,r2,r1"},
    {false, 0xE0910392, kArm, "08000000 A umulls raw=0xe0910392"},
    {false, 0xE1423091, kArm, "08000000 A swpb raw=0xe1423091"},
    {false, 0xEF00001F, kArm, "08000000 A swi #0x1f"},
    {true, 0xDF05, kThumb, "08000100 T swi #0x5"},
    {false, 0xE14F3000, kArm, "08000000 A mrs r3,spsr"},
    {false, 0xE10F0000, kArm, "08000000 A mrs r0,cpsr"},
    {false, 0xE328F20F, kArm, "08000000 A msr cpsr_f,#0xf0000000"},
    {false, 0xE16FF001, kArm, "08000000 A msr spsr_cxsf,r1"},
    {false, 0xE120F000, kArm, "08000000 A msr cpsr_,r0"},
    // Data-processing shapes, Thumb shifts in their ARM form.
    {false, 0xE0E12003, kArm, "08000000 A rsc r2,r1,r3"},
    {false, 0xE3E00000, kArm, "08000000 A mvn r0,#0x0"},
    {false, 0xE1A00020, kArm, "08000000 A mov r0,r0,lsr #0"},
    {false, 0xE1A00070, kArm, "08000000 A mov r0,r0,ror r0"},
    {true, 0x0000, kThumb, "08000100 T movs r0,r0"},
    {true, 0x0808, kThumb, "08000100 T movs r0,r1,lsr #0"},
    {true, 0x4088, kThumb, "08000100 T movs r0,r0,lsl r1"},
    {true, 0x424A, kThumb, "08000100 T rsbs r2,r1,#0x0"},
    {true, 0xA001, kThumb, "08000100 T add r0,r15,#0x4"},
    {true, 0xB0FF, kThumb, "08000100 T sub r13,r13,#0x1fc"},
    {true, 0x46F7, kThumb, "08000100 T mov r15,r14"},
    {true, 0x45F7, kThumb, "08000100 T cmps r15,r14"},
};

} // namespace

// Goes through the real decoders, so a mismatch may come from the decoded record as well as from
// the text.
TEST(Disassembler, LinesMatchExactly) {
    for (const Line& l : kLines) {
        // The flag has to choose the decoder, as the code alone is ambiguous: 0x0000E800 is a
        // valid input to both.
        DecodedInsn d = l.thumb ? decode_thumb(l.code, l.pc) : decode_arm(l.code, l.pc);
        EXPECT_EQ(disassemble(d), l.text)
            << std::hex << (l.thumb ? "Thumb 0x" : "ARM 0x") << l.code << " at 0x" << l.pc;
    }
}

// Fills in records by hand to reach the fallback texts, which have to come out as printable lines
// for values without a name.
TEST(Disassembler, HandMadeRecordsOutsideWhatTheDecodersProduce) {
    DecodedInsn unknown;
    unknown.pc = 0x08000000;
    unknown.cond = kCondAlways;
    unknown.raw = 0x12345678;
    // A kind without a name prints "?" and the raw word, so the line still tells which encoding it
    // came from.
    unknown.op = 44;
    EXPECT_EQ(disassemble(unknown), "08000000 A ? raw=0x12345678");
    // The largest 16-bit kind must take the same path; a name lookup without a range check would
    // read far outside its table.
    unknown.op = 0xFFFF;
    EXPECT_EQ(disassemble(unknown), "08000000 A ? raw=0x12345678");

    // The ARM decoder gives no BLX for its encoding: 0xE12FFF31 is expected to decode as MSR. The
    // kind still has a name and prints its register the way BX does.
    DecodedInsn blx;
    blx.pc = 0x00000010;
    blx.cond = kCondAlways;
    blx.op = kOpBlx;
    blx.rm = 3;
    EXPECT_EQ(disassemble(blx), "00000010 A blx r3");

    DecodedInsn odd_cond = blx;
    odd_cond.cond = 16;
    EXPECT_EQ(disassemble(odd_cond), "00000010 A blx?? r3");
}

// Covers the operand text alone. Shift codes 0 to 4 are lsl, lsr, asr, ror and rrx, and another
// code prints "?".
TEST(Disassembler, SecondOperandText) {
    // Members left out of an initializer keep their defaults. A left shift by the constant 0 shows
    // just the register, while "asr #0" stays visible because a zero amount has its own meaning
    // for that shift. With by_register set, the amount is a register number, so 0 prints as r0 and
    // is not dropped.
    struct Case {
        ShifterOperand op;
        const char* text;
    } cases[] = {
        {{.is_register = 0, .imm = 0xFFFFFFFF}, "#0xffffffff"},
        {{.is_register = 1, .rm = 1}, "r1"},
        {{.is_register = 1, .rm = 1, .shift = 0, .amount_or_rs = 0}, "r1"},
        {{.is_register = 1, .rm = 1, .shift = 0, .by_register = 1}, "r1,lsl r0"},
        {{.is_register = 1, .rm = 1, .shift = 2, .amount_or_rs = 0}, "r1,asr #0"},
        {{.is_register = 1, .rm = 1, .shift = 3, .amount_or_rs = 31}, "r1,ror #31"},
        {{.is_register = 1, .rm = 1, .shift = 4}, "r1,rrx"},
        {{.is_register = 1, .rm = 15, .shift = 7, .amount_or_rs = 3}, "r15,? #3"},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty string proves that the function appends and leaves earlier
        // text alone, as a caller building a line piece by piece needs.
        std::string out = "x:";
        append_operand2_text(out, c.op);
        EXPECT_EQ(out, std::string("x:") + c.text);
    }
}
