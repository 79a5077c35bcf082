// Fuzz target: arbitrary OAM, DISPCNT, window and blend registers over VRAM made
// from the same input; the sprite pass and the OBJ-window mask must stay inside
// the guest arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gba/ppu/compose.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    static std::vector<std::uint8_t> frame(240 * 160 * 3), vram(0x18000), palette(1024);
    std::vector<std::uint8_t> io(0x60), oam(1024);
    for (std::size_t i = 4; i < size && i - 4 < oam.size(); ++i)
        oam[i - 4] = data[i];
    for (std::size_t i = 0; i < io.size(); ++i)
        io[i] = data[(i * 5 + 3) % size];
    for (std::size_t i = 0; i < vram.size(); ++i)
        vram[i] = data[(i * 3) % size];
    const auto dispcnt = static_cast<std::uint16_t>((data[0] | (data[1] << 8)) | 0x1000);
    gba::ppu_compose_line(frame.data(), data[2] % 160, dispcnt, io.data(), vram.data(), oam.data(),
                          palette.data());
    return 0;
}
