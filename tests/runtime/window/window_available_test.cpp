// Run once per DISPLAY value, each in its own process (see facade.cmake).
#include "runtime/window/host_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace halvane {
namespace {

TEST(WindowAvailable, NotWithoutDisplay) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    EXPECT_FALSE(host_window_available());
}

TEST(WindowAvailable, NotWithEmptyDisplay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    ASSERT_STREQ(std::getenv("DISPLAY"), "");
    EXPECT_FALSE(host_window_available());
}

TEST(WindowAvailable, WithDisplay) {
    ASSERT_STREQ(std::getenv("DISPLAY"), ":99");
    EXPECT_TRUE(host_window_available());
}

} // namespace
} // namespace halvane
