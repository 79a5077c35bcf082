// Zethport played in a window on a virtual X server with SDL's dummy sound
// driver: present-in-place on and off, frame dumps against a headless run's,
// and the resize-driven view following a window resized from outside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "game/x_window.hpp"
#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"

namespace halvane::test {
namespace {

const char kPresentOn[] =
    "[halvane:runtime] present-in-place ON (frame-boundary resume misses eliminated "
    "structurally; HALVANE_PRESENT_IN_PLACE=0 to disable)";

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ZethportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        HALVANE_REQUIRE_DISPLAY();
    }
    std::vector<std::string> args(const std::vector<std::string>& extra) const {
        std::vector<std::string> a{built_game_toml(), "--save-path", dir.file("demo.sav")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // env is taken by value so the dummy audio driver can be added to the caller's list. The call
    // blocks until the run ends, so a test that must act on a live window starts the process
    // itself.
    ZethportRun play(const std::vector<std::string>& extra, std::vector<std::string> env = {}) {
        env.push_back("SDL_AUDIODRIVER=dummy");
        ZethportProcess run = start_zethport_on_display(dir, args(extra), env);
        return run.wait();
    }
    // googletest builds a new fixture for each test, so tests don't share this directory, but the
    // runs inside one test do, and with it the same demo.sav path.
    TempDir dir;
};

TEST_F(ZethportWindow, PlaysItsFramesWithAndWithoutPresentInPlace) {
    struct Case {
        const char* env;
        bool in_place;
    } cases[] = {{"HALVANE_PRESENT_IN_PLACE=1", true}, {"HALVANE_PRESENT_IN_PLACE=0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const ZethportRun r = play({"--window", "--frames", "120"}, {c.env});
        ASSERT_EQ(r.exit_code, 0) << describe(r);
        // Compares presence with the expected flag, so the line must appear with the setting at 1
        // and be absent at 0.
        EXPECT_EQ(has_line(r.err, kPresentOn), c.in_place) << describe(r);
        // The leading space and the newline pin the whole field: a count of 1200 would not match.
        EXPECT_TRUE(has_text(r.out, " frames_presented=120\n")) << describe(r);
        EXPECT_FALSE(has_text(r.err, "headless present-in-place")) << describe(r);
    }
}

TEST_F(ZethportWindow, FrameDumpsEqualTheHeadlessOnes) {
    // Both runs go through this one helper and differ only in mode and dump directory, so a
    // differing image points to the mode. The exit code check is an EXPECT because ASSERT macros
    // return void and can't be used in a lambda that returns a string.
    const auto dumps = [&](const char* mode, const std::string& sub) {
        const std::string out = dir.file(sub);
        // Start 40 with count 2 gives frames 40 and 41, well inside the 300 frame limit.
        std::vector<std::string> env{"SDL_AUDIODRIVER=dummy", "HALVANE_FRAMEDUMP_DIR=" + out,
                                     "HALVANE_FRAMEDUMP_START=40", "HALVANE_FRAMEDUMP_COUNT=2"};
        ::mkdir(out.c_str(), 0755);
        ZethportProcess run = start_zethport_on_display(dir, args({mode, "--frames", "300"}), env);
        const ZethportRun r = run.wait();
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        return out;
    };
    const std::string headless = dumps("--no-window", "headless");
    const std::string window = dumps("--window", "window");
    for (const char* name : {"/f_000040.png", "/f_000041.png"}) {
        const std::vector<std::uint8_t> a = read_file(headless + name);
        const std::vector<std::uint8_t> b = read_file(window + name);
        // Two empty buffers would hash alike and pass. Checking one side is enough, since an empty
        // second buffer then fails the hash comparison.
        ASSERT_FALSE(a.empty()) << headless << name;
        EXPECT_EQ(sha1_of(a), sha1_of(b)) << name;
    }
    EXPECT_FALSE(file_exists(window + "/f_000042.png")) << "the last dump stops the run";
}

TEST_F(ZethportWindow, ResizeDrivenViewFollowsTheWindow) {
    HALVANE_REQUIRE_XDOTOOL();
    // Started without waiting, because the resize has to reach the window while the game is still
    // running.
    ZethportProcess run = start_zethport_on_display(
        dir, args({"--window", "--resize-view", "--frames", "600"}), {"SDL_AUDIODRIVER=dummy"});
    const std::string window = find_window(run, "Zethport");
    // The streamed wait() is evaluated only when the assertion fails, so each path waits for the
    // process once.
    ASSERT_FALSE(window.empty()) << describe(run.wait());
    run_xdotool({"windowsize", window, "1280", "720"});
    const ZethportRun r = run.wait();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    // At 720 high the 160 line view scales by 4.5, and 1280 / 4.5 is 284.4, cut to 284. Less the
    // GBA's 240 columns that leaves 44, or 22 a side.
    EXPECT_TRUE(has_text(r.err, "logical=284x160 margins=22/22\n")) << describe(r);
}

} // namespace
} // namespace halvane::test
