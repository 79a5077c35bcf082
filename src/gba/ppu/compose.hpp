// The 240 x 160 scanline compositor: turns the display registers and the video
// memories into one finished RGB888 line of the plain (unwidened) frame.
#pragma once

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kPpuLineWidth = 240;
inline constexpr std::uint32_t kPpuLines = 160;
inline constexpr std::uint32_t kPpuLineStride = kPpuLineWidth * 3;

// Writes line `line` (0..159; anything else is ignored) at out + line * 720.
// io: the IO register bytes (offset 0 = 0x04000000, little-endian); vram: 0x18000
// bytes; oam: 1 KiB; palette: 512 little-endian BGR555 entries (1 KiB).
// Allocation-free; only reads the memories it is given.
void ppu_compose_line(std::uint8_t* out, std::uint32_t line, std::uint16_t dispcnt,
                      const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                      const std::uint8_t* palette);

} // namespace gba
