// The forced interpreter's slice with its fast path (handlers chosen at
// decode time, code fetched through a window, decodes kept per address) and
// without it: code rewritten in RAM runs as rewritten, one opcode at two
// addresses runs as itself at each, and whole programs end in the same
// machine either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "armv4t/bridge/force_interp.hpp"
#include "bridge_fixture.hpp"
#include "runtime/break_check/break_state.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// Restores the default however the test ends.
struct FastPath {
    explicit FastPath(bool on) { bridge::set_force_interp_fast(on); }
    ~FastPath() { bridge::set_force_interp_fast(true); }
};

class ForceFast : public BridgeMachine {
protected:
    void put_iwram(std::uint32_t address, std::uint32_t word) {
        std::memcpy(bus->iwram + (address & 0x7FFF), &word, sizeof word);
    }
    // Runs `steps` instructions from `pc` in ARM state as one slice.
    std::uint64_t run_arm(std::uint32_t pc, std::uint64_t steps) {
        g_cpu.R[15] = pc;
        g_cpu.cpsr &= ~CPSR_T_BIT;
        ForceInterpSlice slice;
        slice.max_steps = steps;
        std::uint64_t done = 0;
        while (done < steps) {
            slice.max_steps = steps - done;
            done += runtime_force_interp_slice(slice);
        }
        return done;
    }
};

constexpr std::uint32_t kMovR0(std::uint32_t imm) {
    return 0xE3A00000u | imm;
}
constexpr std::uint32_t kStrR1R2 = 0xE5821000u; // str r1, [r2]
constexpr std::uint32_t kAddR0Pc = 0xE28F0000u; // add r0, pc, #0
constexpr std::uint32_t kMovR3R0 = 0xE1A03000u; // mov r3, r0

TEST_F(ForceFast, InstructionRewrittenInIwramRunsAsRewritten) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast path" : "plain path");
        FastPath path(fast);
        const std::uint32_t at = 0x03000100;
        put_iwram(at, kMovR0(1));
        put_iwram(at + 4, kStrR1R2);
        put_iwram(at + 8, arm::branch(at + 8, at, false));
        g_cpu.R[1] = kMovR0(2);
        g_cpu.R[2] = at;
        // mov r0, #1; the store rewrites it; the branch back; the new mov.
        run_arm(at, 2);
        EXPECT_EQ(g_cpu.R[0], 1u);
        run_arm(g_cpu.R[15], 1);
        EXPECT_EQ(g_cpu.R[15], at);
        EXPECT_EQ(g_cpu.R[0], 1u);
        run_arm(at, 1);
        EXPECT_EQ(g_cpu.R[0], 2u) << "the old decode ran";
        // Rewritten from outside the guest (as a DMA would) between runs.
        put_iwram(at, kMovR0(3));
        run_arm(at, 1);
        EXPECT_EQ(g_cpu.R[0], 3u);
    }
}

TEST_F(ForceFast, OneOpcodeAtTwoAddressesRunsAsItselfAtEach) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast path" : "plain path");
        FastPath path(fast);
        // Two addresses 16 KiB apart: one slot of the kept decodes.
        const std::uint32_t first = 0x03000200, second = 0x03004200;
        put_iwram(first, kAddR0Pc);
        put_iwram(first + 4, kMovR3R0);
        put_iwram(first + 8, arm::branch(first + 8, second, false));
        put_iwram(second, kAddR0Pc);
        put_iwram(second + 4, arm::branch(second + 4, first, false));
        for (int pass = 0; pass < 3; ++pass) {
            run_arm(first, 4);
            EXPECT_EQ(g_cpu.R[3], first + 8);
            EXPECT_EQ(g_cpu.R[0], second + 8);
            EXPECT_EQ(g_cpu.R[15], second + 4);
        }
    }
}

// What a run of slices answered: each slice's steps, the clock after it and
// how often it asked its caller's stop test.
struct SliceEnd {
    std::uint64_t steps;
    std::uint64_t clk;
    unsigned asked;
    bool operator==(const SliceEnd&) const = default;
};

// A no-op, a conditional branch to itself (bne .), a branch to itself (b .).
struct IdleCase {
    std::uint32_t base;
    bool thumb;
    bool z; // the bne falls through when set
    unsigned stop_after;
};

class ForceFastSelfBranch : public ForceFast {
protected:
    // A fresh machine each time, so both paths start at the same point of
    // the frame; slices until `cycles` have passed.
    std::vector<SliceEnd> slices(bool fast, const IdleCase& c, std::uint64_t cycles) {
        TearDown();
        SetUp();
        FastPath path(fast);
        const std::uint32_t size = c.thumb ? 2 : 4;
        if (c.base >> 24 == 0x03) {
            if (c.thumb) {
                std::memcpy(bus->iwram + (c.base & 0x7FFF), kThumbIdle, sizeof kThumbIdle);
            } else {
                for (std::uint32_t i = 0; i < 3; ++i)
                    put_iwram(c.base + 4 * i, kArmIdle[i]);
            }
        } else if (c.thumb) {
            put16(c.base, {kThumbIdle[0], kThumbIdle[1], kThumbIdle[2]});
        } else {
            put(c.base, {kArmIdle[0], kArmIdle[1], kArmIdle[2]});
        }
        g_cpu.R[15] = c.base;
        g_cpu.cpsr = c.thumb ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
        g_cpu.cpsr = c.z ? (g_cpu.cpsr | (1u << 30)) : (g_cpu.cpsr & ~(1u << 30));
        struct Ask {
            unsigned asked = 0;
            unsigned stop_after;
        } ask{0, c.stop_after};
        ForceInterpSlice slice;
        slice.max_steps = 100;
        slice.context = &ask;
        slice.stop_before = [](void* context) {
            Ask& a = *static_cast<Ask*>(context);
            return ++a.asked % a.stop_after == 0;
        };
        // The process's first full check reads the watchdog's switches, and
        // a slice takes the single-step way until then: the no-op that way.
        runtime_force_interp_step();
        std::vector<SliceEnd> ends;
        while (g_runtime_clk < cycles) {
            ask.asked = 0;
            const std::uint64_t steps = runtime_force_interp_slice(slice);
            ends.push_back({steps, g_runtime_clk, ask.asked});
        }
        EXPECT_EQ(g_cpu.R[15], c.base + (c.z ? 2 : 1) * size);
        return ends;
    }
    static constexpr std::uint32_t kArmIdle[3] = {0xE1A00000, 0x1AFFFFFE, arm::kSelfBranch};
    static constexpr std::uint16_t kThumbIdle[3] = {0x46C0, 0xD1FE, 0xE7FE};
};

// A branch to itself runs as many times, for as many cycles, and asks the
// stop test as often as on the plain path, whether a device event, the step
// limit, the caller or the scanline ends the slice; a conditional one that
// falls through does not run again.
TEST_F(ForceFastSelfBranch, RunsAsOftenAsOnThePlainPath) {
    const IdleCase cases[] = {
        {0x03000400, false, false, 1000000}, {0x03000400, true, false, 1000000},
        {0x08000400, false, false, 1000000}, {0x08000400, true, false, 1000000},
        {0x03000400, false, true, 1000000},  {0x03000400, true, true, 1000000},
        {0x08000400, false, true, 1000000},  {0x08000400, true, true, 1000000},
        {0x03000400, false, true, 7},        {0x08000400, true, false, 300}};
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.base << (c.thumb ? " thumb" : " arm")
                                        << (c.z ? " bne falling through" : " bne taken")
                                        << " stop after " << std::dec << c.stop_after);
        const auto plain = slices(false, c, 3 * 280896);
        const auto fast = slices(true, c, 3 * 280896);
        for (std::size_t i = 0; i < std::min(plain.size(), fast.size()); ++i) {
            ASSERT_EQ(fast[i].steps, plain[i].steps) << "slice " << i;
            ASSERT_EQ(fast[i].clk, plain[i].clk) << "slice " << i;
            ASSERT_EQ(fast[i].asked, plain[i].asked) << "slice " << i;
        }
        EXPECT_EQ(fast.size(), plain.size());
    }
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

RunResult run_program(const char* program, std::uint64_t frames, bool fast) {
    FastPath path(fast);
    RunConfig config;
    config.rom_path = gba_program(program);
    config.max_frames = frames;
    return run_guest(config);
}

// ROM and IWRAM code, interrupts, DMA, and our conformance program.
TEST(ForceFastPrograms, EndInTheSameMachineAsThePlainPath) {
    const struct {
        const char* program;
        std::uint64_t frames;
    } cases[] = {{"bench.gba", 10}, {"irq.gba", 40}, {"dma.gba", 40}, {"cpu_conformance.gba", 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const RunResult plain = run_program(c.program, c.frames, false);
        const RunResult fast = run_program(c.program, c.frames, true);
        ASSERT_NE(plain.stop, RunStop::LoadFailed) << plain.error;
        EXPECT_EQ(fast.stop, plain.stop);
        EXPECT_EQ(fast.clk, plain.clk) << "cycle clock";
        EXPECT_EQ(fast.core_steps, plain.core_steps) << "steps";
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(hex(fast.cpu.R[i]), hex(plain.cpu.R[i])) << "R" << i;
        EXPECT_EQ(std::memcmp(&fast.cpu, &plain.cpu, sizeof plain.cpu), 0) << "register file";
        EXPECT_TRUE(fast.hashes == plain.hashes) << "memory or IO hashes differ";
        EXPECT_EQ(hex(fast.picture), hex(plain.picture)) << "last published frame";
    }
}

} // namespace
} // namespace halvane::test
