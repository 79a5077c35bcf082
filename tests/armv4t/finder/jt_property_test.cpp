// Whole discoveries over random images, seeds, regions, remaps, known
// functions and labels keep every read inside the image (the sanitizer build
// checks each byte) and return a sorted, clipped, consistent result.
#include "finder_random.hpp"
#include "jt_random.hpp"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(DiscoveryProperty, RandomDiscoveriesStayInBoundsAndConsistent) {
    std::mt19937 rng(0x5EED2211u);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::uint8_t> input = armv4t::test::random_finder_input(rng);
        const std::string problems =
            armv4t::test::run_random_discovery(input.data(), input.size(), 8192);
        ASSERT_EQ(problems, "") << "round " << round << " (seed 0x5EED2211), input of "
                                << input.size() << " bytes";
    }
}

} // namespace
