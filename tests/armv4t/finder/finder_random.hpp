// Random finder set-ups for the property test and the fuzz target: the same
// bytes give the same image, base, seeds, regions, remaps and entry bounds.
// The set-up is scanned (seeds, then what they lead to) and every address is
// also put to the reads and probes; the answer lists broken invariants.
#pragma once

#include "armv4t/finder/function_finder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace armv4t::test {

// Broken invariants, one "what (address, value); " each, up to about 2,000 characters.
struct Checker {
    std::string problems;
    void fail(const char* what, std::uint32_t a, std::uint64_t b);
};

// "" when every invariant held, else what broke and where.
std::string run_random_finder(const std::uint8_t* data, std::size_t size);

// What the first bytes of an input choose: the image's base and size, and
// where the image bytes start. Lets a generator place addresses in the image.
struct RandomFinderLayout {
    std::uint32_t base = 0;
    std::size_t image_size = 0;
    std::size_t image_offset = 0;
};
RandomFinderLayout random_finder_layout(const std::uint8_t* data, std::size_t size);

// A random input: a set-up followed by its image, noise or mostly
// instructions and idioms the scan reacts to, mixed with addresses inside the
// image (table entries, literals, code pointers).
std::vector<std::uint8_t> random_finder_input(std::mt19937& rng);

// The finder an input describes (remaps, regions, entry bounds and the literal
// pointer switch, over `image`, which it fills and which must outlive it),
// and the seeds the input names (probe flag in bit 0 of flags), not yet added.
// The image is cut to max_image bytes.
std::unique_ptr<FunctionFinder> make_random_finder(const std::uint8_t* data, std::size_t size,
                                                   std::vector<std::uint8_t>& image,
                                                   std::vector<FinderSeed>& seeds,
                                                   std::size_t max_image = SIZE_MAX);

} // namespace armv4t::test
