// Zethport's input automation switches as a player sets them: the record
// file, the replay and the assist script announced or refused with their
// messages, and the replay or demo keys keeping the guest coming back to the
// loop instead of presenting in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// Used for both the absent and the present check below, so the two cannot drift apart. A change to
// the runtime's message has to be repeated here.
const char* const kHeadlessPresent = "[halvane:runtime] headless present-in-place ON (unwind at "
                                     "final frame only; HALVANE_PRESENT_IN_PLACE=0 to disable)";

// The bytes go out as given, so the tests control line ends and the final newline exactly.
void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

class ZethportInput : public ::testing::Test {
protected:
    void SetUp() override { HALVANE_REQUIRE_BIOS_IMAGE(); }

    // The demo ROM is used where it was built, without a copy, so --save-path is needed to keep
    // the battery save in the temporary directory. The frame limit is text because it goes
    // straight into the arguments.
    ZethportRun play(const std::vector<std::string>& env, const char* frames = "5") {
        return run_zethport(dir,
                            {"--rom", demo_rom_path(), "--bios", bios_image_path(), "--save-path",
                             dir.file("demo.sav"), "--no-window", "--frames", frames},
                            env);
    }

    TempDir dir;
};

TEST_F(ZethportInput, RecordAndReplayTogetherEndTheRun) {
    // The trace is valid by itself, so the refusal can only come from using both switches at once.
    write_text(dir.file("in.txt"), "0,0x3FF\n");
    const ZethportRun r = play({"HALVANE_INPUT_RECORD=" + dir.file("out.txt"),
                                "HALVANE_INPUT_REPLAY=" + dir.file("in.txt")});
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] HALVANE_INPUT_RECORD and HALVANE_INPUT_REPLAY "
                                "are mutually exclusive"))
        << describe(r);
    EXPECT_TRUE(read_file(dir.file("out.txt")).empty()) << "the record file was created";
}

// Each case sets one variable and must stop the run before its final report. Together they cover a
// file that does not open, one without events, a bad line and a bad script event.
TEST_F(ZethportInput, ABadFileOrScriptEndsTheRunWithItsMessage) {
    write_text(dir.file("comments.txt"), "# halvane-keyinput-v1\n# frame,keyinput_active_low\n");
    // Frame numbers may not go backwards: 12 after 15 is refused, and the message quotes the
    // second line, not the first.
    write_text(dir.file("down.txt"), "15,0x03FF\n12,0x03FF\n");
    struct Case {
        std::string env;
        std::string line;
    };
    const Case cases[] = {
        {"HALVANE_INPUT_REPLAY=" + dir.file("absent.txt"),
         "could not open input trace " + dir.file("absent.txt")},
        {"HALVANE_INPUT_REPLAY=" + dir.file("comments.txt"),
         "input trace has no events: " + dir.file("comments.txt")},
        {"HALVANE_INPUT_REPLAY=" + dir.file("down.txt"), "invalid input trace line: 12,0x03FF"},
        {"HALVANE_INPUT_RECORD=" + dir.file("absent/out.txt"),
         "could not create input trace " + dir.file("absent/out.txt")},
        {"HALVANE_ASSIST_SCRIPT=120:save3;0:load3", "invalid Assist script event: 0:load3"},
    };
    // The variable is added to every failure text, since the cases share the same lines of code.
    for (const Case& c : cases) {
        const ZethportRun r = play({c.env});
        EXPECT_EQ(r.exit_code, 1) << c.env << "\n" << describe(r);
        EXPECT_TRUE(has_line(r.err, "[halvane:runtime] " + c.line)) << c.env << "\n" << describe(r);
        // Without a final report the run stopped at setup and did not play on without its input.
        EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << c.env << ": the run went on";
    }
}

TEST_F(ZethportInput, RecordingCreatesTheTraceWithItsHeader) {
    const std::string path = dir.file("out.txt");
    // The old content has to vanish: the exact comparison below fails if the recorder appends to
    // an existing file.
    write_text(path, "an older trace\n");
    const ZethportRun r = play({"HALVANE_INPUT_RECORD=" + path});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.out, "input_record=ENABLED path=\"" + path + "\"")) << describe(r);
    EXPECT_TRUE(has_line(r.out, "input_replay=DISABLED")) << describe(r);
    // Headless there is no host frame service to record a frame.
    EXPECT_EQ(read_text(path), "# halvane-keyinput-v1\n# frame,keyinput_active_low\n");
}

TEST_F(ZethportInput, ReplayAndScriptAreAnnounced) {
    const std::string path = dir.file("in.txt");
    // The two comment lines do not count as events, so the announcement says 2.
    write_text(path, "# halvane-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n3,0x03F6\n");
    const ZethportRun r =
        play({"HALVANE_INPUT_REPLAY=" + path, "HALVANE_ASSIST_SCRIPT=120:save3;240:load3;"});
    // The script ends with a semicolon, and the expected count of 2 shows that the empty piece
    // after it is not taken for an event.
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.out, "input_replay=ENABLED path=\"" + path + "\" events=2"))
        << describe(r);
    EXPECT_TRUE(has_line(r.out, "assist_script=ENABLED events=2")) << describe(r);
    EXPECT_NE(r.out.find(" ppu_frames=5 "), std::string::npos) << describe(r);
}

// Keys applied between core steps need the guest back in the loop each frame.
TEST_F(ZethportInput, ReplayOrDemoKeysKeepTheGuestOutOfPresentInPlace) {
    const std::string path = dir.file("in.txt");
    write_text(path, "0,0x03FF\n");
    // The second entry is made a std::string explicitly, because both elements of the list must
    // have the same type for the loop.
    for (const std::string& env :
         {"HALVANE_INPUT_REPLAY=" + path, std::string("HALVANE_DEMO_INPUT=walk")}) {
        const ZethportRun r = play({env}, "30");
        ASSERT_EQ(r.exit_code, 0) << env << "\n" << describe(r);
        // This absence check would also pass if the message were merely reworded. The plain run
        // after the loop guards against that by requiring the same text.
        EXPECT_FALSE(has_line(r.err, kHeadlessPresent)) << env << "\n" << describe(r);
        EXPECT_NE(r.out.find(" ppu_frames=30 "), std::string::npos) << env << "\n" << describe(r);
    }
    // The control run: same frames, no input switches, and present-in-place must be on.
    const ZethportRun plain = play({}, "30");
    EXPECT_TRUE(has_line(plain.err, kHeadlessPresent)) << describe(plain);
}

} // namespace
} // namespace halvane::test
