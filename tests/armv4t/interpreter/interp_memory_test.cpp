// Single and halfword transfers, block transfers, user-bank transfers and swaps.
#include "interp_fixture.hpp"

#include <gtest/gtest.h>

namespace interp_test {
namespace {

using armv4t::StepResult;

class MemoryTest : public InterpTest {
public:
    MemoryTest() {
        // Every word holds its own address: a load shows where it read.
        for (std::uint32_t a = 0; a < FlatBus::kSize; a += 4)
            bus.write32(a, a);
    }
};

TEST_F(MemoryTest, MisalignedLoadsAndStores) {
    bus.write32(0x0000, 0xC4338211);
    struct Case {
        const char* name;
        std::uint32_t word; // <op> r0, [r1]
        std::uint32_t address;
        std::uint32_t expect;
    };
    const Case cases[] = {
        {"ldr +1 rotates", 0xE5910000, 0x03000001, 0x11C43382},
        {"ldr +2 rotates", 0xE5910000, 0x03000002, 0x8211C433},
        {"ldr +3 rotates", 0xE5910000, 0x03000003, 0x338211C4},
        {"ldrh odd rotates", 0xE1D100B0, 0x03000001, 0x11000082},
        {"ldrh even", 0xE1D100B0, 0x03000002, 0x0000C433},
        {"ldrsh odd loads a signed byte", 0xE1D100F0, 0x03000001, 0xFFFFFF82},
        {"ldrsh even", 0xE1D100F0, 0x03000002, 0xFFFFC433},
        {"ldrsb", 0xE1D100D0, 0x03000003, 0xFFFFFFC4},
        {"ldrb", 0xE5D10000, 0x03000001, 0x82},
    };
    for (const Case& c : cases) {
        cpu.r[15] = kPc;
        cpu.r[1] = c.address;
        EXPECT_EQ(arm(c.word), StepResult::Next) << c.name;
        EXPECT_EQ(cpu.r[0], c.expect) << c.name;
    }
    cpu.r[0] = 0xAABBCCDD;
    cpu.r[1] = 0x2003;
    arm(0xE5810000); // str: aligned down
    EXPECT_EQ(bus.read32(0x2000), 0xAABBCCDDu);
    arm(0xE1C100B0); // strh: aligned down to the halfword
    EXPECT_EQ(bus.read32(0x2000), 0xCCDDCCDDu);
    cpu.r[1] = 0x2001;
    arm(0xE5C10000); // strb: exactly there
    EXPECT_EQ(bus.read32(0x2000), 0xCCDDDDDDu);
}

TEST_F(MemoryTest, IndexingAndWriteBack) {
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t r0, r1, r2;
        bool carry;
        std::uint32_t expect_r0, expect_r1;
    };
    const Case cases[] = {
        {"pre, write-back", 0xE5B10004, 0, 0x1000, 0, false, 0x1004, 0x1004},
        {"post", 0xE4910004, 0, 0x1000, 0, false, 0x1000, 0x1004},
        {"pre down, no write-back", 0xE5110004, 0, 0x1000, 0, false, 0x0FFC, 0x1000},
        {"reg lsl #2", 0xE7B10102, 0, 0x1000, 0x80000010, false, 0x1040, 0x1040},
        {"reg lsl #0", 0xE7B10002, 0, 0x1000, 0x80000010, false, 0x1010, 0x80001010},
        {"reg lsr #32", 0xE7B10022, 0, 0x1000, 0x80000010, false, 0x1000, 0x1000},
        {"reg asr #32", 0xE7B10042, 0, 0x1000, 0x80000010, false, 0x000FFC00, 0x0FFF},
        {"reg ror #8", 0xE7B10462, 0, 0x1000, 0x80000010, false, 0x1000, 0x10801000},
        {"reg rrx", 0xE7B10062, 0, 0x1000, 0x80000010, true, 0x1008, 0xC0001008},
        {"reg down", 0xE7310002, 0, 0x1000, 0x80000010, false, 0x0FF0, 0x80000FF0},
    };
    for (const Case& c : cases) {
        cpu.r[15] = kPc;
        cpu.r[0] = c.r0;
        cpu.r[1] = c.r1;
        cpu.r[2] = c.r2;
        cpu.flags = c.carry ? armv4t::kFlagC : 0;
        arm(c.word);
        EXPECT_EQ(cpu.r[0], c.expect_r0) << c.name;
        EXPECT_EQ(cpu.r[1], c.expect_r1) << c.name;
    }
    // A load into its own base keeps the loaded value, pre- or post-indexed.
    bus.write32(0x1004, 0x5555);
    cpu.r[1] = 0x1000;
    arm(0xE5B11004); // ldr r1, [r1, #4]!
    EXPECT_EQ(cpu.r[1], 0x5555u);
    cpu.r[1] = 0x1000;
    arm(0xE4911004); // ldr r1, [r1], #4
    EXPECT_EQ(cpu.r[1], 0x1000u);
    // A store whose base is Rd stores the old base.
    cpu.r[1] = 0x3000;
    arm(0xE5A11004); // str r1, [r1, #4]!
    EXPECT_EQ(bus.read32(0x3004), 0x3000u);
    EXPECT_EQ(cpu.r[1], 0x3004u);
}

TEST_F(MemoryTest, LoadsIntoPcAlignForTheState) {
    bus.write32(0x1000, 0x08000123);
    cpu.r[1] = 0x1000;
    EXPECT_EQ(arm(0xE591F000), StepResult::Branch); // ldr pc, [r1]
    EXPECT_EQ(cpu.r[15], 0x08000120u);
    EXPECT_EQ(cpu.thumb, 0);

    cpu.r[15] = kPc;
    cpu.r[1] = 0x1000;
    EXPECT_EQ(arm(0xE8B18000), StepResult::Branch); // ldmia r1!, {pc}
    EXPECT_EQ(cpu.r[15], 0x08000120u);
    EXPECT_EQ(cpu.r[1], 0x1004u);

    cpu.r[15] = kPc;
    cpu.r[13] = 0x1000;
    EXPECT_EQ(thumb(0xBD00), StepResult::Branch); // pop {pc}
    EXPECT_EQ(cpu.r[15], 0x08000122u);
    EXPECT_EQ(cpu.thumb, 1);
    EXPECT_EQ(cpu.r[13], 0x1004u);
}

TEST_F(MemoryTest, BlockAddressingModes) {
    struct Case {
        const char* name;
        std::uint32_t store, load;
        std::uint32_t first, final_base;
    };
    const Case cases[] = {
        {"ia", 0xE8A0000E, 0xE8B0000E, 0x1000, 0x100C},
        {"ib", 0xE9A0000E, 0xE9B0000E, 0x1004, 0x100C},
        {"da", 0xE820000E, 0xE830000E, 0x0FF8, 0x0FF4},
        {"db", 0xE920000E, 0xE930000E, 0x0FF4, 0x0FF4},
    };
    for (const Case& c : cases) {
        cpu.r[15] = kPc;
        cpu.r[0] = 0x1000;
        cpu.r[1] = 0x111;
        cpu.r[2] = 0x222;
        cpu.r[3] = 0x333;
        arm(c.store);
        EXPECT_EQ(cpu.r[0], c.final_base) << c.name;
        EXPECT_EQ(bus.read32(c.first), 0x111u) << c.name;
        EXPECT_EQ(bus.read32(c.first + 8), 0x333u) << c.name;
        cpu.r[15] = kPc;
        cpu.r[0] = 0x1000;
        cpu.r[1] = cpu.r[2] = cpu.r[3] = 0;
        arm(c.load);
        EXPECT_EQ(cpu.r[0], c.final_base) << c.name;
        EXPECT_EQ(cpu.r[1], 0x111u) << c.name;
        EXPECT_EQ(cpu.r[3], 0x333u) << c.name;
        for (std::uint32_t a = 0x0FF0; a < 0x1010; a += 4)
            bus.write32(a, a);
    }
}

TEST_F(MemoryTest, BaseInListAndEmptyLists) {
    // Lowest listed base: the old value is stored; otherwise the final one.
    cpu.r[1] = 0x1000;
    cpu.r[2] = 0x2222;
    arm(0xE8A10006); // stmia r1!, {r1, r2}
    EXPECT_EQ(bus.read32(0x1000), 0x1000u);
    EXPECT_EQ(cpu.r[1], 0x1008u);
    cpu.r[1] = 0x1111;
    cpu.r[2] = 0x2000;
    arm(0xE8A20006); // stmia r2!, {r1, r2}
    EXPECT_EQ(bus.read32(0x2004), 0x2008u);
    // A load that lists its base keeps the loaded value.
    bus.write32(0x3000, 0xAAAA);
    bus.write32(0x3004, 0xBBBB);
    cpu.r[1] = 0x3000;
    arm(0xE8B10006); // ldmia r1!, {r1, r2}
    EXPECT_EQ(cpu.r[1], 0xAAAAu);
    EXPECT_EQ(cpu.r[2], 0xBBBBu);

    struct Empty {
        const char* name;
        std::uint32_t word;
        std::uint32_t address, final_base;
    };
    const Empty stores[] = {
        {"stmia {}", 0xE8A10000, 0x4000, 0x4040},
        {"stmib {}", 0xE9A10000, 0x4004, 0x4040},
        {"stmda {}", 0xE8210000, 0x3FC4, 0x3FC0},
        {"stmdb {}", 0xE9210000, 0x3FC0, 0x3FC0},
    };
    for (const Empty& e : stores) {
        cpu.r[15] = kPc;
        cpu.r[1] = 0x4000;
        EXPECT_EQ(arm(e.word), StepResult::Next) << e.name;
        EXPECT_EQ(bus.read32(e.address), kPc + 12) << e.name;
        EXPECT_EQ(cpu.r[1], e.final_base) << e.name;
        bus.write32(e.address, e.address);
    }
    cpu.r[15] = kPc;
    cpu.r[1] = 0x4000;
    bus.write32(0x4000, 0x08000123);
    EXPECT_EQ(arm(0xE8B10000), StepResult::Branch); // ldmia r1!, {}
    EXPECT_EQ(cpu.r[15], 0x08000120u);
    EXPECT_EQ(cpu.r[1], 0x4040u);
}

TEST_F(MemoryTest, PushAndPopWithLinkAndPc) {
    cpu.r[13] = 0x2000;
    cpu.r[4] = 0x44;
    cpu.r[14] = 0x08000301;
    thumb(0xB510); // push {r4, lr}
    EXPECT_EQ(cpu.r[13], 0x1FF8u);
    EXPECT_EQ(bus.read32(0x1FF8), 0x44u);
    EXPECT_EQ(bus.read32(0x1FFC), 0x08000301u);
    cpu.r[4] = 0;
    cpu.r[15] = kPc;
    EXPECT_EQ(thumb(0xBD10), StepResult::Branch); // pop {r4, pc}
    EXPECT_EQ(cpu.r[4], 0x44u);
    EXPECT_EQ(cpu.r[15], 0x08000300u);
    EXPECT_EQ(cpu.r[13], 0x2000u);
}

TEST_F(MemoryTest, UserBankTransfers) {
    // From IRQ: STM^ stores the User R13/R14, not the IRQ ones.
    cpu.r[13] = 0x0000AAAA; // System SP
    cpu.r[14] = 0x0000BBBB;
    set_mode(armv4t::kModeIrq);
    cpu.r[13] = 0x1111;
    cpu.r[14] = 0x2222;
    cpu.r[0] = 0x5000;
    arm(0xE8C06000); // stmia r0, {r13, r14}^
    EXPECT_EQ(bus.read32(0x5000), 0xAAAAu);
    EXPECT_EQ(bus.read32(0x5004), 0xBBBBu);
    // From SVC: LDM^ without R15 loads the User bank and leaves SVC's own.
    set_mode(armv4t::kModeSupervisor);
    cpu.r[13] = 0x3333;
    bus.write32(0x5000, 0xCCCC);
    bus.write32(0x5004, 0xDDDD);
    arm(0xE8D06000); // ldmia r0, {r13, r14}^
    EXPECT_EQ(cpu.r[13], 0x3333u);
    set_mode(armv4t::kModeSystem);
    EXPECT_EQ(cpu.r[13], 0xCCCCu);
    EXPECT_EQ(cpu.r[14], 0xDDDDu);
    // From FIQ: R8 of the User bank.
    cpu.r[8] = 0x8888;
    set_mode(armv4t::kModeFiq);
    cpu.r[8] = 0xF8F8;
    arm(0xE8C00100); // stmia r0, {r8}^
    EXPECT_EQ(bus.read32(0x5000), 0x8888u);
}

TEST_F(MemoryTest, LdmExceptionReturnWritesBackInTheOldMode) {
    for (std::uint8_t mode : {armv4t::kModeIrq, armv4t::kModeSupervisor}) {
        set_mode(armv4t::kModeSystem);
        cpu.r[15] = kPc;
        cpu.thumb = 0;
        cpu.r[13] = 0x7000; // System SP, must survive
        set_mode(mode);
        std::uint8_t bank = armv4t::bank_of_mode(mode);
        cpu.r[13] = 0x1000;
        cpu.spsr[bank] = 0x3F; // System, Thumb
        bus.write32(0x1000, 0x11);
        bus.write32(0x1004, 0x08000201);
        EXPECT_EQ(arm(0xE8FD8001), StepResult::ExceptionReturn) // ldmfd sp!, {r0, pc}^
            << "mode " << std::hex << int(mode);
        EXPECT_EQ(cpu.current_mode(), armv4t::kModeSystem);
        EXPECT_EQ(cpu.thumb, 1);
        EXPECT_EQ(cpu.r[15], 0x08000200u);
        EXPECT_EQ(cpu.r[0], 0x11u);
        EXPECT_EQ(cpu.r[13], 0x7000u) << "the interrupted SP, mode " << std::hex << int(mode);
        EXPECT_EQ(cpu.banked_r13[bank], 0x1008u)
            << "the exception SP after write-back, mode " << std::hex << int(mode);
    }

    // A listed base keeps its loaded value: no write-back at all.
    set_mode(armv4t::kModeIrq);
    cpu.r[15] = kPc;
    cpu.thumb = 0;
    cpu.r[0] = 0x1000;
    cpu.spsr[2] = 0x1F;
    bus.write32(0x1000, 0x2222);
    bus.write32(0x1004, 0x08000300);
    EXPECT_EQ(arm(0xE8F08001), StepResult::ExceptionReturn); // ldmia r0!, {r0, pc}^
    EXPECT_EQ(cpu.r[0], 0x2222u);
    EXPECT_EQ(cpu.r[15], 0x08000300u);

    // In System the same instruction is an ordinary load of R15.
    bus.write32(0x1004, 0x08000201);
    cpu.r[15] = kPc;
    cpu.r[13] = 0x1000;
    cpu.thumb = 0;
    EXPECT_EQ(arm(0xE8FD8001), StepResult::Branch);
    EXPECT_EQ(cpu.r[15], 0x08000200u);
    EXPECT_EQ(cpu.r[13], 0x1008u);
}

TEST_F(MemoryTest, Swaps) {
    bus.write32(0x1000, 0x44332211);
    cpu.r[1] = 0xAABBCCDD;
    cpu.r[2] = 0x1000;
    arm(0xE1020091); // swp r0, r1, [r2]
    EXPECT_EQ(cpu.r[0], 0x44332211u);
    EXPECT_EQ(bus.read32(0x1000), 0xAABBCCDDu);
    cpu.r[2] = 0x1001;
    arm(0xE1020091); // unaligned: rotated read, aligned write
    EXPECT_EQ(cpu.r[0], 0xDDAABBCCu);
    cpu.r[0] = 0x12345678;
    cpu.r[2] = 0x1000;
    arm(0xE1020090); // swp r0, r0, [r2]: Rm = Rd
    EXPECT_EQ(cpu.r[0], 0xAABBCCDDu);
    EXPECT_EQ(bus.read32(0x1000), 0x12345678u);
    cpu.r[1] = 0xFF;
    cpu.r[2] = 0x1003;
    arm(0xE1420091); // swpb r0, r1, [r2]
    EXPECT_EQ(cpu.r[0], 0x12u);
    EXPECT_EQ(bus.read32(0x1000), 0xFF345678u);
}

} // namespace
} // namespace interp_test
