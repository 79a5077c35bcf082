// Any image: the header check and the marker scan stay in bounds and agree.
#include "gba/rom_header.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so any read past the end is caught.
    std::vector<std::uint8_t> image(data, data + size);
    const std::uint8_t* p = image.empty() ? nullptr : image.data();
    gba::RomHeaderInfo info = gba::parse_rom_header(p, size);
    if (info.ok != info.error.empty() || (info.ok && !info.entry_is_branch))
        std::abort();

    std::uint32_t offset = 0;
    std::string marker;
    gba::SaveType type = gba::detect_save_type_checked(p, size, &offset, &marker);
    if (type > gba::kSaveEeprom)
        std::abort();
    if (type != gba::kSaveUnknown &&
        (offset % 4 != 0 || offset + 16 >= size ||
         std::memcmp(image.data() + offset, marker.data(), marker.size()) != 0))
        std::abort();
    if (size >= 0xC0 && type != info.save_type)
        std::abort();
    return 0;
}
