// The game's hooks in a real run: the test program's own shell, headless.
// The program calls the decompressor with a corrupt and a plausible length,
// then runs its IWRAM copy routine with a small and a corrupt count, and
// leaves what it saw in SRAM, which the shell writes to the save file at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/zethport_runner.hpp"
#include "gamehooks_symbols.h"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

std::string hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A line that starts with `head` and ends with `tail` (R3 is the program's own).
bool has_line_between(const std::string& text, const std::string& head, const std::string& tail) {
    for (const std::string& line : text_lines(text))
        if (line.size() >= head.size() + tail.size() && line.starts_with(head) &&
            line.ends_with(tail))
            return true;
    return false;
}

TEST(GameHooksShell, GuardSkipsOnlyTheCorruptLengthAndTheCopyRunsThroughItsTwin) {
    TempDir dir;
    const std::string rom = GAMEHOOKS_ROM;
    const ZethportRun run =
        run_shell(GAMEHOOKS_SHELL, dir,
                  {"--rom", rom, "--rom-sha1", sha1_of(read_file(rom)), "--bios", bios_image_path(),
                   "--save-path", dir.file("hooks.sav"), "--no-window", "--frames", "20"},
                  {"HALVANE_STRICT_STATIC=1", "ZETH_DISPATCH_LOG=1"});
    ASSERT_EQ(run.exit_code, 0) << describe(run);
    EXPECT_EQ(run.err.find("dispatch miss"), std::string::npos) << describe(run);

    EXPECT_TRUE(has_line(run.err, "[zeth] lzss-guard: implausible length=0x00200000 src=0x" +
                                      hex8(GAMEHOOKS_corrupt_header) +
                                      " dst=0x02000010; skipping decompress"))
        << describe(run);
    EXPECT_EQ(count_of(run.err, "lzss-guard"), 1) << "the length 0x100 is left alone";

    // Both calls of the copy routine were the hook's: traced, and the corrupt
    // count clamped, which only the hook does.
    EXPECT_EQ(count_of(run.err, "[dl] case1-copy     pc=03007D64 "), 2) << describe(run);
    EXPECT_TRUE(
        has_line_between(run.err, "[zeth] copy-guard: clamped count=0x00010001 r3=0x",
                         " r0=0x02010000 r1=0x" + hex8(GAMEHOOKS_copy_data) + " pc=0x03007D64"))
        << describe(run);

    const std::vector<std::uint8_t> save = read_file(dir.file("hooks.sav"));
    ASSERT_GE(save.size(), 6u) << describe(run);
    EXPECT_EQ(save[0], 'G') << "the program did not finish";
    EXPECT_EQ(save[1], 0x00) << "the decompressor ran on the corrupt length";
    EXPECT_EQ(save[2], 0x5A) << "the decompressor did not run on the plausible length";
    EXPECT_EQ(save[3], 0x11) << "the copy through the twin";
    EXPECT_EQ(save[4], 0x88) << "the copy through the twin";
    EXPECT_EQ(save[5], 0x00) << "the corrupt count was not clamped";
}

} // namespace
} // namespace halvane::test
