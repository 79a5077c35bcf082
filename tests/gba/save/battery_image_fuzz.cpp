// Battery-save files loaded into each kind of save chip: an image the chip
// takes reads back as itself padded with 0xFF; one it refuses changes
// nothing. The first input byte picks the chip; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gba/save/save_memory.hpp"

namespace {

struct Chip {
    void (gba::GbaSaveMemory::*configure)(std::uint64_t);
    std::uint64_t size;
    bool (gba::GbaSaveMemory::*load)(const std::uint8_t*, std::uint64_t);
    std::vector<std::uint8_t> (gba::GbaSaveMemory::*image)() const;
};

const Chip kChips[] = {
    {&gba::GbaSaveMemory::configure_sram, 32768, &gba::GbaSaveMemory::load_sram,
     &gba::GbaSaveMemory::export_sram},
    {&gba::GbaSaveMemory::configure_flash, 65536, &gba::GbaSaveMemory::load_flash,
     &gba::GbaSaveMemory::export_flash},
    {&gba::GbaSaveMemory::configure_flash, 131072, &gba::GbaSaveMemory::load_flash,
     &gba::GbaSaveMemory::export_flash},
    {&gba::GbaSaveMemory::configure_eeprom, 512, &gba::GbaSaveMemory::load_eeprom,
     &gba::GbaSaveMemory::export_eeprom},
    {&gba::GbaSaveMemory::configure_eeprom, 8192, &gba::GbaSaveMemory::load_eeprom,
     &gba::GbaSaveMemory::export_eeprom},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Chip& chip = kChips[data[0] % (sizeof kChips / sizeof kChips[0])];
    const std::uint8_t* file = data + 1;
    const std::size_t n = size - 1;
    gba::GbaSaveMemory memory;
    (memory.*chip.configure)(chip.size);
    const std::vector<std::uint8_t> before = (memory.*chip.image)();
    if (!(memory.*chip.load)(file, n)) {
        if (n <= chip.size || (memory.*chip.image)() != before)
            std::abort(); // refused an image that fits, or changed the chip anyway
        return 0;
    }
    const std::vector<std::uint8_t> after = (memory.*chip.image)();
    if (n > chip.size || after.size() != chip.size)
        std::abort();
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != (i < n ? file[i] : 0xFF))
            std::abort();
    return 0;
}
