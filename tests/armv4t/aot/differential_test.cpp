// A GBA program and our BIOS, translated ahead of time, run from the BIOS's
// reset vector against the same program on the forced interpreter: both must
// stop at the same instruction with equal registers and banks, results block,
// memories and cycle clock. With HALVANE_INSN_TRACE set both instruction
// rings are kept and compared record by record; the first differing record is
// printed disassembled.
//
// The interpreter's run stops at the first arrival at the program's final
// branch to itself; the translated run then breaks at that PC, so both stop
// before the same instruction rather than wherever a dispatch happens to
// return.
//
// HALVANE_AOT_PROGRAM names the image; HALVANE_AOT_RESULTS_BLOCK set means
// the program leaves a finished results block, HALVANE_DIFF_CASE_COUNTS that
// its second value counts failed cases; HALVANE_DIFF_NO_MISSES set means the
// translation must cover every PC the run reaches (misses are printed either
// way). HALVANE_DIFF_VCOUNT_SPIN adds the check that a translated run with
// idle elision skips VCOUNT spins and leaves what a run without it leaves.
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/arm_decoder.hpp"
#include "armv4t/disassembler.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/idle/idle.hpp"
#include "runtime/trace/trace.hpp"
#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::GuestRunner;
using halvane::test::RunConfig;
using halvane::test::RunMode;
using halvane::test::RunResult;
using halvane::test::RunStop;

bool insn_trace_on() {
    const char* v = std::getenv("HALVANE_INSN_TRACE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records of a "GFP1" file, oldest first.
std::vector<InsnTraceRecord> read_ring(const std::string& path) {
    const std::vector<std::uint8_t> b = file_bytes(path);
    std::vector<InsnTraceRecord> out;
    if (b.size() < 16 || std::memcmp(b.data(), "GFP1", 4) != 0)
        return out;
    std::uint64_t n = 0;
    std::memcpy(&n, b.data() + 8, sizeof n);
    if (b.size() < 16 + n * sizeof(InsnTraceRecord))
        return out;
    out.resize(n);
    std::memcpy(out.data(), b.data() + 16, n * sizeof(InsnTraceRecord));
    return out;
}

RunConfig config(RunMode mode, std::uint32_t break_pc) {
    RunConfig c;
    c.mode = mode;
    c.start = halvane::test::RunStart::BiosReset;
    c.rom_path = HALVANE_AOT_PROGRAM;
    c.stop_at_done = false;
    c.stop_at_self_branch = true;
    const bool trace = insn_trace_on();
    c.before_run = [break_pc, trace](gba::GbaBus&) {
        runtime_set_break_pc(break_pc);
        runtime_set_insn_trace(trace ? 1u : 0u);
    };
    return c;
}

// Reads the instruction at `pc` for disassembly: BIOS and ROM from their
// files, RAM from the memory the run left.
class CodeReader {
public:
    CodeReader(std::vector<std::uint8_t> bios, std::vector<std::uint8_t> rom)
        : bios_(std::move(bios)), rom_(std::move(rom)) {}

    void keep_ram(const gba::GbaBus& bus) {
        ewram_.assign(bus.ewram, bus.ewram + sizeof bus.ewram);
        iwram_.assign(bus.iwram, bus.iwram + sizeof bus.iwram);
    }

    std::string disassemble(std::uint32_t pc, bool thumb) const {
        std::uint32_t word = 0;
        if (!fetch(pc & ~(thumb ? 1u : 3u), thumb ? 2 : 4, word))
            return "(no code readable at this address)";
        return armv4t::disassemble(thumb ? armv4t::decode_thumb(word, pc)
                                         : armv4t::decode_arm(word, pc));
    }

private:
    bool fetch(std::uint32_t a, std::size_t size, std::uint32_t& word) const {
        const std::vector<std::uint8_t>* mem = nullptr;
        std::size_t off = 0;
        if (a < 0x4000) {
            mem = &bios_;
            off = a;
        } else if (a >> 24 == 0x02) {
            mem = &ewram_;
            off = a & 0x3FFFF;
        } else if (a >> 24 == 0x03) {
            mem = &iwram_;
            off = a & 0x7FFF;
        } else if (a >> 24 >= 0x08 && a >> 24 <= 0x0D) {
            mem = &rom_;
            off = a & 0x1FFFFFF;
        }
        if (mem == nullptr || off + size > mem->size())
            return false;
        word = 0;
        std::memcpy(&word, mem->data() + off, size);
        return true;
    }

    std::vector<std::uint8_t> bios_, rom_, ewram_, iwram_;
};

std::string record_text(const InsnTraceRecord& r, const CodeReader& code) {
    char head[96];
    std::snprintf(head, sizeof head, "clk=%" PRIu64 " pc=0x%08X cpsr=0x%08X  ", r.cycles, r.pc,
                  r.cpsr);
    std::string s = head + code.disassemble(r.pc, (r.cpsr & CPSR_T_BIT) != 0) + "\n   ";
    for (int i = 0; i < 16; ++i) {
        char reg[24];
        std::snprintf(reg, sizeof reg, " r%d=%08X", i, r.r[i]);
        s += reg;
    }
    return s;
}

// Empty when equal; else the first differing record of each ring with the
// record before it.
std::string first_ring_difference(const std::vector<InsnTraceRecord>& t,
                                  const std::vector<InsnTraceRecord>& f, const CodeReader& code) {
    const std::size_t n = std::min(t.size(), f.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (std::memcmp(&t[i], &f[i], sizeof t[i]) == 0)
            continue;
        std::string s = "first differing record #" + std::to_string(i) + "\n";
        if (i > 0)
            s += "  before (both): " + record_text(f[i - 1], code) + "\n";
        s += "  translated:    " + record_text(t[i], code) + "\n";
        s += "  interpreter:   " + record_text(f[i], code) + "\n";
        return s;
    }
    if (t.size() != f.size()) {
        std::string s = "rings equal for " + std::to_string(n) + " records, then translated has " +
                        std::to_string(t.size()) + " and the interpreter " +
                        std::to_string(f.size()) + "\n";
        const std::vector<InsnTraceRecord>& longer = t.size() > f.size() ? t : f;
        s += "  next record of the longer ring: " + record_text(longer[n], code) + "\n";
        return s;
    }
    return {};
}

void expect_cpu_equal(const GbaCpuState& t, const GbaCpuState& f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.R[i], f.R[i]) << "R" << i << " (translated vs interpreter)";
    EXPECT_EQ(t.cpsr, f.cpsr) << "CPSR";
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(t.r13_bank[b], f.r13_bank[b]) << "R13 of bank " << b;
        EXPECT_EQ(t.r14_bank[b], f.r14_bank[b]) << "R14 of bank " << b;
        EXPECT_EQ(t.spsr_bank[b], f.spsr_bank[b]) << "SPSR of bank " << b;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.usr_r8_r12[i], f.usr_r8_r12[i]) << "User R" << 8 + i;
        EXPECT_EQ(t.fiq_r8_r12[i], f.fiq_r8_r12[i]) << "FIQ R" << 8 + i;
    }
}

TEST(Differential, TranslatedRunEqualsTheInterpreterInStateMemoryAndClock) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    halvane::test::TempDir dir;
    const std::string f_ring = dir.path() + "/interpreter.gfp";
    const std::string t_ring = dir.path() + "/translated.gfp";
    CodeReader code(file_bytes(halvane::test::bios_image_path()), file_bytes(HALVANE_AOT_PROGRAM));

    RunResult f;
    {
        GuestRunner runner(config(RunMode::ForcedInterpreter, 0));
        f = runner.run();
        if (insn_trace_on())
            runtime_insn_fp_save(f_ring.c_str());
    }
    ASSERT_EQ(f.stop, RunStop::SelfBranch) << "interpreter: " << f.describe();

    RunResult t;
    {
        GuestRunner runner(config(RunMode::Translated, f.cpu.R[15]));
        t = runner.run();
        if (insn_trace_on())
            runtime_insn_fp_save(t_ring.c_str());
        if (t.stop != RunStop::LoadFailed)
            code.keep_ram(runner.bus());
    }
    std::printf("%s interpreter: %s\n%s translated:  %s\n", HALVANE_AOT_PROGRAM,
                f.describe().c_str(), HALVANE_AOT_PROGRAM, t.describe().c_str());
    ASSERT_EQ(t.stop, RunStop::SelfBranch) << "translated: " << t.describe();
#ifdef HALVANE_DIFF_NO_MISSES
    EXPECT_EQ(t.misses, 0u) << "the translation missed PCs: " << t.describe();
#else
    std::printf("%s: %u PCs missed by the translation (run on the interpreter)\n",
                HALVANE_AOT_PROGRAM, static_cast<unsigned>(t.misses));
#endif

    if (insn_trace_on()) {
        const std::vector<InsnTraceRecord> tr = read_ring(t_ring);
        const std::vector<InsnTraceRecord> fr = read_ring(f_ring);
        ASSERT_FALSE(fr.empty()) << "the interpreter's ring is empty";
        const std::string diff = first_ring_difference(tr, fr, code);
        EXPECT_TRUE(diff.empty()) << diff;
        std::printf("%zu instruction records compared\n", fr.size());
    }

    expect_cpu_equal(t.cpu, f.cpu);
    EXPECT_EQ(t.clk, f.clk) << "g_runtime_clk (translated vs interpreter)";
    EXPECT_EQ(t.frames, f.frames) << "VBlank starts";
    EXPECT_EQ(t.hashes.ewram, f.hashes.ewram) << "EWRAM hash";
    EXPECT_EQ(t.hashes.iwram, f.hashes.iwram) << "IWRAM hash";
    EXPECT_EQ(t.hashes.vram, f.hashes.vram) << "VRAM hash";
    EXPECT_EQ(t.hashes.palette, f.hashes.palette) << "palette hash";
    EXPECT_EQ(t.hashes.oam, f.hashes.oam) << "OAM hash";
    EXPECT_EQ(std::memcmp(&t.results, &f.results, sizeof t.results), 0)
        << "results blocks differ: count " << t.results.count << " vs " << f.results.count
        << ", done 0x" << std::hex << t.results.done << " vs 0x" << f.results.done;
#ifdef HALVANE_AOT_RESULTS_BLOCK
    EXPECT_EQ(f.results.done, RESULTS_DONE) << "the program did not finish: " << f.describe();
#ifdef HALVANE_DIFF_CASE_COUNTS
    EXPECT_EQ(f.results.value[1], 0u) << "cases failed on the interpreter";
#endif
#else
    EXPECT_EQ(f.cpu.R[12], 0u) << "first failed test: " << f.describe();
#endif
}

#ifdef HALVANE_DIFF_VCOUNT_SPIN

// What a translated run leaves, as plain bytes the child process hands back.
struct SpinRun {
    RunStop stop;
    GbaCpuState cpu;
    std::uint64_t clk, frames, spin_elisions;
    halvane::test::MemoryHashes hashes;
    test_results results;
};

constexpr const char* kChildOut = "HALVANE_DIFF_SPIN_CHILD_OUT";
constexpr const char* kChildBreak = "HALVANE_DIFF_SPIN_CHILD_BREAK_PC";

// Breaks at `stop_pc`, the final branch to itself, so that both runs stop
// before the same instruction.
SpinRun translated_spin_run(std::uint32_t stop_pc) {
    GuestRunner runner(config(RunMode::Translated, stop_pc));
    const RunResult r = runner.run();
    SpinRun s{};
    s.stop = r.stop;
    s.cpu = r.cpu;
    s.clk = r.clk;
    s.frames = r.frames;
    s.spin_elisions = g_runtime_vcount_spin_elisions;
    s.hashes = r.hashes;
    s.results = r.results;
    return s;
}

// This program again with idle elision off (it is read before main), its run
// written to `out`; false when the child failed.
bool unelided_run_in_child(const std::string& out, std::uint32_t stop_pc, std::string* why) {
    const pid_t pid = fork();
    if (pid < 0) {
        *why = "fork failed";
        return false;
    }
    if (pid == 0) {
        setenv("HALVANE_IDLE_ELISION", "0", 1);
        setenv(kChildOut, out.c_str(), 1);
        setenv(kChildBreak, std::to_string(stop_pc).c_str(), 1);
        execl("/proc/self/exe", "differential-child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "the child run failed, status " + std::to_string(status);
        return false;
    }
    return true;
}

TEST(VcountSpin, ElidedTranslatedRunLeavesWhatTheUnelidedOneLeaves) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    if (!runtime_idle_elision_on())
        GTEST_SKIP() << "idle elision is off in this process";
    const RunResult f = halvane::test::run_guest(config(RunMode::ForcedInterpreter, 0));
    ASSERT_EQ(f.stop, RunStop::SelfBranch) << "interpreter: " << f.describe();
    const std::uint32_t stop_pc = f.cpu.R[15];
    halvane::test::TempDir dir;
    const std::string out = dir.path() + "/unelided.bin";
    std::string why;
    ASSERT_TRUE(unelided_run_in_child(out, stop_pc, &why)) << why;
    const std::vector<std::uint8_t> bytes = halvane::test::read_file(out);
    ASSERT_EQ(bytes.size(), sizeof(SpinRun)) << "size of the child's record";
    SpinRun plain{};
    std::memcpy(&plain, bytes.data(), sizeof plain);

    const SpinRun elided = translated_spin_run(stop_pc);
    std::printf("elided: clk=%" PRIu64 " frames=%" PRIu64 " spin elisions=%" PRIu64
                "; unelided: clk=%" PRIu64 " frames=%" PRIu64 " spin elisions=%" PRIu64 "\n",
                elided.clk, elided.frames, elided.spin_elisions, plain.clk, plain.frames,
                plain.spin_elisions);
    ASSERT_EQ(elided.stop, RunStop::SelfBranch);
    ASSERT_EQ(plain.stop, RunStop::SelfBranch);
    EXPECT_GT(elided.spin_elisions, 0u) << "no VCOUNT spin was elided";
    EXPECT_EQ(plain.spin_elisions, 0u) << "spins elided with elision off";
    EXPECT_EQ(elided.results.done, RESULTS_DONE);
    EXPECT_EQ(std::memcmp(&elided.results, &plain.results, sizeof plain.results), 0)
        << "results: sum " << elided.results.value[0] << " vs " << plain.results.value[0];
    EXPECT_EQ(elided.frames, plain.frames) << "VBlank starts";
    EXPECT_EQ(elided.clk, plain.clk) << "g_runtime_clk";
    EXPECT_TRUE(elided.hashes == plain.hashes) << "memory hashes differ";
    expect_cpu_equal(elided.cpu, plain.cpu);
}

#endif

} // namespace

int main(int argc, char** argv) {
#ifdef HALVANE_DIFF_VCOUNT_SPIN
    if (const char* out = std::getenv(kChildOut)) {
        const char* stop = std::getenv(kChildBreak);
        const SpinRun s =
            translated_spin_run(stop != nullptr ? static_cast<std::uint32_t>(std::stoul(stop)) : 0);
        std::vector<std::uint8_t> bytes(sizeof s);
        std::memcpy(bytes.data(), &s, sizeof s);
        halvane::test::write_file(out, bytes);
        return 0;
    }
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
