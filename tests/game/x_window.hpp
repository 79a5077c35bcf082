// Driving a run's window on the virtual X server from outside, with xdotool.
#pragma once

#include <string>
#include <vector>

#include "game/zethport_runner.hpp"

namespace halvane::test {

// "" when xdotool is not on PATH.
std::string xdotool_path();

#define HALVANE_REQUIRE_XDOTOOL()                                                                  \
    do {                                                                                           \
        if (::halvane::test::xdotool_path().empty())                                               \
            GTEST_SKIP() << "xdotool not found (tools/install-deps.sh installs it)";               \
    } while (0)
// xdotool's answer, "" when it fails.
std::string run_xdotool(const std::vector<std::string>& args);
// The first visible window whose name matches `name` once it is mapped, ""
// when none showed up while the run lasted.
std::string find_window(ZethportProcess& run, const std::string& name);

} // namespace halvane::test
