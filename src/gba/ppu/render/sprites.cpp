// The sprite pass: every OAM entry that shows on the line, placed through the
// remap hook, sampled from OBJ VRAM and inserted by priority key. Sprites of
// one priority are in front of backgrounds of that priority, and of two
// sprites the lower OAM index is in front.
#include "gba/ppu/render/obj_remap.hpp"
#include "gba/ppu/render/objects.hpp"
#include "gba/ppu/render/packed.hpp"
#include "gba/ppu/render/wide.hpp"

namespace gba {

namespace {

// Where a sprite stands before and after the remap in the plain frame: its
// signed 9-bit x, wherever the remap puts it.
struct PlainPlacement {
    bool start(const ObjEntry&, std::uint32_t, std::int32_t&) const { return true; }
    bool keep(std::int32_t) const { return true; }
};

// Places entry `index` on the line; false when it does not show there.
template <class Placement>
bool place(const ObjEntry& e, std::uint32_t index, std::int32_t line, const std::uint8_t* oam,
           const Placement& placement, ObjSpan& s) {
    std::int32_t x = e.x;
    std::int32_t y = e.y;
    if (!placement.start(e, index, x))
        return false;
    if (e.affine) {
        // Affine sprites are moved by their box and never scaled.
        const std::uint64_t r =
            obj_remap_apply(&x, &y, ppu_obj_box_w(e), ppu_obj_box_h(e), e.tile, false, index);
        return obj_remap_code(r) != kObjRemapHidden && placement.keep(x) &&
               ppu_obj_affine_span(e, x, y, line, oam, s);
    }
    const std::uint64_t r = obj_remap_apply(&x, &y, e.w, e.h, e.tile, true, index);
    return obj_remap_code(r) != kObjRemapHidden && placement.keep(x) &&
           ppu_obj_regular_span(e, x, y, obj_remap_scale(r), line, s);
}

// Calls draw(entry, span, oam index) for every drawn sprite that shows on the line.
template <class Draw, class Placement = PlainPlacement>
void each_sprite_on_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* oam,
                         Draw&& draw, const Placement& placement = {}) {
    const auto l = static_cast<std::int32_t>(line);
    for (std::uint32_t i = 0; i < kPpuObjCount; ++i) {
        ObjEntry e;
        if (!ppu_obj_decode(oam, i, dispcnt, e) || e.mode >= kPpuObjWindow)
            continue;
        ObjSpan s;
        if (place(e, i, l, oam, placement, s))
            draw(e, s, i);
    }
}

template <bool kTwo> void packed_sprites(PackedLine& c) {
    const std::uint8_t* const control = c.control;
    // The record a sprite pixel must beat to show at all.
    const PackedPixel* const bar = kTwo ? c.below : c.top;
    each_sprite_on_line(
        c.line, c.dispcnt, c.oam, [&](const ObjEntry& e, const ObjSpan& s, std::uint32_t i) {
            const PackedPixel key = ppu_packed(static_cast<std::int32_t>(e.priority * 256 + i), 0);
            const bool semi = e.mode == kPpuObjSemiTransparent;
            const std::uint32_t kind = kPackedObj | (semi ? kPackedSemi : 0);
            const std::uint32_t flags[2] = {
                kind | ppu_packed_flags(ppu_obj_flags(c.bldcnt, semi, 0)),
                kind | ppu_packed_flags(ppu_obj_flags(c.bldcnt, semi, kPpuControlEffects))};
            ppu_obj_walk(
                e, s, ppu_obj_tiles(e, c.dispcnt, c.vram), 0, kPpuLineWidth,
                [&](std::uint32_t col) {
                    return (control[col] & kPpuControlObj) && key < bar[col];
                },
                [&](std::uint32_t col, std::uint32_t entry) {
                    ppu_packed_insert<kTwo>(c, col,
                                            key | ppu_palette_color(c.palette, entry) |
                                                flags[ppu_packed_effects(control[col])]);
                });
        });
}

template <class Placement>
void draw_sprites(const ObjLineTarget& target, std::uint32_t line, std::uint16_t dispcnt,
                  std::uint16_t bldcnt, const std::uint8_t* vram, const std::uint8_t* oam,
                  const std::uint8_t* palette, const Placement& placement) {
    LayerPixel* const top = target.top;
    LayerPixel* const below = target.below;
    const std::uint8_t* const control = target.control;
    // Every sprite pixel has its own key, so the two smallest keys at each x do not
    // depend on the drawing order. Front to back, a pixel already covered by two
    // nearer layers is skipped before its texel is read.
    each_sprite_on_line(
        line, dispcnt, oam,
        [&](const ObjEntry& e, const ObjSpan& s, std::uint32_t i) {
            const auto key = static_cast<std::int32_t>(e.priority * 256 + i);
            const bool semi = e.mode == kPpuObjSemiTransparent;
            const LayerFlags flags[2] = {ppu_obj_flags(bldcnt, semi, 0),
                                         ppu_obj_flags(bldcnt, semi, kPpuControlEffects)};
            const ObjTiles tiles = ppu_obj_tiles(e, dispcnt, vram);
            ppu_obj_walk(
                e, s, tiles, target.offset, target.width,
                [&](std::uint32_t col) {
                    // A pixel that could not reach `below` is never fetched.
                    return (control[col] & kPpuControlObj) && key < below[col].key;
                },
                [&](std::uint32_t col, std::uint32_t entry) {
                    LayerPixel* slot = ppu_insert_slot(top[col], below[col], key);
                    if (!slot)
                        return;
                    const bool effects = control[col] & kPpuControlEffects;
                    ppu_fill_pixel(*slot, ppu_palette_color(palette, entry), key, kPpuLayerObj,
                                   flags[effects ? 1 : 0]);
                    slot->semi_transparent = semi;
                });
        },
        placement);
}

// The widened frame: keep-x hooks may keep the 9-bit x unwrapped, and the
// 240-column clip drops what the remap left outside the picture.
struct WidePlacement {
    const std::uint8_t* oam;
    PpuObjKeepXByAttr by_attr;
    PpuObjKeepXByPos by_pos;
    bool clip;

    bool start(const ObjEntry& e, std::uint32_t index, std::int32_t& x) const {
        if (by_attr == nullptr && by_pos == nullptr)
            return true;
        const std::uint16_t a0 = ppu_read16(oam, index * 8);
        const std::uint16_t a1 = ppu_read16(oam, index * 8 + 2);
        const std::uint16_t a2 = ppu_read16(oam, index * 8 + 4);
        const auto x9 = static_cast<std::int32_t>(a1 & 0x1FFu);
        std::int32_t x_io = x9;
        bool kept = by_attr != nullptr && by_attr(index, a0, a1, a2, &x_io) != 0;
        if (!kept && by_pos != nullptr) {
            x_io = x9;
            kept = by_pos(x9, &x_io) != 0;
        }
        if (!kept) {
            x = e.x;
            return true;
        }
        // An answer beyond reach drops the sprite.
        if (!ppu_hook_in_reach(x_io))
            return false;
        x = x_io;
        return true;
    }
    bool keep(std::int32_t x) const {
        return !clip || (x >= 0 && x < static_cast<std::int32_t>(kPpuLineWidth));
    }
};

} // namespace

void ppu_draw_sprites(const ObjLineTarget& target, std::uint32_t line, std::uint16_t dispcnt,
                      std::uint16_t bldcnt, const std::uint8_t* vram, const std::uint8_t* oam,
                      const std::uint8_t* palette) {
    draw_sprites(target, line, dispcnt, bldcnt, vram, oam, palette, PlainPlacement{});
}

void ppu_draw_sprites_wide(const ObjLineTarget& target, std::uint32_t line, std::uint16_t dispcnt,
                           std::uint16_t bldcnt, const std::uint8_t* vram, const std::uint8_t* oam,
                           const std::uint8_t* palette) {
    const WidePlacement placement{oam, g_ppu_obj_keep_x_by_attr, g_ppu_obj_keep_x_by_pos,
                                  g_ppu_obj_clip_240 != 0};
    draw_sprites(target, line, dispcnt, bldcnt, vram, oam, palette, placement);
}

void ppu_render_sprites(ComposeContext& c) {
    const ObjLineTarget target{c.top, c.below, c.control, kPpuLineWidth, 0};
    ppu_draw_sprites(target, c.line, c.dispcnt, c.bldcnt, c.vram, c.oam, c.palette);
}

void ppu_packed_sprites(PackedLine& c) {
    if (c.two)
        packed_sprites<true>(c);
    else
        packed_sprites<false>(c);
}

} // namespace gba
