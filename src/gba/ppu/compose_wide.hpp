// The widened frame: one line of W = 240 + left + right pixels for picture lines
// -top .. 159 + bottom, and the process-wide flags that steer its margins (set on
// the guest thread between lines; the run driver resets them at each start).
#pragma once

#include <cstdint>

namespace gba {

// Writes W x 3 bytes at out + (line + top) x W x 3; the caller keeps line + top
// inside the frame. io, vram, oam and palette as for ppu_compose_line.
void ppu_compose_line_wide(std::uint8_t* out, std::int32_t line, std::uint16_t dispcnt,
                           const std::uint8_t* io, const std::uint8_t* vram,
                           const std::uint8_t* oam, const std::uint8_t* palette,
                           std::uint32_t width, std::uint32_t left, std::uint32_t top);

extern int g_ppu_pillarbox;          // both side margins black; no extra lines
extern int g_ppu_margin_fill;        // compose margins whatever the windows say
extern int g_ppu_blank_left_margin;  // left margin black
extern int g_ppu_blank_right_margin; // right margin black

} // namespace gba
