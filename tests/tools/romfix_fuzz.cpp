// Any input image and marker must give a fixed image with a valid header.
#include "romfix/rom_header_fix.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvane::romfix;
    // The first byte picks a marker length of 0 to 31, cut to the bytes left. With 4 bytes and a
    // pick of 10, the marker takes 3 and the image is empty.
    std::size_t split = size ? data[0] % 32 : 0;
    if (split + 1 > size)
        split = size ? size - 1 : 0;
    FixOptions opt;
    if (size > 1)
        opt.markers.emplace_back(reinterpret_cast<const char*>(data + 1), split);
    std::vector<std::uint8_t> image(data + (size > 1 ? 1 + split : size), data + size);
    std::string err;
    // A refused image is an accepted outcome; only a reported success is checked.
    if (fix_rom_image(image, opt, &err)) {
        if (image.size() < kHeaderSize || image[0xB2] != 0x96 ||
            image[0xBD] != header_complement(image.data()) || image.size() % 4 != 0)
            std::abort();
    }
    return 0;
}
