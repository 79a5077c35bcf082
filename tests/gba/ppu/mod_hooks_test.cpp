// The picture mod hooks: which remap records are valid, where the remap moves,
// scales and hides sprites, the BG2 bitmap with the patch kept above it, and
// the sprite overlay's weights.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gba/ppu/render/obj_remap.hpp"
#include "wide_rig.hpp"

namespace gba::test {
namespace {

// Centre (100, 80), half size (20, 20), moved to (40, 80), unscaled.
ObjRemap region_record() {
    // Zeroing matters: a stray value in a reserved field, or in a patch field while the patch is
    // off, makes the record invalid. The region spans x 80 to 120 and y 60 to 100, and moves 60 to
    // the left.
    ObjRemap r{};
    r.version = 9;
    r.src_center_x = 100;
    r.src_center_y = 80;
    r.dst_center_x = 40;
    r.dst_center_y = 80;
    r.half_width = 20;
    r.half_height = 20;
    return r;
}

// The code and scale are unpacked from the returned 64-bit value; x and y are the position after
// the call.
struct Moved {
    std::uint32_t code;
    std::uint32_t scale;
    std::int32_t x, y;
};

Moved apply(std::int32_t x, std::int32_t y, std::int32_t w = 16, std::int32_t h = 16,
            std::uint32_t tile = 0, bool allow_scale = true, std::uint32_t index = 0) {
    // x and y are this function's own copies, passed by pointer so the remap can rewrite them
    // without touching the caller's values.
    const std::uint64_t r = obj_remap_apply(&x, &y, w, h, tile, allow_scale, index);
    return Moved{obj_remap_code(r), obj_remap_scale(r), x, y};
}

class ModHooks : public ::testing::Test {
protected:
    // As a fixture member the guard is built before the test body and destroyed after the body's
    // own records and rigs are gone.
    HookGuard guard;
};

TEST_F(ModHooks, InvalidRecordsChangeNoSprite) {
    const ObjRemap base = region_record();
    // The base must be valid first; otherwise the cases below would be refused for some other
    // reason and prove nothing.
    ASSERT_TRUE(obj_remap_valid(&base));
    EXPECT_FALSE(obj_remap_valid(nullptr));
    struct Case {
        const char* what;
        std::function<void(ObjRemap&)> spoil;
    };
    // Each case breaks one rule and keeps the others. The scale cases also select tiles, because a
    // scale without tile select is refused on its own.
    const Case cases[] = {
        {"version 8", [](ObjRemap& r) { r.version = 8; }},
        {"scale 127",
         [](ObjRemap& r) {
             r.flags = OBJ_REMAP_TILE_SELECT;
             r.tile_count_a = 1;
             r.scale = 127;
         }},
        {"scale 257",
         [](ObjRemap& r) {
             r.flags = OBJ_REMAP_TILE_SELECT;
             r.tile_count_a = 1;
             r.scale = 257;
         }},
        {"scale 200 without tile select", [](ObjRemap& r) { r.scale = 200; }},
        {"OAM mask without tile select", [](ObjRemap& r) { r.flags = OBJ_REMAP_OAM_MASK; }},
        {"half width 241", [](ObjRemap& r) { r.half_width = 241; }},
        {"patch tile x 60 + w 5",
         [](ObjRemap& r) {
             r.patch_enabled = 1;
             r.patch_bg_mask = 1;
             // 60 + 5 = 65 runs one past the 64 tile columns. The valid patch further down uses 59
             // + 5 = 64, which just fits.
             r.patch_src_tile_x = 60;
             r.patch_src_tiles_w = 5;
             r.patch_src_tiles_h = 1;
             r.patch_dst_w = 1;
             r.patch_dst_h = 1;
         }},
        {"patch field without patch", [](ObjRemap& r) { r.patch_dst_w = 1; }},
        {"tile range A past 1024",
         [](ObjRemap& r) {
             r.flags = OBJ_REMAP_TILE_SELECT;
             // 1000 + 25 = 1025, one more than the 1024 sprite tiles.
             r.tile_first_a = 1000;
             r.tile_count_a = 25;
         }},
        {"reserved field", [](ObjRemap& r) { r.reserved1 = 1; }},
    };
    for (const Case& c : cases) {
        ObjRemap r = base;
        c.spoil(r);
        EXPECT_FALSE(obj_remap_valid(&r)) << c.what;
        // The spoiled record is installed all the same. The sprite at (90, 70) lies in the region
        // and would move to x 30 under the base record, so an unchanged position shows the record
        // is ignored.
        ppu_set_obj_remap(&r);
        const Moved m = apply(90, 70);
        EXPECT_EQ(m.code, kObjRemapUnchanged) << c.what;
        EXPECT_EQ(m.scale, 256u) << c.what;
        EXPECT_EQ(m.x, 90) << c.what;
        EXPECT_EQ(m.y, 70) << c.what;
    }
    // A valid patch passes.
    ObjRemap r = base;
    r.patch_enabled = 1;
    r.patch_bg_mask = 1;
    r.patch_src_tile_x = 59;
    r.patch_src_tiles_w = 5;
    r.patch_src_tiles_h = 1;
    r.patch_dst_w = 240;
    r.patch_dst_h = 160;
    EXPECT_TRUE(obj_remap_valid(&r));
}

TEST_F(ModHooks, RemapMovesSpritesOfTheRegion) {
    ObjRemap r = region_record();
    ppu_set_obj_remap(&r);
    EXPECT_EQ(ppu_obj_remap(), &r);
    // The sprite's centre is (98, 78), inside the region. It shifts by 40 - 100 = -60 in x and by
    // 0 in y.
    Moved m = apply(90, 70);
    EXPECT_EQ(m.code, kObjRemapMoved);
    EXPECT_EQ(m.x, 30);
    EXPECT_EQ(m.y, 70);
    m = apply(130, 70);
    EXPECT_EQ(m.code, kObjRemapUnchanged) << "neither corner nor centre (138, 78) inside";
    EXPECT_EQ(m.x, 130);

    // The installed record is edited in place with no second call to the setter, so the remap must
    // read it afresh at each use.
    r.flags = OBJ_REMAP_TILE_SELECT;
    r.tile_first_a = 10;
    r.tile_count_a = 4;
    r.scale = 128;
    m = apply(90, 70, 16, 16, 12);
    EXPECT_EQ(m.code, kObjRemapMoved);
    EXPECT_EQ(m.scale, 128u);
    // At half scale the centre (98, 78), 2 left of and 2 above the region's centre, lands 1 left
    // of and 1 above the new one, at (39, 79). The sprite is now 8 wide, so its corner is 4 back,
    // at (35, 75).
    EXPECT_EQ(m.x, 35);
    EXPECT_EQ(m.y, 75);
    // With scaling refused the sprite keeps its size and is only shifted: 90 - 60 = 30.
    m = apply(90, 70, 16, 16, 12, false);
    EXPECT_EQ(m.scale, 256u) << "affine sprites are never scaled";
    EXPECT_EQ(m.x, 30);
}

TEST_F(ModHooks, RoundsHalvesAwayFromZero) {
    // The argument counts 256ths: -128 is exactly minus a half and goes to -1, while -127 is
    // nearer to 0.
    EXPECT_EQ(obj_remap_round(-128), -1);
    EXPECT_EQ(obj_remap_round(-127), 0);
    EXPECT_EQ(obj_remap_round(128), 1);
    EXPECT_EQ(obj_remap_round(127), 0);
}

TEST_F(ModHooks, OamMaskHidesEveryUnlistedSprite) {
    ObjRemap r = region_record();
    r.flags = OBJ_REMAP_TILE_SELECT | OBJ_REMAP_OAM_MASK;
    r.tile_first_a = 10;
    r.tile_count_a = 1;
    ppu_set_obj_remap(&r);
    // These are the first and last sprites of each 64-bit half of the mask. Both halves are zero
    // here, and the position and tile are outside the selection, so nothing spares them.
    for (std::uint32_t index : {0u, 63u, 64u, 127u})
        EXPECT_EQ(apply(-50, 200, 8, 8, 0, true, index).code, kObjRemapHidden) << index;
    // Bit 63 of the high half stands for sprite 64 + 63 = 127. Being listed only spares it from
    // hiding; it is not moved.
    r.oam_mask_hi = 1ull << 63;
    EXPECT_EQ(apply(-50, 200, 8, 8, 0, true, 127).code, kObjRemapUnchanged);
    // Sprite 5 is not listed, but its tile 10 is in range and it lies in the region, so being
    // selected takes precedence over the mask.
    EXPECT_EQ(apply(90, 70, 16, 16, 10, true, 5).code, kObjRemapMoved) << "selected";
}

TEST_F(ModHooks, ScaledSpriteIsDrawnAtItsScaledSize) {
    WideRig m;
    for (std::uint32_t t = 0; t < 4; ++t)
        m.obj_tile(t, 1);
    m.color(257, 0x7C00);
    m.obj(0, 0x0000 | 70, 0x4000 | 90, 0); // 16 x 16 at (90, 70), tiles 0..3 (1D)
    ObjRemap r = region_record();
    r.flags = OBJ_REMAP_TILE_SELECT;
    r.tile_first_a = 0;
    r.tile_count_a = 1;
    r.scale = 128;
    ppu_set_obj_remap(&r);
    const std::string sprite = str(rgb_of(0x7C00));
    for (std::uint32_t line = 70; line < 90; ++line) {
        m.plain(line, 0x1040);
        for (std::uint32_t x = 25; x < 50; ++x) {
            const bool inside = x >= 35 && x < 43 && line >= 75 && line < 83;
            ASSERT_EQ(str(m.px(x, line)) == sprite, inside) << "x " << x << " line " << line;
        }
    }
}

// Mode 0 with BG0 (priority 0) showing colour 0x03E0 over tile column 0 only,
// a patch that keeps that tile, and the bitmap (blue) installed.
struct BitmapScene {
    // The hooks are given the addresses of r and the bitmap's data, so the scene must stay alive
    // and in place while lines are drawn.
    WideRig m;
    std::vector<std::uint16_t> bitmap = std::vector<std::uint16_t>(240 * 160, 0x7C00);
    ObjRemap r = region_record();

    BitmapScene() {
        m.reg(0x08, 0x0800); // BG0: 16 colours, map at 0x4000, tiles at 0
        for (std::uint32_t b = 32; b < 64; ++b)
            m.vram[b] = 0x11; // tile 1: colour 1
        m.color(1, 0x03E0);
        m.vram16(0x4000, 1); // map (0, 0): tile 1
        r.patch_enabled = 1;
        r.patch_bg_mask = 1;
        r.patch_src_tiles_w = 1;
        r.patch_src_tiles_h = 1;
        r.patch_dst_w = 240;
        r.patch_dst_h = 160;
        ppu_set_obj_remap(&r);
        ppu_set_bg2_bitmap(bitmap.data());
        m.obj_tile(0, 3);
        m.color(256 + 3, 0x001F);
    }
};

TEST_F(ModHooks, BitmapKeepsThePatchAndShowsSpritesAbove) {
    BitmapScene s;
    // DISPCNT turns on BG0 alone. The bitmap shows although BG2 is off.
    s.m.plain(2, 0x0100);
    EXPECT_EQ(str(s.m.px(3, 2)), str(rgb_of(0x03E0))) << "patch pixel";
    EXPECT_EQ(str(s.m.px(8, 2)), str(rgb_of(0x7C00))) << "bitmap";
    s.m.plain(9, 0x0100);
    EXPECT_EQ(str(s.m.px(3, 9)), str(rgb_of(0x7C00))) << "line 9 is outside the patch tile";

    for (std::uint16_t priority = 0; priority < 4; ++priority) {
        s.m.obj(0, 20, 50, static_cast<std::uint16_t>(priority << 10));
        s.m.plain(22, 0x1140);
        EXPECT_EQ(str(s.m.px(52, 22)), str(rgb_of(0x001F))) << "priority " << priority;
    }

    // Not drawn in the widened frame.
    s.m.margins(8, 8);
    s.m.wide(2, 0x0100);
    // Eight margin columns plus picture x 8 is the same spot that showed the bitmap before.
    EXPECT_EQ(str(s.m.at(8 + 8, 2)), str(rgb_of(0))) << "backdrop, not the bitmap";
}

TEST_F(ModHooks, OverlayWeightsMixSixteenths) {
    WideRig m;
    const std::uint16_t colors[2] = {0x001F, 0x03E0};
    std::uint8_t weights[2] = {0, 0};
    SpriteOverlay o{};
    o.version = 1;
    o.colors = colors;
    o.weights = weights;
    o.x = 10;
    o.y = 5;
    o.width = 2;
    o.height = 1;
    o.stride = 2;
    // The overlay is handed over by pointer. The weight and version are changed later without
    // another call, and the next line drawn must follow them.
    ppu_set_sprite_overlay(&o);
    EXPECT_EQ(ppu_sprite_overlay(), &o);
    m.color(0, 0x7C00); // the backdrop under it
    struct Case {
        std::uint8_t weight;
        std::uint16_t result;
    };
    // At weight 8 red 31 over blue 31 gives 15.5 for each, rounded up to 16, hence 0x4010. Weight
    // 17 is above sixteen sixteenths and, like 0, leaves the backdrop alone.
    for (const Case c : {Case{16, 0x001F}, Case{8, 0x4010}, Case{17, 0x7C00}, Case{0, 0x7C00}}) {
        weights[0] = c.weight;
        m.plain(5, 0);
        EXPECT_EQ(str(m.px(10, 5)), str(rgb_of(c.result))) << "weight " << +c.weight;
    }
    // Over black: red 31 at weight 8 gives red 16.
    m.color(0, 0);
    weights[0] = 8;
    m.plain(5, 0);
    EXPECT_EQ(str(m.px(10, 5)), str(rgb_of(16)));
    m.plain(6, 0);
    EXPECT_EQ(str(m.px(10, 6)), str(rgb_of(0))) << "the overlay covers line 5 only";

    // In the widened frame the overlay sits at picture x + P.
    m.margins(8, 8);
    m.wide(5, 0);
    // The left margin of 8 plus the overlay's x of 10 gives column 18.
    EXPECT_EQ(str(m.at(18, 5)), str(rgb_of(16)));
    // The record was valid when installed, so this needs the version to be checked at drawing time
    // too.
    o.version = 2;
    m.wide(5, 0);
    EXPECT_EQ(str(m.at(18, 5)), str(rgb_of(0))) << "an invalid record stops acting";
}

} // namespace
} // namespace gba::test
