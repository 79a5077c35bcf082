// Scans over random images (0 to 64 KiB, bases up to 0xFFFFFFFF) with random
// seeds, regions, remaps and entry bounds keep every read inside the image
// (the sanitizer build checks each byte) and keep the record invariants.
// Half the images are made of instructions the scan reacts to, so that the
// register facts and table detection run, not only the decoder.
#include "finder_random.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

TEST(FinderProperty, RandomImagesStayInBounds) {
    std::mt19937 rng(0x5EED2101u);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::uint8_t> input = armv4t::test::random_finder_input(rng);
        const std::string problems = armv4t::test::run_random_finder(input.data(), input.size());
        ASSERT_EQ(problems, "") << "round " << round << " (seed 0x5EED2101), input of "
                                << input.size() << " bytes";
    }
}

} // namespace
