// The OBJ-window mask: the pixels covered by opaque texels of OBJ-window
// sprites. Such sprites are never drawn, and the remap hook does not move them.
#include "gba/ppu/render/obj_remap.hpp"
#include "gba/ppu/render/objects.hpp"

namespace gba {

void ppu_build_obj_window_mask(std::uint8_t mask[kPpuLineWidth], std::uint32_t line,
                               std::uint16_t dispcnt, const std::uint8_t* vram,
                               const std::uint8_t* oam) {
    const auto l = static_cast<std::int32_t>(line);
    for (std::uint32_t i = kPpuObjCount; i-- > 0;) {
        ObjEntry e;
        if (!ppu_obj_decode(oam, i, dispcnt, e) || e.mode != kPpuObjWindow)
            continue;
        ObjSpan s;
        const bool on_line = e.affine ? ppu_obj_affine_span(e, e.x, e.y, l, oam, s)
                                      : ppu_obj_regular_span(e, e.x, e.y, kObjRemapScaleOne, l, s);
        if (!on_line)
            continue;
        ppu_obj_walk(
            e, s, ppu_obj_tiles(e, dispcnt, vram), 0, kPpuLineWidth,
            [&](std::uint32_t col) { return mask[col] == 0; },
            [&](std::uint32_t col, std::uint32_t) { mask[col] = 1; });
    }
}

} // namespace gba
