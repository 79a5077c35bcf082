// The coverage miss map and the dispatch-miss path up to the interpreter
// bridge, which is not built yet: every miss ends there, so the path is
// checked in death tests by the lines it prints on the way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "support/temp_dir.hpp"
#include "trace_probe.hpp"

namespace {

TEST(CoverageMap, OneEntryPerPcWhateverTheState) {
    coverage_reset();
    EXPECT_FALSE(coverage_has_misses());
    // Bit 0 is dropped, so the miss is filed under 0x08001000 and the next call, for the other
    // state, updates the same entry.
    EXPECT_TRUE(coverage_record_miss(0x08001001, false)) << "the first miss at 0x08001000";
    EXPECT_FALSE(coverage_record_miss(0x08001000, true)) << "the same PC in Thumb state";
    const auto m = coverage_find(0x08001000);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->thumb, 1u) << "the flag follows the latest miss";
    // Both misses at this PC were counted, although only the first returned true.
    EXPECT_EQ(m->bridged, 2u);
    EXPECT_EQ(coverage_miss_count(), 1u);
    EXPECT_TRUE(coverage_record_miss(0x08001080, true));
    EXPECT_EQ(coverage_miss_count(), 2u);
    EXPECT_TRUE(coverage_has_misses());
    coverage_reset();
    EXPECT_EQ(coverage_miss_count(), 0u);
    EXPECT_FALSE(coverage_find(0x08001000).has_value());
}

TEST(CoverageMap, TopLevelBridgeNoteIsOncePerPcAndAddsNoEntry) {
    coverage_reset();
    EXPECT_TRUE(coverage_note_top_level_bridge(0x08002001));
    EXPECT_EQ(coverage_miss_count(), 0u) << "only the miss handler inserts";
    EXPECT_FALSE(coverage_note_top_level_bridge(0x08002000)) << "printed once per PC";
    // Still reported as a first miss although the PC was noted before, so the notes and the miss
    // entries are kept apart.
    EXPECT_TRUE(coverage_record_miss(0x08002000, false));
    // Only the recorded miss is counted, not the two notes. Reading the result without a check
    // relies on the entry added on the line before.
    EXPECT_EQ(coverage_find(0x08002000)->bridged, 1u);
    coverage_reset();
    EXPECT_TRUE(coverage_note_top_level_bridge(0x08002000)) << "a reset forgets the notes";
    // The map is global, so it is left empty for the tests that follow.
    coverage_reset();
}

TEST(CoverageMap, InterpretedTotal) {
    coverage_reset();
    coverage_add_interpreted(40);
    coverage_add_interpreted(2);
    // Calls add up: 40 and 2 give 42. The total is kept beside the miss entries and is cleared by
    // the same reset.
    EXPECT_EQ(coverage_interpreted_insns(), 42u);
    EXPECT_FALSE(coverage_has_misses()) << "a forced-interpreter run records no miss";
    coverage_reset();
    EXPECT_EQ(coverage_interpreted_insns(), 0u);
}

// Most tests here end in a death test, which runs its statement in a child process. Misses
// recorded and variables set inside that statement are gone afterwards, so the next one starts
// from the parent's state.
class DispatchMiss : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        // Asked once up front, because the expected text after a trace dump depends on whether
        // this build lists events.
        dump_prints = halvane::test::trace_dump_prints_events();
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0); // the empty tables
        // The shell that started the tests may have any of these set, and each would change the
        // lines or files of a miss.
        for (const char* v : {"HALVANE_STRICT_STATIC", "HALVANE_MISS_EWRAM_DUMP",
                              "HALVANE_MISS_IWRAM_DUMP", "HALVANE_SELFHEAL_VERBOSE",
                              "HALVANE_TRACE_ON_DISPATCH_MISS", "HALVANE_TRACE_DUMP_DEPTH"})
            unsetenv(v);
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // Without a bus the bridge cannot run the missed code.
    static std::string bridge_line(const char* pc, const char*) {
        // The result is used as a regular expression, hence the escaped full stop. The three bytes
        // are the UTF-8 form of the dash in the message.
        return std::string("runtime_arm: bridge interpret for pc=") + pc +
               " with no active bus \xE2\x80\x94 cannot bridge\\.";
    }
    // With a bus the bridge runs the missed code; these tests put an
    // undefined instruction there so that it stops at once.
    static std::string bridge_undefined_line(const char* pc) {
        // The PC appears twice because the interpreter stops on the very instruction that was
        // missed.
        return std::string("runtime_arm: SELF-HEAL bridge hit interpreter Undefined at pc=") + pc +
               " while bridging dispatch miss " + pc;
    }
    static void put_arm_undefined(std::uint8_t* at) {
        // Guest memory is little-endian, so the low byte of the word comes first.
        const std::uint8_t word[4] = {0xF0, 0x00, 0xF0, 0xE7}; // 0xE7F000F0
        std::memcpy(at, word, sizeof word);
    }

    bool dump_prints = false;
};

TEST_F(DispatchMiss, StrictStaticAbortsBeforeRecording) {
    const std::string line = "runtime_arm: STRICT_STATIC dispatch miss for pc=0x08000700 \\(arm\\) "
                             "\xE2\x80\x94 interpreter and overlay fallback are disabled\\. Add "
                             "reviewed static discovery/code-copy metadata and regenerate\\.";
    // The variable is set inside the statement, so it exists only in the child and needs no unset
    // here. The odd target is reported as 0x08000700, with bit 0 removed.
    EXPECT_DEATH(
        {
            setenv("HALVANE_STRICT_STATIC", "1", 1);
            runtime_dispatch(0x08000701);
        },
        line + halvane::test::dump_of_96(dump_prints));
    // Read at each miss: values that leave it off end in the bridge instead.
    for (const char* off : {"", "0", "0x1"}) {
        EXPECT_DEATH(
            {
                setenv("HALVANE_STRICT_STATIC", off, 1);
                runtime_dispatch(0x08000701);
            },
            bridge_line("0x08000700", "arm"))
            << "HALVANE_STRICT_STATIC=\"" << off << "\"";
    }
}

TEST_F(DispatchMiss, EwramMissDumpsEwramThenReachesTheBridge) {
    halvane::test::TempDir dir;
    const std::string path = dir.file("ewram.bin");
    auto bus = std::make_unique<gba::GbaBus>();
    // The second term changes the pattern from one 512-byte block to the next, so a dump shifted
    // by a block differs: byte 0 is 0, while byte 512 is 3584 + 1, which is 1 in eight bits.
    for (std::uint32_t i = 0; i < sizeof bus->ewram; ++i)
        bus->ewram[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    // The low byte goes first, and T is set below, so the bridge reads this halfword as its first
    // instruction and stops there.
    bus->ewram[0x100] = 0x00; // Thumb 0xE800: undefined
    bus->ewram[0x101] = 0xE8;
    runtime_attach_bus(bus.get());
    g_cpu.cpsr = CPSR_T_BIT;
    setenv("HALVANE_MISS_EWRAM_DUMP", path.c_str(), 1);
    // Both variables are set so that the missing IWRAM file at the end shows a choice by region
    // and not merely an unset path.
    setenv("HALVANE_MISS_IWRAM_DUMP", dir.file("iwram.bin").c_str(), 1);
    // The capture line has to come before the bridge's line, so the dump is taken before the
    // interpreter has run anything that could change memory.
    EXPECT_DEATH(runtime_dispatch(0x02000101),
                 "runtime_arm: captured live EWRAM at RAM dispatch miss pc=0x02000100 path=\"" +
                     path + "\".*" + bridge_undefined_line("0x02000100"));
    unsetenv("HALVANE_MISS_EWRAM_DUMP");
    unsetenv("HALVANE_MISS_IWRAM_DUMP");
    // The child wrote the file and it outlives the child, while this process still has the EWRAM
    // the child started from to compare with.
    const std::vector<std::uint8_t> got = halvane::test::read_file(path);
    ASSERT_EQ(got.size(), 262144u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bus->ewram)) << "the dump differs from EWRAM";
    EXPECT_FALSE(halvane::test::file_exists(dir.file("iwram.bin")))
        << "an EWRAM miss dumps no IWRAM";
    // The bus is local to the test and is freed before TearDown runs, so it has to be detached
    // here.
    runtime_attach_bus(nullptr);
}

TEST_F(DispatchMiss, IwramMissDumpsIwram) {
    halvane::test::TempDir dir;
    const std::string path = dir.file("iwram.bin");
    auto bus = std::make_unique<gba::GbaBus>();
    // The last word of IWRAM, so the dump has to reach the end of the array to contain it.
    put_arm_undefined(bus->iwram + 0x7FFC);
    runtime_attach_bus(bus.get());
    setenv("HALVANE_MISS_IWRAM_DUMP", path.c_str(), 1);
    EXPECT_DEATH(runtime_dispatch(0x03007FFC),
                 "captured live IWRAM at RAM dispatch miss pc=0x03007FFC.*" +
                     bridge_undefined_line("0x03007FFC"));
    unsetenv("HALVANE_MISS_IWRAM_DUMP");
    const std::vector<std::uint8_t> got = halvane::test::read_file(path);
    ASSERT_EQ(got.size(), 32768u);
    // The top byte of 0xE7F000F0 lands on offset 0x7FFF, the last byte of the 32 KiB.
    EXPECT_EQ(got[0x7FFF], 0xE7);
    runtime_attach_bus(nullptr);
}

TEST_F(DispatchMiss, UnwritableDumpIsSkippedSilently) {
    auto bus = std::make_unique<gba::GbaBus>();
    put_arm_undefined(bus->ewram + 0x100);
    runtime_attach_bus(bus.get());
    // The directory does not exist, so the file cannot be opened. The miss has to go on to the
    // bridge regardless.
    setenv("HALVANE_MISS_EWRAM_DUMP", "/nonexistent-dir/ewram.bin", 1);
    // The ^ ties the pattern to the start of the output, so a complaint about the dump printed
    // ahead of the notice would fail the test.
    EXPECT_DEATH(runtime_dispatch(0x02000100), "^self_heal: missing static coverage detected.*" +
                                                   bridge_undefined_line("0x02000100"));
    unsetenv("HALVANE_MISS_EWRAM_DUMP");
    runtime_attach_bus(nullptr);
}

TEST_F(DispatchMiss, FirstMissLines) {
    struct Case {
        const char* what;
        const char* verbose;
        std::uint32_t target;
        const char* expect;
    };
    // Each pattern starts with ^, so the line has to be the first output of the miss. A BIOS PC
    // gets different advice at the end, because its code comes from a separate table.
    const Case cases[] = {
        {"quiet: the one-time notice", nullptr, 0x08000700,
         "^self_heal: missing static coverage detected; healing in the background and recording a "
         "TOML proposal\\. Set HALVANE_SELFHEAL_VERBOSE=1 for per-PC diagnostics\\.\n"},
        {"verbose, game PC", "1", 0x08000700,
         "^runtime_arm: SELF-HEAL dispatch miss for pc=0x08000700 \\(arm\\) - no generated "
         "function; bridging through the interpreter and recording for a TOML proposal "
         "\\(Stage-1 self-healing; NOT fully static\\)\\. Merge the proposal into game\\.toml and "
         "regenerate\\.\n"},
        {"verbose, BIOS PC", "yes", 0x00000200,
         "^runtime_arm: SELF-HEAL dispatch miss for pc=0x00000200 \\(arm\\).*Re-run `halvanec "
         "--bios bios/gba_bios\\.bin --config bios/gba_bios\\.toml` after merging the "
         "proposal\\.\n"},
        {"\"0\" is quiet", "0", 0x08000700, "^self_heal: missing static coverage"},
    };
    // Every case dies in its own child, so each one is the first miss of its process and the
    // one-time notice is printed again. A null verbose value leaves the variable unset, as SetUp
    // made it.
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                if (c.verbose != nullptr)
                    setenv("HALVANE_SELFHEAL_VERBOSE", c.verbose, 1);
                runtime_dispatch(c.target);
            },
            std::string(c.expect) + ".*with no active bus")
            << c.what;
    }
}

TEST_F(DispatchMiss, TraceOnDispatchMissSelectsThePc) {
    struct Case {
        const char* value;
        bool dumps;
    };
    // "1" selects every PC, and other values are read as one PC in hex or decimal: 134219520 is
    // 0x08000700. "10" is therefore just another PC, and the empty string selects none.
    const Case cases[] = {
        {"1", true},           {"0x08000700", true}, {"134219520", true},
        {"0x08000702", false}, {"10", false},        {"", false},
    };
    const std::string line = "runtime_trace: dispatch-miss trace for pc=0x08000700\n";
    for (const Case& c : cases) {
        // The event header follows only in a build that lists events. SetUp removed the depth
        // variable, so the 100 is the depth used without it.
        const std::string want =
            c.dumps ? line + (dump_prints ? "runtime_trace: last 100 event" : "") : "";
        const std::string tail = c.dumps ? want + ".*" : "";
        // After the notice the pattern allows only the rest of that line, then the trace if one is
        // wanted, then the bridge. A trace for a PC that was not selected would break the match.
        EXPECT_DEATH(
            {
                setenv("HALVANE_TRACE_ON_DISPATCH_MISS", c.value, 1);
                runtime_dispatch(0x08000700);
            },
            "^self_heal: missing static coverage[^\n]*\n" + tail + "runtime_arm: bridge interpret")
            << "HALVANE_TRACE_ON_DISPATCH_MISS=\"" << c.value << "\"";
    }
}

TEST_F(DispatchMiss, SelfHealIsInactive) {
    // Both calls refuse without starting any work: 0 means that no healed function ran, and false
    // that no request was taken.
    EXPECT_EQ(self_heal_dispatch(0x08000700, 1), 0) << "self-heal is inactive";
    EXPECT_FALSE(self_heal_request(0x08000700, true));
}

} // namespace

namespace {

// The trace comes at every miss of the PC, not only its first: a PC that
// misses again (RAM code rewritten, say) is traced again.
TEST_F(DispatchMiss, TraceOnDispatchMissTracesEveryMiss) {
    auto bus = std::make_unique<gba::GbaBus>();
    // BX LR returns to R14 at once, so the bridge finishes normally and the same process can miss
    // a second time.
    const std::uint8_t bx_lr[4] = {0x1E, 0xFF, 0x2F, 0xE1}; // 0xE12FFF1E
    std::memcpy(bus->iwram, bx_lr, sizeof bx_lr);
    runtime_attach_bus(bus.get());
    // Set in this process and not in a child, since nothing dies in this test. It therefore has to
    // be unset again below.
    setenv("HALVANE_TRACE_ON_DISPATCH_MISS", "0x03000000", 1);
    ::testing::internal::CaptureStderr();
    // The first pass is the first miss of this PC and the second a repeat. The state and the
    // return address are set anew each time, so both passes start alike.
    for (int i = 0; i < 2; ++i) {
        g_cpu.cpsr = 0x1F;
        g_cpu.R[14] = 0x03000100;
        runtime_dispatch(0x03000000);
        // The bridge stops once the code has returned to the address in R14, without going on to
        // run what is there.
        EXPECT_EQ(g_cpu.R[15], 0x03000100u) << "the bridge ran the missed code";
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("HALVANE_TRACE_ON_DISPATCH_MISS");
    runtime_attach_bus(nullptr);
    const std::string line = "runtime_trace: dispatch-miss trace for pc=0x03000000";
    std::size_t seen = 0;
    // Searching on from one past each match finds the next occurrence and not the same one again.
    for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1))
        ++seen;
    EXPECT_EQ(seen, 2u) << err;
}

} // namespace
