// A damaged input trace is refused with its message, never read without bound
// or misread (a minus sign, a NUL, an endless line, too many events), and a
// recorder that cannot write says so once and stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/run/input_record.hpp"
#include "runtime/run/input_replay.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using test::TempDir;

// Copies the string by iterator range, so embedded NULs and bytes above 0x7F reach the file
// unchanged.
void write_text(const std::string& path, const std::string& text) {
    test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

struct Loaded {
    bool ok = false;
    std::string error;
    InputReplay replay;
};

// Each call writes its own trace file and returns the result by value, so no case sees events or
// an error left by another.
Loaded load_text(const std::string& text) {
    TempDir dir;
    const std::string path = dir.file("trace.txt");
    write_text(path, text);
    Loaded l;
    l.ok = load_input_trace(path, l.replay, &l.error);
    return l;
}

// The message quotes at most 120 bytes of the line, stops at a NUL and shows each unprintable byte
// as one '?'. The whole string is compared, so leading blanks must survive in the quote.
TEST(InputTraceBounds, RefusedLinesAreQuotedShortAndPrintable) {
    // 1 << 20 is 1,048,576 digits with no line feed, so a reader that waits for the end of the
    // line would take in the whole file.
    const std::string long_line(1 << 20, '7');
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // The explicit length 14 keeps the bytes after the NUL; without it the string would end at
    // "12,0x3FF", a valid record. In the last case 7 + 1,018 = 1,025 bytes is one over the limit,
    // and its quote is 7 + 113 = 120 bytes.
    const Case cases[] = {
        {"a negative frame", "-5,0x3FF\n", "invalid input trace line: -5,0x3FF"},
        {"a negative frame after blanks", "  -5,0x3FF\n", "invalid input trace line:   -5,0x3FF"},
        {"a negative value", "5,0x-3\n", "invalid input trace line: 5,0x-3"},
        {"a frame of 25 digits", "1234567890123456789012345,0x3FF\n",
         "invalid input trace line: 1234567890123456789012345,0x3FF"},
        {"a NUL inside", std::string("12,0x3FF\0junk\n", 14), "invalid input trace line: 12,0x3FF"},
        {"a semicolon", "12;0x3FF\n", "invalid input trace line: 12;0x3FF"},
        {"control bytes", "\x01\x7f\xff,0x3FF\n", "invalid input trace line: ???,0x3FF"},
        {"1 MiB without a line feed", long_line,
         "invalid input trace line: " + std::string(120, '7')},
        {"a 1,025-byte record", "1,0x3FF" + std::string(1018, ' ') + "\n",
         "invalid input trace line: 1,0x3FF" + std::string(113, ' ')},
    };
    for (const Case& c : cases) {
        const Loaded l = load_text(c.text);
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_EQ(l.error, c.message) << c.what;
        EXPECT_FALSE(l.replay.active) << c.what;
    }
}

// The counterpart of the refusals: loose spellings that must go on loading. 7 + 1,017 = 1,024
// bytes, line feed not counted, is the longest record accepted.
TEST(InputTraceBounds, WhatTheScanAlwaysTookStillLoads) {
    struct Case {
        const char* what;
        std::string text;
        std::uint64_t frame;
        std::uint16_t keys;
    };
    const Case cases[] = {
        {"CRLF line ends", "# halvane-keyinput-v1\r\n7,0x03F6\r\n", 7, 0x3F6},
        {"blanks and a plus sign", " +7,0x 3F6\n", 7, 0x3F6},
        {"trailing text", "7,0x3F6 pressed A\n", 7, 0x3F6},
        {"a record of exactly 1,024 bytes", "7,0x3F6" + std::string(1017, ' ') + "\n", 7, 0x3F6},
        {"the last line without a line feed", "7,0x3F6", 7, 0x3F6},
    };
    for (const Case& c : cases) {
        const Loaded l = load_text(c.text);
        ASSERT_TRUE(l.ok) << c.what << ": " << l.error;
        // Must be an ASSERT, because the next lines index events[0].
        ASSERT_EQ(l.replay.events.size(), 1u) << c.what;
        EXPECT_EQ(l.replay.events[0].frame, c.frame) << c.what;
        EXPECT_EQ(l.replay.events[0].keys, c.keys) << c.what;
    }
    // Only a falling frame number is refused; records that share a frame are all kept.
    const Loaded equal = load_text("5,0x3FF\n5,0x3FE\n5,0x3FD\n");
    ASSERT_TRUE(equal.ok) << equal.error;
    EXPECT_EQ(equal.replay.events.size(), 3u);
}

TEST(InputTraceBounds, OneEventPastTheLimitIsRefused) {
    TempDir dir;
    const std::string path = dir.file("huge.txt");
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The <= writes one record more than the limit. All of them are valid and share frame 0,
        // so the count is the only ground for refusal.
        for (std::size_t i = 0; i <= kMaxInputTraceEvents; ++i)
            std::fputs("0,0x3FF\n", f);
        // Buffered writes can fail as late as fclose, and a file cut short might stay within the
        // limit.
        ASSERT_EQ(std::fclose(f), 0);
    }
    InputReplay replay;
    std::string error;
    EXPECT_FALSE(load_input_trace(path, replay, &error));
    EXPECT_EQ(error, "input trace has too many events: " + path);
    EXPECT_FALSE(replay.active);
    // Events read before the limit was hit must not stay behind in the caller's replay.
    EXPECT_TRUE(replay.events.empty());
}

TEST(InputTraceBounds, ARecorderThatCannotWriteSaysSoOnceAndStops) {
    InputRecorder rec;
    std::string error;
    ::testing::internal::CaptureStderr();
    // /dev/full takes the open and fails every flush.
    ASSERT_TRUE(rec.open("/dev/full", &error)) << error;
    rec.record(1, 0x3FF);
    // The keys differ from the first call, so this would be a second write if the recorder were
    // still trying. The exact match below then proves there was a single message.
    rec.record(2, 0x3FE);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[halvane:runtime] could not write input trace /dev/full\n");
    EXPECT_FALSE(rec.is_open());
}

} // namespace
} // namespace halvane
