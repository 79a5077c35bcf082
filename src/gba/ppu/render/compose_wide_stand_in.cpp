// The widened line until backgrounds continue into the margins: the plain
// 240-pixel line at column `left`, black side margins and black extra lines.
// The margin flags change nothing here.
#include "gba/ppu/compose_wide.hpp"

#include <cstddef>
#include <cstring>

#include "gba/ppu/compose.hpp"

namespace gba {

void ppu_compose_line_wide(std::uint8_t* out, std::int32_t line, std::uint16_t dispcnt,
                           const std::uint8_t* io, const std::uint8_t* vram,
                           const std::uint8_t* oam, const std::uint8_t* palette,
                           std::uint32_t width, std::uint32_t left, std::uint32_t top) {
    const std::int64_t row_index = std::int64_t{line} + top;
    if (row_index < 0 || width < kPpuLineWidth || left > width - kPpuLineWidth)
        return;
    const std::size_t stride = std::size_t{width} * 3;
    std::uint8_t* row = out + static_cast<std::size_t>(row_index) * stride;
    std::memset(row, 0, stride);
    if (line < 0 || line >= static_cast<std::int32_t>(kPpuLines))
        return;
    // The plain compositor writes at base + line x 720. Since row_index >= line
    // and the stride is at least 720, the base lies inside this frame.
    std::uint8_t* base = row + std::size_t{left} * 3 - std::size_t(line) * kPpuLineStride;
    ppu_compose_line(base, static_cast<std::uint32_t>(line), dispcnt, io, vram, oam, palette);
}

} // namespace gba
