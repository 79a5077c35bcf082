// The input trace: what the loader accepts and refuses (with the exact
// message), how a replay steps through its events, and the recorder's file,
// read back by the loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run/input_record.hpp"
#include "runtime/run/input_replay.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using test::TempDir;

void write_text(const std::string& path, const std::string& text) {
    test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Reads through the path, not through the recorder, so while a recorder is open it shows only what
// has already been flushed.
std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Turns events into one comparable string, in order, with decimal keys and a space after each:
// frame 120 with 0x3F6 gives "120:1014 ".
std::string events_text(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events)
        s += std::to_string(e.frame) + ":" + std::to_string(e.keys) + " ";
    return s;
}

// A refusal covers the whole file: in the first case the record for frame 15 is good, yet the
// replay must end up empty once frame 12 follows it.
TEST(InputTraceLoad, RefusesWhatIsNoTraceWithItsMessage) {
    struct Case {
        const char* what;
        // An empty string is a different case from null: the file then exists with no bytes, and
        // the message is about missing events, not a failed open.
        const char* text;    // null: no file at all
        std::string message; // "%s" stands for the path
    };
    // 0x0400 is 1024, the first value past the ten-bit maximum of 0x3FF. The largest 64-bit frame,
    // 18446744073709551615, also has 20 digits, so the overflow case can't be caught by counting
    // digits.
    const Case cases[] = {
        {"frames going down", "# halvane-keyinput-v1\n15,0x03FF\n12,0x03FE\n",
         "invalid input trace line: 12,0x03FE"},
        {"a value of ten bits and more", "10,0x0400\n", "invalid input trace line: 10,0x0400"},
        {"no 0x before the value", "10,03FF\n", "invalid input trace line: 10,03FF"},
        {"no frame", ",0x03FF\n", "invalid input trace line: ,0x03FF"},
        {"no value", "10,0x\n", "invalid input trace line: 10,0x"},
        {"a frame past 64 bits", "99999999999999999999,0x3FF\n",
         "invalid input trace line: 99999999999999999999,0x3FF"},
        {"a line of text among records", "1,0x3FF\nhello\n", "invalid input trace line: hello"},
        {"comments only", "# halvane-keyinput-v1\n# frame,keyinput_active_low\n\n",
         "input trace has no events: %s"},
        {"an empty file", "", "input trace has no events: %s"},
        {"no file", nullptr, "could not open input trace %s"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("trace.txt");
        if (c.text != nullptr)
            write_text(path, c.text);
        std::string want = c.message;
        // The temporary path is known only at run time, so it is filled in here; messages without
        // "%s" are compared as they stand.
        if (const std::size_t at = want.find("%s"); at != std::string::npos)
            want.replace(at, 2, path);
        InputReplay replay;
        std::string error;
        EXPECT_FALSE(load_input_trace(path, replay, &error)) << c.what;
        EXPECT_EQ(error, want) << c.what;
        EXPECT_FALSE(replay.active) << c.what;
        EXPECT_TRUE(replay.events.empty()) << c.what << ": " << events_text(replay.events);
    }
}

TEST(InputTraceLoad, ReadsRecordsAndSkipsCommentsAndBlankLines) {
    TempDir dir;
    const std::string path = dir.file("trace.txt");
    // Covers a comment between records, lower-case hex, two records on one frame and a frame
    // beyond the signed 32-bit range. Both events of frame 120 must come out in file order.
    write_text(path, "# halvane-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n\n"
                     "# held from 120\n120,0x03f6\n120,0x3FE\n4000000000,0x0\n");
    InputReplay replay;
    std::string error;
    ASSERT_TRUE(load_input_trace(path, replay, &error)) << error;
    EXPECT_TRUE(replay.active);
    EXPECT_EQ(events_text(replay.events), "0:1023 120:1014 120:1022 4000000000:0 ");
}

// On Linux a directory can be opened for reading and fails only when read, so a successful open is
// not enough. The result must match that of a missing file, not that of an empty trace.
TEST(InputTraceLoad, ADirectoryIsNoTrace) {
    TempDir dir;
    InputReplay replay;
    std::string error;
    EXPECT_FALSE(load_input_trace(dir.path(), replay, &error));
    EXPECT_EQ(error, "could not open input trace " + dir.path());
    EXPECT_FALSE(replay.active);
}

// The replay remembers its position between calls, so the steps run in rising frame order on one
// replay. At frame 10 two events are due and the later one, 0x3FE, wins. Frame 40 passes the event
// of frame 30 and takes its 0x3F7, which then holds at 41 with no events left.
TEST(InputReplayApply, KeepsTheLatestDueEventUntilTheNextOne) {
    InputReplay replay;
    // Set by hand because the events don't come from the loader; an inactive replay applies
    // nothing.
    replay.active = true;
    replay.events = {{10, 0x3F6}, {10, 0x3FE}, {20, 0x3FF}, {30, 0x3F7}};
    struct Step {
        std::uint64_t frame;
        std::uint16_t keys; // the keypad's host keys after the step
    };
    // Before the first event the keypad keeps what it had (0x155 here);
    // frames may jump over events.
    const Step steps[] = {{0, 0x155},  {9, 0x155},  {10, 0x3FE}, {15, 0x3FE},
                          {20, 0x3FF}, {40, 0x3F7}, {41, 0x3F7}};
    gba::GbaIo io;
    // 0x155 matches none of the events, so an event applied too early would show.
    io.set_host_keys(0x155);
    for (const Step& s : steps) {
        apply_input_replay(replay, io, s.frame);
        EXPECT_EQ(io.host_keys, s.keys) << "frame " << s.frame;
        // The register is compared at its full 16 bits, so the six bits above the keys must read
        // as zero.
        EXPECT_EQ(io.read16(gba::kRegKeyinput), s.keys) << "KEYINPUT at frame " << s.frame;
    }
}

TEST(InputReplayApply, DoesNothingWhenInactive) {
    InputReplay replay;
    // This event is already due at frame 5, so the inactive flag alone keeps it from being
    // applied.
    replay.events = {{0, 0x3F0}};
    gba::GbaIo io;
    apply_input_replay(replay, io, 5);
    EXPECT_EQ(io.host_keys, gba::kKeyinputReleased);
}

TEST(InputRecorder, WritesTheHeaderThenAChangeAtATimeAndTheLoaderReadsIt) {
    TempDir dir;
    const std::string path = dir.file("rec.txt");
    // Opening must replace an existing file, not append to it.
    write_text(path, "old contents that must go\n");
    InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(path, &error)) << error;
    EXPECT_EQ(read_text(path), "# halvane-keyinput-v1\n# frame,keyinput_active_low\n");
    rec.record(3, 0x3FF); // the first call writes even with no key held
    rec.record(4, 0x3FF);
    rec.record(5, 0xFBF6); // only ten bits count
    // The recorder compares the masked value: 0xFBF6 & 0x3FF is 0x3F6, the same as here, so frame
    // 6 adds no line.
    rec.record(6, 0x3F6);
    rec.record(7, 0x3FF);
    // Each record reaches the file at once.
    EXPECT_EQ(read_text(path), "# halvane-keyinput-v1\n# frame,keyinput_active_low\n"
                               "3,0x03FF\n5,0x03F6\n7,0x03FF\n");
    rec.close();
    InputReplay replay;
    ASSERT_TRUE(load_input_trace(path, replay, &error)) << error;
    EXPECT_EQ(events_text(replay.events), "3:1023 5:1014 7:1023 ");
}

TEST(InputRecorder, SaysWhenTheFileCannotBeCreated) {
    TempDir dir;
    // The parent directory "absent" is never made, and the recorder is expected to fail, not to
    // create it.
    const std::string path = dir.file("absent/rec.txt");
    InputRecorder rec;
    std::string error;
    EXPECT_FALSE(rec.open(path, &error));
    EXPECT_EQ(error, "could not create input trace " + path);
    EXPECT_FALSE(rec.is_open());
    rec.record(1, 0); // harmless without a file
}

} // namespace
} // namespace halvane
