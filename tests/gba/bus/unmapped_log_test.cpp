// The unmapped-access log line. The switch is read at every access, but the
// test only sets it from outside: one process with it, one without.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"

namespace gba {
namespace {

TEST(UnmappedLog, PrintsOneLinePerAccessWhenSwitchedOn) {
    if (std::getenv("HALVANE_LOG_UNMAPPED") == nullptr)
        GTEST_SKIP() << "runs in the process that sets HALVANE_LOG_UNMAPPED";
    auto bus = std::make_unique<GbaBus>();
    bus->set_exec_context(0x03000000, false);
    ::testing::internal::CaptureStderr();
    bus->write16(0x10000000, 0xBEEF);
    bus->read8(0x00004001);
    bus->write32(0x0E000004, 0x12345678);
    const std::string got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "[gba:bus] UNMAPPED W2 @ 0x10000000 = 0xbeef\n"
                   "[gba:bus] UNMAPPED R1 @ 0x00004001 = 0x0\n"
                   "[gba:bus] UNMAPPED W4 @ 0x0e000004 = 0x12345678\n");
    EXPECT_EQ(bus->unmapped_count, 3u);
}

TEST(UnmappedLog, SilentWhenSwitchedOff) {
    if (std::getenv("HALVANE_LOG_UNMAPPED") != nullptr)
        GTEST_SKIP() << "runs without HALVANE_LOG_UNMAPPED";
    auto bus = std::make_unique<GbaBus>();
    ::testing::internal::CaptureStderr();
    bus->write16(0x10000000, 0xBEEF);
    const std::string got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "");
    EXPECT_EQ(bus->unmapped_count, 1u) << "counted all the same";
}

} // namespace
} // namespace gba
