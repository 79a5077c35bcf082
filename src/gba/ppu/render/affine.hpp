// The start point and per-pixel steps of one line through an affine background.
#pragma once

#include "gba/ppu/render/layers.hpp"

namespace gba {

struct AffineWalk {
    std::int32_t x; // 20.8 fixed point
    std::int32_t y;
    std::int32_t pa; // step per pixel
    std::int32_t pc;
};

// param_offset: 0x20 for BG2, 0x30 for BG3. The start point is the reference point
// (28-bit signed) plus line x PB and line x PD.
AffineWalk ppu_affine_walk(const std::uint8_t* io, std::uint32_t param_offset, std::uint32_t line);

} // namespace gba
