// The report of unhandled IO accesses. HALVANE_VERBOSE_IO_WARNINGS is read
// once, so each setting runs in a process of its own (see io.cmake).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gba/cpu_context.hpp"
#include "gba/io/io.hpp"

namespace gba {
namespace {

// These tests send reads and writes past the end of the IO register block and compare stderr with
// the exact lines expected. The environment picks the tests that run: the verbose ones skip unless
// the variable is exactly "1", and the silent one skips when it is. The record of what was
// reported lives outside the GbaIo object, so the fixture resets it before each test, while
// unhandled_count belongs to the object and starts again with it.
bool verbose_process() {
    const char* v = std::getenv("HALVANE_VERBOSE_IO_WARNINGS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

class IoWarnings : public ::testing::Test {
protected:
    void SetUp() override { reset_unhandled_io_warnings_for_tests(); }
    // The context keeps the addresses it was given, and a test's pc and clock are locals that are
    // gone by now, so they are dropped here.
    void TearDown() override { set_cpu_context(nullptr, nullptr); }
    GbaIo io;
};

TEST_F(IoWarnings, VerboseReportsEachKindOnce) {
    if (!verbose_process())
        GTEST_SKIP() << "runs with HALVANE_VERBOSE_IO_WARNINGS=1";
    const std::uint32_t pc = 0x08000124;
    const std::uint64_t clock = 123456789012ull;
    set_cpu_context(&pc, &clock);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(io.read16(0x3FF), 0);
    // Same direction, width and address as the line before: counted again but not printed again.
    io.read16(0x3FF);
    io.write32(0x3FE, 0xDEADBEEF);
    // The write and the read at 0x400 are two kinds, since the direction is part of what tells
    // kinds apart.
    io.write8(0x400, 0x5A);
    io.read8(0x400);
    io.write16(0xFFFFFE, 0x1234, true);
    // The value is not part of the kind, so 0x9999 does not reach the output.
    io.write16(0xFFFFFE, 0x9999, true);
    const std::string got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "[gba:io] unhandled R2 @ 0x040003ff = 0x0 pc=0x08000124 cycles=123456789012\n"
                   "[gba:io] unhandled W4 @ 0x040003fe = 0xdeadbeef pc=0x08000124 "
                   "cycles=123456789012\n"
                   "[gba:io] unhandled W1 @ 0x04000400 = 0x5a pc=0x08000124 cycles=123456789012\n"
                   "[gba:io] unhandled R1 @ 0x04000400 = 0x0 pc=0x08000124 cycles=123456789012\n"
                   "[gba:io] unhandled W2 @ 0x04fffffe = 0x1234 pc=0x08000124 "
                   "cycles=123456789012\n");
    EXPECT_EQ(io.unhandled_count, 7u) << "every access counted, reported or not";
}

TEST_F(IoWarnings, VerboseSuppressesFromThe65thKind) {
    if (!verbose_process())
        GTEST_SKIP() << "runs with HALVANE_VERBOSE_IO_WARNINGS=1";
    const std::string suppressed = "[gba:io] further unhandled-I/O warnings suppressed; the "
                                   "aggregate io_unhandled counter remains available\n";
    auto lines_of = [](const std::string& text) {
        std::size_t n = 0;
        for (char c : text)
            n += c == '\n';
        return n;
    };
    ::testing::internal::CaptureStderr();
    for (std::uint32_t k = 0; k < 64; ++k)
        io.read8(0x400 + k);
    std::string got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(got), 64u) << "64 distinct kinds, one line each:\n" << got;
    EXPECT_EQ(got.find("suppressed"), std::string::npos) << got;

    ::testing::internal::CaptureStderr();
    // Reads of 0x400 to 0x43F have used up the 64 kinds, so 0x440 prints the notice in place of a
    // line of its own.
    io.read8(0x400 + 64);
    got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, suppressed) << "the 65th kind";

    ::testing::internal::CaptureStderr();
    io.read8(0x400 + 65);
    io.write8(0x400 + 66, 1);
    io.read8(0x400); // a repeat of the first
    io.read8(0x440); // a repeat of the 65th, which was never added
    got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "") << "further new kinds and repeats print nothing";
    // 64 first reads, the 65th, and the four accesses after it: 64 + 1 + 4 = 69.
    EXPECT_EQ(io.unhandled_count, 69u);
}

TEST_F(IoWarnings, SilentUnlessSwitchedOn) {
    if (verbose_process())
        GTEST_SKIP() << "runs without HALVANE_VERBOSE_IO_WARNINGS=1";
    ::testing::internal::CaptureStderr();
    io.read16(0x3FF);
    io.write8(0x400, 1);
    const std::string got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "");
    EXPECT_EQ(io.unhandled_count, 2u) << "counted all the same";
}

} // namespace
} // namespace gba
