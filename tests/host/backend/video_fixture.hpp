// The window backend opened on the recording table with the window at a size
// the test picks, and frames of a known pattern, for the video suites.
#pragma once

#include "host/backend/raylib_backend_state.hpp"
#include "support/fake_raylib.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace halvane::test {

// Every byte depends on x, y and the seed, so a shifted or mixed-up frame shows.
inline std::vector<std::uint8_t> pattern_frame(int w, int h, int seed = 0) {
    std::vector<std::uint8_t> f(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &f[(std::size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(x + seed);
            p[1] = std::uint8_t(y * 3 + seed);
            p[2] = std::uint8_t(x * 5 + y * 11 + seed);
        }
    }
    return f;
}

class VideoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HALVANE_LCD_SHADER", "HALVANE_SCREEN", "HALVANE_TOUCH_CONTROLS",
                                 "HALVANE_SAFE_INSETS"})
            unsetenv(name);
    }
    void TearDown() override { backend.close(); }

    RaylibBackend::State& state() { return backend.state_for_test(); }
    Video& video() { return *backend.video(); }

    // Opens for a game of w x h and makes the window win_w x win_h; the log starts empty.
    void open_at(int win_w, int win_h, int w = 240, int h = 160, BackendConfig config = {}) {
        config.width = w;
        config.height = h;
        ASSERT_EQ(backend.open(config).code, 0);
        api.SetWindowSize(win_w, win_h);
        api.clear_log();
    }

    // Changes only what `edit` changes of the display effects.
    template <class Edit> void fx(Edit edit) {
        FxSettings s = backend.fx()->settings();
        edit(s);
        backend.fx()->set_settings(s);
    }

    void present() {
        const std::vector<std::uint8_t> f = pattern_frame(state().game_width, state().game_height);
        video().present_frame(f.data(), state().game_width, state().game_height, true);
    }

    FakeRaylibApi api;
    FakeClock clock{100.0};
    RaylibBackend backend{&api, &clock};
};

} // namespace halvane::test
