// Cycle counts: the base rules on a bus without timing, and on a bus with
// timing of its own which timing calls are made with which arguments.
#include "interp_fixture.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <gtest/gtest.h>

namespace interp_test {
namespace {

using armv4t::StepResult;

struct CycleCase {
    const char* name;
    bool thumb;
    std::uint32_t code;
    std::uint32_t r2; // multiplier / shift register
    std::uint32_t cycles;
};

TEST_F(InterpTest, CyclesWithoutBusTiming) {
    const CycleCase cases[] = {
        {"mov", false, 0xE1A00001, 0, 1},
        {"mov, register shift", false, 0xE1A00211, 0, 2},
        {"mov pc", false, 0xE1A0F001, 0, 3},
        {"b", false, 0xEA000000, 0, 3},
        {"bl", false, 0xEB000000, 0, 3},
        {"bx", false, 0xE12FFF11, 0, 3},
        {"bl.hi", true, 0xF000, 0, 1},
        {"bl.lo", true, 0xF800, 0, 3},
        {"ldr", false, 0xE5910000, 0, 3},
        {"ldr pc", false, 0xE591F000, 0, 5},
        {"str", false, 0xE5810000, 0, 2},
        {"ldm 3", false, 0xE8910038, 0, 5},
        {"stm 3", false, 0xE8810038, 0, 4},
        {"ldm with pc", false, 0xE8918010, 0, 6},
        {"ldm empty", false, 0xE8910000, 0, 5},
        {"swp", false, 0xE1010094, 0, 4},
        {"mul m1", false, 0xE0000291, 0xFF, 2},
        {"mul m1 negative", false, 0xE0000291, 0xFFFFFF80, 2},
        {"mul m2", false, 0xE0000291, 0xFFFF, 3},
        {"mul m3", false, 0xE0000291, 0x00FFFFFF, 4},
        {"mul m4", false, 0xE0000291, 0x12345678, 5},
        {"mla", false, 0xE0203291, 1, 3},
        {"umull negative is m4", false, 0xE0810294, 0xFFFFFF80, 6},
        {"smull negative is m1", false, 0xE0C10294, 0xFFFFFF80, 3},
        {"umlal", false, 0xE0A10294, 0xFF, 4},
        {"smlal", false, 0xE0E10294, 0x12345678, 7},
        {"thumb mul uses old rd", true, 0x4350, 0xFFFFFFFF, 3}, // mul r0, r2; r0 = 0x100
        {"mrs", false, 0xE10F0000, 0, 1},
        {"msr", false, 0xE128F000, 0, 1},
        {"failed condition", false, 0x01A00001, 0, 1},
        {"swi", false, 0xEF000000, 0, 3},
        {"undefined", false, 0xE7F000F0, 0, 1},
    };
    for (const CycleCase& c : cases) {
        cpu = armv4t::CpuState{};
        cpu.mode = armv4t::kModeSystem;
        cpu.r[15] = kPc;
        cpu.r[0] = 0x100;
        cpu.r[1] = 0x2000;
        cpu.r[2] = c.r2;
        std::uint32_t cycles = 0xFFFF;
        if (c.thumb)
            thumb(c.code, &cycles);
        else
            arm(c.code, &cycles);
        EXPECT_EQ(cycles, c.cycles) << c.name;
    }
}

class TimedTest : public InterpTest {
public:
    static constexpr std::uint32_t A = kPc; // region 3: fetch waits 3, +20 seq, +40 Thumb

    std::uint32_t run_timed(bool is_thumb, std::uint32_t code) {
        timed.calls.clear();
        cpu.thumb = is_thumb;
        cpu.flags = static_cast<std::uint8_t>(is_thumb ? cpu.flags | armv4t::kFlagT
                                                       : cpu.flags & ~armv4t::kFlagT);
        armv4t::DecodedInsn insn =
            is_thumb ? armv4t::decode_thumb(code, cpu.r[15]) : armv4t::decode_arm(code, cpu.r[15]);
        std::uint32_t cycles = 0;
        last = cpu.execute(timed, insn, &cycles);
        return cycles;
    }
    void expect_calls(const std::vector<TimingCall>& expected, const char* name) {
        EXPECT_EQ(timed.calls, expected) << name << "\n  expected: " << describe(expected)
                                         << "\n  got:      " << describe(timed.calls);
    }

    RecordingBus timed;
    StepResult last = StepResult::Next;
};

TEST_F(TimedTest, FetchWaitsAndRefill) {
    EXPECT_EQ(run_timed(false, 0xE1A00001), 1u + 23); // mov
    expect_calls({{'w', A, 0, true}}, "mov");

    cpu.r[15] = A;
    EXPECT_EQ(run_timed(false, 0xE1A00211), 2u + 23); // mov, register shift
    cpu.r[15] = A;
    EXPECT_EQ(run_timed(true, 0x0008), 1u + 63); // Thumb lsl r0, r1, #0
    expect_calls({{'w', A, 1, true}}, "thumb mov");

    cpu.r[15] = A;
    EXPECT_EQ(run_timed(false, 0xEA000000), 3u + 23 + 3 + 23); // b: refill at the target
    expect_calls({{'w', A, 0, true}, {'w', A + 8, 0, false}, {'w', A + 8, 0, true}}, "b");

    cpu.r[15] = A;
    cpu.r[1] = 0x08000123;
    EXPECT_EQ(run_timed(false, 0xE12FFF11), 3u + 23 + 48 + 68); // bx into Thumb ROM
    expect_calls({{'w', A, 0, true}, {'w', 0x08000122, 1, false}, {'w', 0x08000122, 1, true}},
                 "bx");

    cpu.r[15] = A;
    cpu.flags = 0;
    EXPECT_EQ(run_timed(false, 0x01A00001), 1u + 23); // moveq, failed
    expect_calls({{'w', A, 0, true}}, "failed condition");
    EXPECT_EQ(run_timed(false, 0xEF000000), 3u + 23); // swi
    EXPECT_EQ(last, StepResult::SoftwareInterrupt);
    EXPECT_EQ(run_timed(false, 0xE7F000F0), 1u); // undefined
    expect_calls({}, "undefined");
}

TEST_F(TimedTest, DataAccessesAndPrefetchCorrection) {
    // Loads below the cartridge: non-sequential fetch, access, correction
    // with one internal cycle added; all taken before the access is made.
    cpu.r[1] = 0x02000000;
    EXPECT_EQ(run_timed(false, 0xE5910000), 2u + 14 + 3 + 1000); // ldr r0, [r1]
    expect_calls({{'w', A, 0, false}, {'a', 0x02000000, 4, false}, {'p', A, 15, false}}, "ldr");

    cpu.r[15] = A;
    EXPECT_EQ(run_timed(false, 0xE1C100B0), 1u + 12 + 3 + 1000); // strh r0, [r1]
    expect_calls({{'w', A, 0, false}, {'a', 0x02000000, 2, false}, {'p', A, 12, false}}, "strh");

    // From the cartridge: no correction.
    cpu.r[15] = A;
    cpu.r[1] = 0x08000000;
    EXPECT_EQ(run_timed(false, 0xE5D10000), 2u + 11 + 3); // ldrb r0, [r1]
    expect_calls({{'w', A, 0, false}, {'a', 0x08000000, 1, false}}, "ldrb from ROM");

    // Load into R15: + 2 and the refill at the loaded address.
    cpu.r[15] = A;
    cpu.r[1] = 0x02000000;
    timed.write32(0x02000000, 0x03000200);
    EXPECT_EQ(run_timed(false, 0xE591F000), 2u + 14 + 2 + 3 + 3 + 23 + 1000);
    EXPECT_EQ(last, StepResult::Branch);

    // Block: first access non-sequential, then sequential.
    cpu.r[15] = A;
    cpu.r[0] = 0x02000000;
    EXPECT_EQ(run_timed(false, 0xE8900006), 2u + 14 + 114 + 3 + 1000); // ldmia r0, {r1, r2}
    expect_calls({{'w', A, 0, false},
                  {'a', 0x02000000, 4, false},
                  {'a', 0x02000004, 4, true},
                  {'p', A, 129, false}},
                 "ldm");

    // Swap: like a load of its two accesses; non-sequential fetch, one
    // correction.
    cpu.r[15] = A;
    cpu.r[2] = 0x02000000;
    EXPECT_EQ(run_timed(false, 0xE1020091), 2u + 28 + 3 + 1000); // swp r0, r1, [r2]
    expect_calls({{'w', A, 0, false}, {'a', 0x02000000, 4, false}, {'p', A, 29, false}}, "swp");

    // Multiply: always corrected, with the multiply cycles alone.
    cpu.r[15] = A;
    cpu.r[2] = 0xFF;
    EXPECT_EQ(run_timed(false, 0xE0000291), 1u + 1 + 3 + 1000); // mul r0, r1, r2
    expect_calls({{'w', A, 0, false}, {'p', A, 1, false}}, "mul");
}

TEST_F(TimedTest, NullCyclePointerMakesNoTimingCalls) {
    cpu.r[1] = 0x02000000;
    cpu.r[2] = 0xFF;
    const std::uint32_t words[] = {0xE5910000, 0xE8900006, 0xE1020091, 0xE0000291,
                                   0xEA000000, 0x01A00001, 0xEF000000};
    for (std::uint32_t w : words) {
        cpu.r[15] = A;
        cpu.flags = 0;
        cpu.execute(timed, armv4t::decode_arm(w, A), nullptr);
    }
    expect_calls({}, "null cycles");
}

} // namespace
} // namespace interp_test
