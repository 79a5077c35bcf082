// The instruction ring and IRQ log, and the files written from them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/durable_file.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/trace/trace.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::file_exists;
using halvane::test::read_file;
using halvane::test::TempDir;
using halvane::test::temporaries_of;

// The ring, the IRQ log and the globals they record from are process-wide, so a test must not
// inherit records from the one before.
class HistoryFiles : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

// Record i: clock 1000 + i, R15 0x08000000 + 2i, Rn = i * 16 + n.
void run_instructions(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t r = 0; r < 15; ++r)
            g_cpu.R[r] = i * 16 + r;
        g_cpu.R[15] = 0x08000000 + 2 * i;
        g_cpu.cpsr = 0x3F + i;
        g_runtime_clk = 1000 + i;
        // Records the globals as they are at this moment, so the registers and the clock must be
        // set first.
        runtime_insn_fp();
    }
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened before the shift: as a plain int, a value of 0x80 or more shifted by
    // 24 would not fit. The bytes 02 00 00 08 give 0x08000002.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint64_t le64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le32(b, at) | (std::uint64_t{le32(b, at + 4)} << 32);
}

std::string text_of(const std::string& path) {
    const std::vector<std::uint8_t> b = read_file(path);
    return {b.begin(), b.end()};
}

// A final newline adds no empty last line, so "a\nb\n" and "a\nb" both give two lines. A test that
// cares about the last newline has to look at the text itself.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        // On a last line without a newline the length is huge, and substr cuts it to what is left.
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}

// Pins the binary layout: a 16-byte header, then 80-byte records, so three records make 256 bytes.
// In a record the clock is at 0, the PC at 8, the CPSR at 12 and R0 to R15 from 16, which puts R15
// at 16 + 4 * 15 = 76, repeating the PC.
TEST_F(HistoryFiles, Gfp1FileHoldsTheRingOldestFirst) {
    run_instructions(3);
    ASSERT_EQ(runtime_insn_fp_count(), 3u);
    TempDir dir;
    const std::string path = dir.file("ring.gfp");
    ASSERT_EQ(runtime_insn_fp_save(path.c_str()), 3u);
    const std::vector<std::uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 16u + 3 * 80) << "file size";
    EXPECT_EQ(std::memcmp(b.data(), "GFP1", 4), 0) << "magic";
    EXPECT_EQ(le32(b, 4), 80u) << "record size";
    EXPECT_EQ(le64(b, 8), 3u) << "record count";
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::size_t at = 16 + i * 80;
        EXPECT_EQ(le64(b, at), 1000u + i) << "record " << i << " cycles";
        EXPECT_EQ(le32(b, at + 8), 0x08000000u + 2 * i) << "record " << i << " pc";
        EXPECT_EQ(le32(b, at + 12), 0x3Fu + i) << "record " << i << " cpsr";
        for (std::uint32_t r = 0; r < 15; ++r)
            EXPECT_EQ(le32(b, at + 16 + 4 * r), i * 16 + r) << "record " << i << " r" << r;
        EXPECT_EQ(le32(b, at + 76), 0x08000000u + 2 * i) << "record " << i << " r15";
    }
    EXPECT_TRUE(temporaries_of(path).empty());
}

// Of records 0 to 8 the newest five are 4 to 8, still written oldest first. The idx column counts
// from 0 within the file, so its first line is record 4: clock 1004, PC 0x08000008, CPSR 0x3F + 4
// = 0x43, R0 = 4 * 16 = 0x40.
TEST_F(HistoryFiles, InstructionCsvHoldsTheNewestN) {
    run_instructions(9);
    TempDir dir;
    const std::string path = dir.file("ring.csv");
    ASSERT_EQ(runtime_insn_fp_save_csv(path.c_str(), 5), 5u);
    const std::vector<std::string> lines = lines_of(text_of(path));
    ASSERT_EQ(lines.size(), 6u) << "header and five records";
    EXPECT_EQ(lines[0], "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15");
    EXPECT_EQ(lines[1], "0,1004,0x08000008,0x00000043,0x00000040,0x00000041,0x00000042,"
                        "0x00000043,0x00000044,0x00000045,0x00000046,0x00000047,0x00000048,"
                        "0x00000049,0x0000004A,0x0000004B,0x0000004C,0x0000004D,0x0000004E,"
                        "0x08000008");
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i + 1].rfind(std::to_string(i) + "," + std::to_string(1004 + i) + ",", 0),
                  0u)
            << "line " << i + 1 << ": " << lines[i + 1];
    // Checked on the raw text because lines_of gives the same lines with or without the last
    // newline.
    EXPECT_EQ(text_of(path).back(), '\n');

    EXPECT_EQ(runtime_insn_fp_save_csv(path.c_str(), 0), 9u) << "n = 0 writes all";
    EXPECT_EQ(runtime_insn_fp_save_csv(path.c_str(), 50), 9u) << "n above the count writes all";
}

// Even records sit at 0x08000200 with clocks 0, 20 and 40, odd ones at 0x08000300 with 10, 30 and
// 50. With room for two, the second query gives 10 and 30, the oldest matches, and returns the
// number stored, not the number found.
TEST_F(HistoryFiles, CyclesAtPcScanOldestFirst) {
    for (std::uint32_t i = 0; i < 6; ++i) {
        g_cpu.R[15] = i % 2 == 0 ? 0x08000200 : 0x08000300;
        g_runtime_clk = 10 * i;
        runtime_insn_fp();
    }
    std::uint64_t out[8] = {};
    EXPECT_EQ(runtime_insn_fp_cycles_at_pc(0x08000200, 8, out), 3u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 20u);
    EXPECT_EQ(out[2], 40u);
    EXPECT_EQ(runtime_insn_fp_cycles_at_pc(0x08000300, 2, out), 2u) << "stops at max";
    EXPECT_EQ(out[1], 30u);
    EXPECT_EQ(runtime_insn_fp_cycles_at_pc(0x08000300, 0, out), 0u);
    EXPECT_EQ(runtime_insn_fp_cycles_at_pc(0x08000300, 8, nullptr), 0u);
}

// Saving an empty ring returns 0 and creates no file, not even one with just a header.
TEST_F(HistoryFiles, ResetHistoryEmptiesTheInstructionRing) {
    run_instructions(4);
    runtime_reset_history();
    EXPECT_EQ(runtime_insn_fp_count(), 0u);
    TempDir dir;
    EXPECT_EQ(runtime_insn_fp_save(dir.file("empty.gfp").c_str()), 0u);
    EXPECT_FALSE(file_exists(dir.file("empty.gfp")));
}

// One record is checked field by field first. Then a full capacity of further records pushes it
// out, and the count must stay at the capacity.
TEST_F(HistoryFiles, IrqLogRecordsCopiesAndWrapsAtCapacity) {
    g_runtime_clk = 500;
    g_runtime_irq_from_halt = 1;
    EXPECT_EQ(runtime_irq_log_record(0x0001, 0x08000124, 0x0000001F), 1u);
    IrqLogRecord r = {};
    ASSERT_EQ(runtime_irq_log_copy(&r, 1), 1u);
    EXPECT_EQ(r.cycles, 500u);
    EXPECT_EQ(r.src, 1u);
    EXPECT_EQ(r.ret, 0x08000124u);
    EXPECT_EQ(r.cpsr, 0x1Fu);
    EXPECT_EQ(r.from_halt, 1u);

    g_runtime_irq_from_halt = 0;
    // The return address carries the loop index, so a copied record tells its place in the
    // sequence: the newest three hold kIrqLogSize - 2, - 1 and - 0.
    for (std::uint32_t i = 1; i <= kIrqLogSize; ++i) {
        g_runtime_clk = 1000 + i;
        runtime_irq_log_record(i & 0x3FFF, i, 0);
    }
    EXPECT_EQ(runtime_irq_log_count(), kIrqLogSize);
    IrqLogRecord last[3] = {};
    ASSERT_EQ(runtime_irq_log_copy(last, 3), 3u);
    EXPECT_EQ(last[0].ret, kIrqLogSize - 2) << "oldest of the newest three";
    EXPECT_EQ(last[2].ret, kIrqLogSize);
    EXPECT_EQ(runtime_irq_log_copy(nullptr, 3), 0u);
    EXPECT_EQ(runtime_irq_log_copy(last, 0), 0u);
}

// Both records share a clock, so their order shows in seq alone. Hex digits are lower case here,
// while the instruction CSV uses upper case.
TEST_F(HistoryFiles, IrqCsvHeaderAndLines) {
    g_runtime_clk = 280896;
    g_runtime_irq_from_halt = 1;
    runtime_irq_log_record(0x0001, 0x080001C0, 0x6000001F);
    g_runtime_irq_from_halt = 0;
    runtime_irq_log_record(0x2008, 0x03000010, 0x00000092);
    TempDir dir;
    const std::string path = dir.file("irq.csv");
    ASSERT_EQ(runtime_irq_log_save_csv(path.c_str()), 2u);
    EXPECT_EQ(text_of(path), "seq,cycles,src,ret,cpsr,from_halt\n"
                             "0,280896,0x0001,0x080001c0,0x6000001f,1\n"
                             "1,280896,0x2008,0x03000010,0x00000092,0\n");
}

TEST_F(HistoryFiles, WritersGiveZeroAndNoFileWhenTheyCannotWrite) {
    run_instructions(2);
    runtime_irq_log_record(1, 2, 3);
    TempDir dir;
    // A regular file as the directory: unwritable whoever runs the test.
    const std::string not_a_dir = dir.file("plain");
    halvane::test::write_file(not_a_dir, {1, 2, 3});
    // Two ways for the directory to be unusable: its path is a regular file, or it does not exist.
    for (const std::string& where : {not_a_dir, dir.file("no/such/dir")}) {
        const std::string gfp = where + "/ring.gfp";
        const std::string csv = where + "/ring.csv";
        const std::string irq = where + "/irq.csv";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runtime_insn_fp_save(gfp.c_str()), 0u) << gfp;
        EXPECT_EQ(runtime_insn_fp_save_csv(csv.c_str(), 0), 0u) << csv;
        EXPECT_EQ(runtime_irq_log_save_csv(irq.c_str()), 0u) << irq;
        const std::string err = ::testing::internal::GetCapturedStderr();
        for (const std::string& f : {gfp, csv, irq}) {
            EXPECT_FALSE(file_exists(f)) << f;
            EXPECT_TRUE(temporaries_of(f).empty()) << f;
        }
        // The match ends at the dot after the path, where the temporary file's own suffix begins,
        // so the test does not depend on that suffix.
        EXPECT_NE(err.find("runtime_trace: cannot create " + gfp + "."), std::string::npos) << err;
    }
}

// The ring and the log are still empty for the first calls, so those results have two possible
// causes. The last call repeats the null path with one record present, which leaves the path as
// the only reason for 0.
TEST_F(HistoryFiles, NullPathsAndEmptyRingsWriteNothing) {
    EXPECT_EQ(runtime_insn_fp_save(nullptr), 0u);
    EXPECT_EQ(runtime_insn_fp_save_csv(nullptr, 5), 0u);
    EXPECT_EQ(runtime_irq_log_save_csv(nullptr), 0u);
    EXPECT_EQ(runtime_swi_log_save_csv(nullptr), 0u);
    TempDir dir;
    EXPECT_EQ(runtime_irq_log_save_csv(dir.file("irq.csv").c_str()), 0u) << "empty IRQ log";
    EXPECT_FALSE(file_exists(dir.file("irq.csv")));
    run_instructions(1);
    EXPECT_EQ(runtime_insn_fp_save(nullptr), 0u);
}

} // namespace

namespace {

// The files can be created here, but the hook makes the write fail before the rename. Each writer
// must then return 0 and remove its temporary as well as leave no target.
TEST_F(HistoryFiles, FailureBeforeTheRenameLeavesNoFile) {
    run_instructions(2);
    runtime_irq_log_record(1, 2, 3);
    halvane::platform::set_durable_write_fault_for_tests([](const std::string&) { return false; });
    TempDir dir;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runtime_insn_fp_save(dir.file("ring.gfp").c_str()), 0u);
    EXPECT_EQ(runtime_insn_fp_save_csv(dir.file("ring.csv").c_str(), 0), 0u);
    EXPECT_EQ(runtime_irq_log_save_csv(dir.file("irq.csv").c_str()), 0u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Cleared before the checks so that the hook does not reach later tests.
    halvane::platform::set_durable_write_fault_for_tests(nullptr);
    for (const char* f : {"ring.gfp", "ring.csv", "irq.csv"}) {
        EXPECT_FALSE(file_exists(dir.file(f))) << f;
        EXPECT_TRUE(temporaries_of(dir.file(f)).empty()) << f;
    }
    EXPECT_NE(err.find("runtime_trace: injected failure"), std::string::npos) << err;
}

} // namespace
