// Any input gives a finder set-up that runs a whole discovery without reading
// outside the image and returns a consistent result.
#include "jt_random.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problems = armv4t::test::run_random_discovery(data, size, 1024);
    if (!problems.empty()) {
        std::fprintf(stderr, "%s\n", problems.c_str());
        std::abort();
    }
    return 0;
}
