// The sprite remap: a record moves, scales or hides the sprites of a screen
// region. It is checked at every use, so a record that turns invalid stops acting.
#include "gba/ppu/render/obj_remap.hpp"

#include "gba/ppu/mod_hooks.hpp"

namespace gba {

namespace {

// obj_remap_apply decides for one sprite whether it stays, moves or is hidden. It validates the
// installed record, tests the sprite against the source region, then lets tile selection settle
// the outcome or choose a scale. Position is rewritten only on the moved path, and the code and
// scale travel back packed in one value. The later arithmetic relies on the limits set by
// validation.
constexpr std::uint32_t kTiles = 1024;

// The range must be non-empty and end within the 1024 tiles: first 1000 with count 24 passes,
// count 25 fails.
bool range_ok(std::uint32_t first, std::uint32_t count) {
    return first <= kTiles - 1 && count >= 1 && first + count <= kTiles;
}

// A disabled patch must have every other patch field zero, so leftover values invalidate the whole
// record. An enabled one needs a source inside 64 by 64 tiles and a destination inside the 240 by
// 160 screen.
bool patch_ok(const ObjRemap& r) {
    if (r.patch_enabled == 0)
        return r.patch_bg_mask == 0 && r.patch_src_tile_x == 0 && r.patch_src_tile_y == 0 &&
               r.patch_src_tiles_w == 0 && r.patch_src_tiles_h == 0 && r.patch_dst_x == 0 &&
               r.patch_dst_y == 0 && r.patch_dst_w == 0 && r.patch_dst_h == 0;
    const auto fits = [](std::uint32_t at, std::uint32_t n, std::uint32_t end) {
        return at <= end - 1 && n >= 1 && at + n <= end;
    };
    return r.patch_enabled == 1 && r.patch_bg_mask != 0 && r.patch_bg_mask <= 15 &&
           fits(r.patch_src_tile_x, r.patch_src_tiles_w, 64) &&
           fits(r.patch_src_tile_y, r.patch_src_tiles_h, 64) &&
           fits(r.patch_dst_x, r.patch_dst_w, 240) && fits(r.patch_dst_y, r.patch_dst_h, 160);
}

std::uint64_t result(std::uint32_t code, std::uint32_t scale) {
    return static_cast<std::uint64_t>(scale) << 32 | code;
}

// Both edges are included: centre 100 with half width 8 covers 92 to 108, and a half width of 0
// still covers one column.
bool inside(const ObjRemap& r, std::int64_t x, std::int64_t y) {
    return x >= r.src_center_x - r.half_width && x <= r.src_center_x + r.half_width &&
           y >= r.src_center_y - r.half_height && y <= r.src_center_y + r.half_height;
}

// Scales the distance from the source centre and adds it to the destination centre. With src 120,
// v 100, scale 128 and dst 60, the distance -20 becomes -10 and the result is 50.
std::int32_t moved(std::int32_t dst, std::int32_t src, std::int32_t v, std::uint32_t scale) {
    const std::int64_t m = dst + obj_remap_round((static_cast<std::int64_t>(v) - src) * scale);
    // Sprite positions passed in are within a few thousand pixels; keep the
    // result in range whatever comes in.
    return static_cast<std::int32_t>(m < -0x40000000 ? -0x40000000
                                                     : (m > 0x40000000 ? 0x40000000 : m));
}

} // namespace

bool obj_remap_valid(const ObjRemap* r) {
    if (r == nullptr || r->version != OBJ_REMAP_VERSION || r->half_width > 240 ||
        r->half_height > 160 || r->flags > 63 || r->reserved0 != 0 || r->reserved1 != 0)
        return false;
    const bool select = r->flags & OBJ_REMAP_TILE_SELECT;
    if (select && !range_ok(r->tile_first_a, r->tile_count_a))
        return false;
    // A zero count switches the second range off, and its first tile is then not checked.
    if (r->tile_count_b != 0 && !range_ok(r->tile_first_b, r->tile_count_b))
        return false;
    // Zero means no scaling. Other values run from half to full size and need tile selection,
    // since only selected sprites are scaled.
    if (r->scale != 0 && !(select && r->scale >= 128 && r->scale <= 256))
        return false;
    if ((r->flags & OBJ_REMAP_OAM_MASK) && !select)
        return false;
    return patch_ok(*r);
}

std::uint64_t obj_remap_apply(std::int32_t* x, std::int32_t* y, std::int32_t w, std::int32_t h,
                              std::uint32_t tile, bool allow_scale, std::uint32_t oam_index) {
    const ObjRemap* rec = g_ppu_obj_remap;
    if (rec == nullptr || !obj_remap_valid(rec))
        return result(kObjRemapUnchanged, kObjRemapScaleOne);
    const ObjRemap& r = *rec;
    const bool corner = inside(r, *x, *y);
    // The centre catches sprites whose corner lies outside: at x = 80 and 32 wide, the centre is
    // 96, inside a region starting at 92. CORNER_ONLY drops this test for moving, but not for the
    // hiding rules below.
    const bool centre = inside(r, std::int64_t{*x} + (w >> 1), std::int64_t{*y} + (h >> 1));
    const bool corner_only = r.flags & OBJ_REMAP_CORNER_ONLY;
    const bool in_region = corner || (!corner_only && centre);

    std::uint32_t scale = kObjRemapScaleOne;
    if (r.flags & OBJ_REMAP_TILE_SELECT) {
        const bool selected =
            (tile >= r.tile_first_a && tile < std::uint32_t{r.tile_first_a} + r.tile_count_a) ||
            (r.tile_count_b != 0 && tile >= r.tile_first_b &&
             tile < std::uint32_t{r.tile_first_b} + r.tile_count_b);
        if (!selected) {
            // With the OAM mask, an unselected sprite is judged by its index alone, wherever it is
            // on screen. Index 70 reads bit 6 of the high word; indices from 128 up count as
            // unlisted and are hidden.
            if (r.flags & OBJ_REMAP_OAM_MASK) {
                const std::uint64_t mask = oam_index < 64 ? r.oam_mask_lo : r.oam_mask_hi;
                const bool listed = oam_index < 128 && ((mask >> (oam_index & 63)) & 1);
                return result(listed ? kObjRemapUnchanged : kObjRemapHidden, kObjRemapScaleOne);
            }
            // Large means at least 32 pixels in either direction.
            const bool hide =
                (corner || centre) && ((r.flags & OBJ_REMAP_HIDE_OTHERS) ||
                                       ((r.flags & OBJ_REMAP_HIDE_LARGE) && (w > 31 || h > 31)));
            return result(hide ? kObjRemapHidden : kObjRemapUnchanged, kObjRemapScaleOne);
        }
        if (allow_scale && r.scale != 0)
            scale = r.scale;
    }
    // Even a selected sprite is left alone outside the region, and its chosen scale is discarded.
    if (!in_region)
        return result(kObjRemapUnchanged, kObjRemapScaleOne);
    *x = moved(r.dst_center_x, r.src_center_x, *x, scale);
    *y = moved(r.dst_center_y, r.src_center_y, *y, scale);
    return result(kObjRemapMoved, scale);
}

} // namespace gba
