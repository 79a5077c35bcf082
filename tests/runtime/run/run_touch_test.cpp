// A game with a touch handler: start-up hands it the claims, a windowless
// layout and the per-VBlank hook; the handler's keys reach the keypad, and
// not while an input trace is replayed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "game/zethport_runner.hpp"
#include "remote/touch/touch_pump.hpp"
#include "runtime/run/run_in_process.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

int g_calls = 0;
TouchFrameInput g_last{};

// Keys are active low, so 0xFFFE has just bit 0, the A button, pressed. Limited to the ten key
// bits it becomes 0x3FE.
std::uint16_t press_a(const TouchFrameInput* in) {
    ++g_calls;
    g_last = *in;
    return 0xFFFE;
}

class RunTouch : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        g_calls = 0;
        // The touch state is one object for the whole process. Samples and claims left by an
        // earlier test would otherwise be counted here.
        TouchState::instance().reset();
        options.rom_sha1 = test::sha1_of(test::read_file(test::demo_rom_path()));
        options.touch_handler = press_a;
        options.touch_claims = 0x22;
    }
    void TearDown() override {
        // The replay test sets this variable. Left in place, it would suspend the handler in every
        // later test of the process.
        unsetenv("HALVANE_INPUT_REPLAY");
        TouchState::instance().reset();
        TouchState::instance().set_layout(TouchLayout{});
    }

    int run(const char* frames) {
        test::InProcessRun r =
            test::run_game_in_process({dir.file("Zethport"), "--rom", test::demo_rom_path(),
                                       "--bios", test::bios_image_path(), "--no-window",
                                       "--save-path", dir.file("demo.sav"), "--frames", frames},
                                      options);
        out = r.out;
        err = r.err;
        return r.exit_code;
    }

    // Every key sample the run left, oldest first.
    std::vector<KeySynthSample> samples() {
        TouchState& t = TouchState::instance();
        // The ring and its counter are read under the state's own mutex.
        std::lock_guard<std::mutex> lock(t.mutex);
        std::vector<KeySynthSample> all;
        // Indexing by running count from zero is oldest first only while the ring has not wrapped,
        // which is why the runs here last a few frames.
        for (std::uint64_t i = 0; i < t.key_samples_total; ++i)
            all.push_back(t.key_ring[i]);
        return all;
    }

    test::TempDir dir;
    RunOptions options;
    std::string out, err;
};

TEST_F(RunTouch, HandlerKeysReachTheKeypadEveryVBlank) {
    ASSERT_EQ(run("4"), 0) << out << err;
    EXPECT_NE(out.find("touch_policy=ENABLED claims=0x22\n"), std::string::npos) << out;
    EXPECT_EQ(TouchState::instance().claims(), 0x22u);
    const TouchLayout l = TouchState::instance().layout();
    EXPECT_EQ(l.view_w, 240);
    // Without a window each view pixel is laid out as 4 pixels: 240 x 4 = 960.
    EXPECT_EQ(l.layout_w, 960);
    EXPECT_FLOAT_EQ(l.px_per_mm, 16.0f);

    const std::vector<KeySynthSample> all = samples();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(static_cast<std::size_t>(g_calls), all.size());
    for (const KeySynthSample& k : all) {
        EXPECT_EQ(k.synth, 0x3FE) << "frame " << k.frame;
        // With active-low keys, a bit cleared by either source counts as pressed, so the two are
        // combined with AND.
        EXPECT_EQ(k.composed, k.host & 0x3FE) << "frame " << k.frame;
    }
    EXPECT_EQ(all.back().frame, g_last.frame);
    EXPECT_FALSE(g_last.pad_visible);
}

TEST_F(RunTouch, ReplayedInputSuspendsTheHandler) {
    const std::string trace = dir.file("keys.trace");
    // The temporary stream is destroyed at the end of this statement, so the trace is flushed and
    // closed before the run opens it.
    std::ofstream(trace) << "0,0x3f7\n";
    setenv("HALVANE_INPUT_REPLAY", trace.c_str(), 1);
    ASSERT_EQ(run("4"), 0) << out << err;
    EXPECT_NE(out.find("touch_policy=ENABLED claims=0x22 (suspended: input replay)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_calls, 0);
    const std::vector<KeySynthSample> all = samples();
    // Samples are still recorded while the handler is suspended. Its share is 0x3FF, no key
    // pressed, which leaves the host's keys as they were.
    ASSERT_GE(all.size(), 3u);
    for (const KeySynthSample& k : all) {
        EXPECT_EQ(k.synth, 0x3FF) << "frame " << k.frame;
        EXPECT_EQ(k.composed, k.host) << "frame " << k.frame;
    }
}

TEST_F(RunTouch, NoHandlerNoHook) {
    // The claims of 0x22 stay in the options. Without a handler they must not reach the touch
    // state.
    options.touch_handler = nullptr;
    ASSERT_EQ(run("2"), 0) << out << err;
    EXPECT_EQ(out.find("touch_policy="), std::string::npos) << out;
    EXPECT_TRUE(samples().empty());
    EXPECT_EQ(TouchState::instance().claims(), 0u);
}

} // namespace
} // namespace halvane
