// Field-by-field comparison of two LaunchConfig records for test messages.
#pragma once

#include <string>

#include "runtime/config/launch_config.hpp"

namespace halvane::test {

// One line "field: expected X, got Y" per differing field; empty when equal.
std::string launch_config_diff(const LaunchConfig& expected, const LaunchConfig& got);

} // namespace halvane::test
