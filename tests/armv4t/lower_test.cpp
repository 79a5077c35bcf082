/*
 * Builds against the lowering headers and registers one empty test.
 */
#include "armv4t/emit/lower.hpp"
#include "lower_cases.hpp"

#include <gtest/gtest.h>

namespace armv4t {
namespace {

TEST(LowerGoldens, Placeholder) {}

} // namespace
} // namespace armv4t
