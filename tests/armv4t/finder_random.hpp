// Random finder set-ups for the property test and the fuzz target: the same
// bytes give the same image, base, seeds, regions, remaps and entry bounds.
// The set-up is scanned (seeds, then what they lead to) and every address is
// also put to the reads and probes; the answer lists broken invariants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace armv4t::test {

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

} // namespace armv4t::test
