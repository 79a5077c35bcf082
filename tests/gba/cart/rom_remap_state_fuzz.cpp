// Any bytes as the remap payload (on a device configured for the image the
// payload names, so it is kept), then translations over the remapped area.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gba/cart/rom_remap.hpp"
#include "gba/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gba::RomRemapDevice dev;
    dev.enabled = 1;
    std::uint64_t stored_size = 0;
    for (int i = 0; i < 8 && std::size_t(1 + i) < size; ++i)
        stored_size |= std::uint64_t{data[1 + i]} << (8 * i);
    dev.rom_size = stored_size;
    gba::SnapshotReader in{data, data + size, true};
    dev.load_state(in);
    std::uint64_t at = 0;
    for (std::uint64_t off = 0; off < 0x2000; off += 3)
        if (dev.translate(off, 1 + off % 4, &at) && (at > dev.rom_size || dev.rom_size - at < 1))
            __builtin_trap();
    for (std::size_t i = gba::RomRemapDevice::kPayloadSize; i + 5 <= size; i += 5)
        dev.write32(0x08800100 | (data[i] & 0x3C),
                    data[i + 1] | data[i + 2] << 8 | data[i + 3] << 16 |
                        static_cast<std::uint32_t>(data[i + 4]) << 24);
    std::vector<std::uint8_t> out;
    dev.save_state(out);
    return 0;
}
