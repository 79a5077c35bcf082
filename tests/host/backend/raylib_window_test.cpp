// The default table opens a real window, and the default clock runs from the
// first window on without going backwards across a reopen.
#include "host/backend/raylib_api.hpp"

#include <gtest/gtest.h>

namespace halvane {
namespace {

TEST(RaylibWindow, DefaultTableOpensAndClosesAWindow) {
    RaylibApi& api = *default_raylib_api();
    Clock& clock = *default_host_clock();
    EXPECT_EQ(clock.now(), 0.0);

    api.InitWindow(320, 240, "table test");
    ASSERT_TRUE(api.IsWindowReady());
    EXPECT_EQ(api.GetScreenWidth(), 320);
    api.CloseWindow();
    EXPECT_FALSE(api.IsWindowReady());
    const double after_first = clock.now();
    EXPECT_GT(after_first, 0.0);

    api.InitWindow(200, 100, "table test again");
    ASSERT_TRUE(api.IsWindowReady());
    EXPECT_GE(clock.now(), after_first);
    api.CloseWindow();
    EXPECT_GE(clock.now(), after_first);
}

} // namespace
} // namespace halvane
