// The run driver's small callbacks and rules: the headless frame limit, the
// solar level source, the default-window rule and the exit guard.
#include <stdexcept>

#include <gtest/gtest.h>

#include "gba/ppu/ppu.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/run_guard.hpp"
#include "runtime/run/window_rule.hpp"

namespace halvane {
namespace {

TEST(RunCallbacks, FrameLimitCountsFramesSinceStartAsUnsigned) {
    auto ppu = std::make_unique<gba::GbaPpu>();
    LaunchConfig config;
    struct Case {
        std::int32_t frames;
        std::uint64_t frames_since_start;
        bool stop;
    };
    // The limit is compared as unsigned: -1 becomes a huge number that is never reached, while 0
    // is reached at once. Going past the limit also stops, as 4 frames against 3 shows.
    const Case cases[] = {
        {0, 0, true},  {-1, 0, false}, {-1, 1000000, false}, {3, 0, false},
        {3, 2, false}, {3, 3, true},   {3, 4, true},
    };
    for (const Case& c : cases) {
        config.frames = c.frames;
        // The machine has already run 100 frames when the run starts, so a limit compared with the
        // raw count would stop at once in the cases with 3.
        ppu->frame_count = 100 + c.frames_since_start;
        FrameLimitContext context{ppu.get(), 100, &config};
        EXPECT_EQ(frame_limit_reached(context), c.stop)
            << "--frames " << c.frames << " after " << c.frames_since_start << " frames";
    }
}

std::uint8_t provider_level() {
    return 77;
}

TEST(RunCallbacks, SolarLevelSourcePrefersTheOverride) {
    const std::uint8_t levels[9] = {0, 8, 16, 24, 31, 63, 95, 127, 159};
    // The provider stays installed during the loop, and its 77 is not in the table, so a result
    // from the wrong source cannot pass.
    g_solar_level_provider = provider_level;
    for (int i = 0; i < 9; ++i) {
        g_solar_override_index = i;
        EXPECT_EQ(solar_level_source(), levels[i]) << "override " << i;
    }
    // A negative index means no override. With the provider cleared afterwards, both globals are
    // left empty for later tests.
    g_solar_override_index = -1;
    EXPECT_EQ(solar_level_source(), 77) << "the provider without an override";
    g_solar_level_provider = nullptr;
    EXPECT_EQ(solar_level_source(), 0) << "neither override nor provider";
}

TEST(RunCallbacks, DefaultWindowRule) {
    struct Case {
        const char* name;
        void (*set)(LaunchConfig&);
        bool netplay;
        bool backend;
        DefaultWindow expected;
    };
    // Any explicit choice of window, frames, steps, port or netplay leaves the configuration
    // alone. The exception is --no-window by itself, which still needs an end and so gets one
    // headless frame, even with a backend.
    const Case cases[] = {
        {"plain, backend", [](LaunchConfig&) {}, false, true, DefaultWindow::kOpenWindow},
        {"plain, no backend", [](LaunchConfig&) {}, false, false, DefaultWindow::kOneHeadlessFrame},
        {"--no-window, backend",
         [](LaunchConfig& c) {
             c.window_explicit = 1;
             c.window = 0;
         },
         false, true, DefaultWindow::kOneHeadlessFrame},
        {"--window, no backend",
         [](LaunchConfig& c) {
             c.window_explicit = 1;
             c.window = 1;
         },
         false, false, DefaultWindow::kUnchanged},
        {"--frames", [](LaunchConfig& c) { c.frames_set = 1; }, false, false,
         DefaultWindow::kUnchanged},
        {"--steps", [](LaunchConfig& c) { c.steps_set = 1; }, false, true,
         DefaultWindow::kUnchanged},
        {"--tcp", [](LaunchConfig& c) { c.tcp_port = 5000; }, false, true,
         DefaultWindow::kUnchanged},
        {"netplay", [](LaunchConfig&) {}, true, true, DefaultWindow::kUnchanged},
    };
    for (const Case& c : cases) {
        // A fresh configuration for each case, so a flag set by one lambda does not reach the
        // next.
        LaunchConfig config;
        c.set(config);
        EXPECT_EQ(default_window_rule(config, c.netplay, c.backend), c.expected) << c.name;
    }

    LaunchConfig window;
    apply_default_window(DefaultWindow::kOpenWindow, window);
    EXPECT_EQ(window.quiet, 1);
    EXPECT_EQ(window.window, 1);
    // An opened window gets no frame limit, unlike the headless case, which is marked as if one
    // frame had been asked for.
    EXPECT_EQ(window.frames_set, 0);
    LaunchConfig headless;
    apply_default_window(DefaultWindow::kOneHeadlessFrame, headless);
    EXPECT_EQ(headless.frames, 1);
    EXPECT_EQ(headless.frames_set, 1);
    EXPECT_EQ(headless.window, 0);
}

int some_hook(std::uint32_t, std::uint32_t) {
    return 1;
}

TEST(RunCallbacks, ExitGuardClearsTheRunHooksWhenAnExceptionLeaves) {
    // Both hooks must be non-null beforehand, or the null checks at the end would prove nothing.
    g_runtime_ram_dispatch = some_hook;
    g_runtime_force_interp = some_hook;
    try {
        // The guard is destroyed while the exception unwinds the block, before the handler runs.
        // The handler is needed, since without one the language does not promise any unwinding.
        RunExitGuard guard;
        throw std::runtime_error("guest fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_runtime_ram_dispatch, nullptr);
    EXPECT_EQ(g_runtime_force_interp, nullptr);
}

} // namespace
} // namespace halvane
