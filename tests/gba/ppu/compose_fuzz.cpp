// Fuzz target: arbitrary display registers, DISPCNT and line over memories made
// from the same input; every read must stay inside the guest arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gba/ppu/compose.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 + 0x60)
        return 0;
    static std::vector<std::uint8_t> frame(240 * 160 * 3);
    std::vector<std::uint8_t> io(data + 3, data + 3 + 0x60);
    std::vector<std::uint8_t> vram(0x18000), oam(1024), palette(1024);
    for (std::size_t i = 0; i < vram.size(); ++i)
        vram[i] = data[i % size];
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = data[(i * 7) % size];
    const auto dispcnt = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    gba::ppu_compose_line(frame.data(), data[2], dispcnt, io.data(), vram.data(), oam.data(),
                          palette.data());
    return 0;
}
