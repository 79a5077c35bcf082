// The built Zethport in a window on a virtual X server (SDL's dummy sound
// driver): its frame dumps and frame-phase CSV, a key recording replayed
// headless to the same frame dumps byte for byte, and its observe port read
// while the window plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <chrono>
#include <thread>

#include "game/zethport_runner.hpp"
#include "remote/image_files.hpp"
#include "remote/json_reader.hpp"
#include "support/bios_files.hpp"
#include "support/loopback_port.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// The bytes are copied unchanged, so text_lines gets exactly the line breaks the run wrote.
std::string text_of(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The dumps of frames 40 and 41, numbered to six digits. The leading slash lets each name be
// appended to a directory path. They must change together with the start and count set in
// dump_env.
const char* const kDumps[] = {"/f_000040.png", "/f_000041.png"};

// GoogleTest builds a new fixture for each test, so saves, dumps and traces never pass from one
// test to another. Two runs inside one test do share the directory and its demo.sav.
class ZethportCompleteWindow : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        HALVANE_REQUIRE_DISPLAY();
    }
    // The game's TOML comes first, and the save path points into the temp directory. Options that
    // differ between runs are added last.
    std::vector<std::string> args(const std::vector<std::string>& extra) const {
        std::vector<std::string> a{built_game_toml(), "--save-path", dir.file("demo.sav")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // Frames 40 and 41 dumped into `sub`, which the last dump ends the run.
    std::vector<std::string> dump_env(const std::string& sub) const {
        ::mkdir(dir.file(sub).c_str(), 0755);
        // Start 40 with count 2 covers frames 40 and 41, so the 300 frames the dumping tests ask
        // for are only an upper bound.
        return {"SDL_AUDIODRIVER=dummy", "HALVANE_FRAMEDUMP_DIR=" + dir.file(sub),
                "HALVANE_FRAMEDUMP_START=40", "HALVANE_FRAMEDUMP_COUNT=2"};
    }
    // As a fixture member it outlives the process objects, which are locals of the test bodies.
    TempDir dir;
};

TEST_F(ZethportCompleteWindow, WindowedRunDumpsFramesAndItsPhases) {
    std::vector<std::string> env = dump_env("window");
    env.push_back("HALVANE_FRAME_PHASE=" + dir.file("phases.csv"));
    ZethportProcess run =
        start_zethport_on_display(dir, args({"--window", "--frames", "300"}), env);
    // The dumps and the CSV are read only after the process has ended, when nothing is still being
    // written to them.
    const ZethportRun r = run.wait();
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    for (const char* name : kDumps) {
        const DecodedImage png = decode_png(dir.file("window") + name);
        EXPECT_TRUE(png.ok) << name << ": " << png.error;
        EXPECT_EQ(png.width, 240u) << name;
    }
    const std::vector<std::string> csv = text_lines(text_of(dir.file("phases.csv")));
    // Stops here on a short file: csv[0] is read next, and size() - 1 below would wrap round on an
    // empty one.
    ASSERT_GE(csv.size(), 2u) << describe(r);
    EXPECT_EQ(csv[0], "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us");
    // One row per presented frame, eight numbers each.
    for (std::size_t i = 1; i < csv.size(); ++i) {
        // Eight columns have seven separators between them. Only the commas are counted; the
        // values are not parsed.
        std::size_t commas = 0;
        for (char c : csv[i])
            commas += c == ',' ? 1 : 0;
        EXPECT_EQ(commas, 7u) << csv[i];
    }
    // The header is not a frame: a CSV of 42 lines must be reported as 41 frames.
    EXPECT_TRUE(has_line(r.err, "[frame-phase] dumped " + std::to_string(csv.size() - 1) +
                                    " frames -> " + dir.file("phases.csv")))
        << describe(r);
}

TEST_F(ZethportCompleteWindow, RecordedKeysReplayToTheSameFrames) {
    const std::string trace = dir.file("keys.txt");
    std::vector<std::string> env = dump_env("recorded");
    env.push_back("HALVANE_INPUT_RECORD=" + trace);
    ZethportProcess run =
        start_zethport_on_display(dir, args({"--window", "--frames", "300"}), env);
    // The recording has to be finished before it is read and replayed, and both runs use the same
    // save path.
    const ZethportRun recorded = run.wait();
    ASSERT_EQ(recorded.exit_code, 0) << describe(recorded);
    const std::vector<std::string> lines = text_lines(text_of(trace));
    ASSERT_GE(lines.size(), 3u) << "the window records each frame's keys\n" << describe(recorded);
    EXPECT_EQ(lines[0], "# halvane-keyinput-v1");

    // A directory of its own keeps the replay from overwriting the recorded dumps it is compared
    // with.
    std::vector<std::string> replay_env = dump_env("replayed");
    replay_env.push_back("HALVANE_INPUT_REPLAY=" + trace);
    const ZethportRun replayed =
        run_zethport(dir, args({"--no-window", "--frames", "300"}), replay_env);
    ASSERT_EQ(replayed.exit_code, 0) << describe(replayed);
    // Shows that the replay was really switched on; two runs without any keys could also produce
    // equal frames.
    EXPECT_NE(replayed.out.find("input_replay=ENABLED path="), std::string::npos)
        << describe(replayed);
    for (const char* name : kDumps) {
        const std::vector<std::uint8_t> a = read_file(dir.file("recorded") + name);
        const std::vector<std::uint8_t> b = read_file(dir.file("replayed") + name);
        // Two empty results would compare equal, so missing dumps must fail before the comparison.
        ASSERT_FALSE(a.empty()) << name;
        // The bytes themselves are compared; the digests only label a mismatch.
        EXPECT_EQ(a, b) << name << ": recorded " << sha1_of(a) << ", replayed " << sha1_of(b);
    }
}

// One reply line as JSON by the project's reader, its "ok" true.
JsonValue ok_reply(const std::string& text) {
    JsonValue v;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The caller therefore gets v even after a failure.
    EXPECT_TRUE(parse_json_request(text, v, error)) << error << ": " << text;
    const JsonValue* ok = json_find_member(v, "ok");
    // The null test comes first, so a reply without "ok" fails the check without being
    // dereferenced.
    EXPECT_TRUE(ok != nullptr && ok->kind == kJsonBool && ok->boolean) << text;
    return v;
}

TEST_F(ZethportCompleteWindow, ObservedBesideTheWindowUntilItsLastFrame) {
    const std::uint16_t port = unused_loopback_port();
    ZethportProcess run =
        start_zethport_on_display(dir,
                                  args({"--window", "--no-launcher", "--frames", "300",
                                        "--tcp-observe", std::to_string(port)}),
                                  {"SDL_AUDIODRIVER=dummy"});
    LoopbackClient client;
    bool connected = false;
    // The port opens some time after the process starts, so refused connections are retried.
    // Watching run.running() ends the loop if the run exits early.
    while (!connected && run.running()) {
        connected = client.connect(port);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The message is evaluated only on failure, and by then the run has already ended, so this
    // wait neither blocks for long nor happens twice.
    ASSERT_TRUE(connected) << describe(run.wait());
    const JsonValue first = ok_reply(client.ask("{\"cmd\":\"run_status\"}"));
    EXPECT_EQ(json_member_string(first, "run", ""), "windowed");
    EXPECT_EQ(client.ask("{\"cmd\":\"step\"}"),
              "{\"ok\":false,\"error\":\"step callback not wired\"}");
    // The window goes on playing while it is watched, until its last frame.
    const double start = json_member_number(first, "frame");
    double frame = start;
    for (;;) {
        const std::string text = client.ask("{\"cmd\":\"run_status\"}");
        // The closed connection is the normal way out of this loop: the run reaches frame 300 and
        // takes its server with it.
        if (text == "<closed>")
            break;
        const double now = json_member_number(ok_reply(text), "frame");
        // Equal is allowed, since two requests can be answered within one frame.
        EXPECT_GE(now, frame);
        frame = now;
    }
    EXPECT_GT(frame, start + 10) << "the watched window stood still";
    const ZethportRun r = run.wait();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(
        r.err, "[halvane:runtime] windowed observe TCP on 127.0.0.1:" + std::to_string(port) +
                   " (reads, touch_*, game commands, queued savestates; no step)"))
        << describe(r);
    EXPECT_NE(r.out.find("final_pc="), std::string::npos) << "no final report\n" << describe(r);
}

} // namespace
} // namespace halvane::test
