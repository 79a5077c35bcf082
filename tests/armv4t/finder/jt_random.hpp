// Whole discoveries over random finder set-ups (finder_random.hpp) for the
// property test and the fuzz target: the input also picks known seeds,
// labels, the code range, the function limit and resume points at every
// instruction. The answer lists broken invariants of the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace armv4t::test {

// "" when every invariant held, else what broke and where. Every entry
// reachable from the seeds is scanned, up to 4,096 instructions each, so the
// image is cut to max_image bytes to keep one run short.
std::string run_random_discovery(const std::uint8_t* data, std::size_t size, std::size_t max_image);

} // namespace armv4t::test
