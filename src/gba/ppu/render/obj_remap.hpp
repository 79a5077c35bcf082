// The sprite remap hook: a mod may move, scale or hide sprites in a screen
// region. The sprite pass asks it once per sprite and line.
#pragma once

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kObjRemapUnchanged = 0;
inline constexpr std::uint32_t kObjRemapMoved = 1;
inline constexpr std::uint32_t kObjRemapHidden = 2;
inline constexpr std::uint32_t kObjRemapScaleOne = 256;

// x, y: the sprite's position, rewritten when it is moved by the installed
// record (none, or an invalid one, changes nothing); w, h: the size used
// for the region test (the box of an affine sprite). Result: the code in the low
// 32 bits, the scale (1/256 units, 256 = unscaled) in the high 32 bits.
std::uint64_t obj_remap_apply(std::int32_t* x, std::int32_t* y, std::int32_t w, std::int32_t h,
                              std::uint32_t tile, bool allow_scale, std::uint32_t oam_index);

// v / 256 to the nearest integer, halves away from zero.
inline std::int64_t obj_remap_round(std::int64_t v) {
    return v >= 0 ? (v + 128) >> 8 : -((128 - v) >> 8);
}

inline std::uint32_t obj_remap_code(std::uint64_t result) {
    return static_cast<std::uint32_t>(result);
}

inline std::uint32_t obj_remap_scale(std::uint64_t result) {
    return static_cast<std::uint32_t>(result >> 32);
}

} // namespace gba
