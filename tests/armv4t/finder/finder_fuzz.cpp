// Any input gives a finder set-up (image, base, seeds, regions, remaps) that
// scans without reading outside the image and keeps the record invariants.
#include "finder_random.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problems = armv4t::test::run_random_finder(data, size);
    if (!problems.empty()) {
        std::fprintf(stderr, "%s\n", problems.c_str());
        std::abort();
    }
    return 0;
}
