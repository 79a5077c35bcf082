// One line of the widened frame: the picture at column P, backgrounds that
// continue into the margins, the sprite pass and the hooks' extra sprite
// pixels, colour effects per column, then the margin rules.
#include "gba/ppu/compose_wide.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gba/ppu/render/backgrounds.hpp"
#include "gba/ppu/render/objects.hpp"
#include "gba/ppu/render/wide.hpp"

namespace gba {

namespace {

// The entry point at the bottom checks the frame geometry, settles rows that are wholly black or
// white, and otherwise fills one WideLine on the stack that the helpers share. Window control per
// column must come first, because the backdrop and the sprites read it. The backdrop then resets
// both records of each column, so that later layers can be inserted by key. The effect stage turns
// the records into RGB bytes, and margins are blacked last, on those bytes. Arrays are indexed by
// frame column, which is picture x plus c.offset.
constexpr std::uint8_t kObjBit = kWinObj;

// Window control per column. Answers true in the case where a provider is
// installed without margin fill and the picture's control is not uniform:
// then the margins take no layer and are painted black at output.
bool build_controls(WideLine& c) {
    // With windows off, c.window is not filled on this path; only c.control is.
    if (!(c.dispcnt & kDispcntWindows)) {
        std::memset(c.control, kPpuControlAll, c.width);
        return false;
    }
    const std::uint8_t* mask = nullptr;
    // On an extra line the mask stays null, so a negative line number is never cast to unsigned
    // for the mask builder. The array is cleared first because the builder expects a zeroed mask.
    if (c.picture_line && (c.dispcnt & kDispcntObjWindow)) {
        std::memset(c.obj_mask, 0, sizeof c.obj_mask);
        ppu_build_obj_window_mask(c.obj_mask, static_cast<std::uint32_t>(c.line), c.dispcnt, c.vram,
                                  c.oam);
        mask = c.obj_mask;
    }
    c.window = ppu_window_state(c.io, c.dispcnt, c.line, mask, kPpuLineWidth);
    std::uint8_t* picture = c.control + c.offset;
    bool uniform = true;
    for (std::uint32_t x = 0; x < kPpuLineWidth; ++x) {
        picture[x] = ppu_window_control(c.window, x);
        uniform = uniform && picture[x] == picture[0];
    }
    // Margins normally count as outside the windows and take WINOUT. With a provider and no margin
    // fill they copy the picture instead: if every column holds 0x1F they get 0x1F, but if one
    // column differs they get 0.
    std::uint8_t margin = c.window.winout & kPpuControlAll;
    bool non_uniform = false;
    if (c.provider != nullptr && !c.margin_fill) {
        non_uniform = !uniform;
        margin = uniform ? picture[0] : 0;
    }
    std::memset(c.control, margin, c.offset);
    const std::uint32_t right = c.offset + kPpuLineWidth;
    // The caller has limited the offset to width - 240, so this length cannot wrap. With width 320
    // and offset 40, the margins are columns 0-39 and 280-319.
    std::memset(c.control + right, margin, c.width - right);
    return non_uniform;
}

void fill_backdrop(WideLine& c) {
    const std::uint16_t color = ppu_palette_color(c.palette, 0);
    // Only the effects bit of the control changes a backdrop pixel, so two prebuilt variants serve
    // the whole line.
    const LayerPixel pixel[2] = {
        ppu_make_pixel(color, kPpuKeyBackdrop, kPpuLayerBackdrop,
                       ppu_bg_flags(c.bldcnt, kPpuLayerBackdrop, 0)),
        ppu_make_pixel(color, kPpuKeyBackdrop, kPpuLayerBackdrop,
                       ppu_bg_flags(c.bldcnt, kPpuLayerBackdrop, kPpuControlEffects)),
    };
    for (std::uint32_t j = 0; j < c.width; ++j) {
        c.top[j] = pixel[(c.control[j] & kPpuControlEffects) ? 1 : 0];
        c.below[j] = kPpuEmptyPixel;
    }
}

// The line provider's records: colour (bit 15: none), priority, order,
// semi-transparent, one unread byte.
void provided_sprites(WideLine& c) {
    std::int32_t x0 = 0;
    std::int32_t count = 0;
    const std::uint8_t* records = g_ppu_obj_line_provider(c.line, &x0, &count);
    const auto w = static_cast<std::int32_t>(kPpuWideMaxWidth);
    // These bounds also keep x0 + k well inside 32 bits in the loop.
    if (records == nullptr || count < 1 || count > w || x0 < -w || x0 > w)
        return;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t x = x0 + k;
        // On a picture line the columns inside the picture belong to the regular sprite pass, so
        // records there are dropped rather than drawn twice.
        if (c.picture_line && ppu_picture_x(x))
            continue;
        // Record x is relative to the picture: with offset 40, x = -40 lands in column 0 and x =
        // -41 is dropped.
        const std::int64_t column = std::int64_t{x} + c.offset;
        if (column < 0 || column >= c.width)
            continue;
        const auto j = static_cast<std::uint32_t>(column);
        const std::uint8_t control = c.control[j];
        // Margin fill overrides the window's sprite bit, but the control still gates the effects
        // flag below.
        if (!(control & kObjBit) && !c.margin_fill)
            continue;
        const std::uint8_t* r = records + static_cast<std::size_t>(k) * kPpuObjLineRecordSize;
        const auto color = static_cast<std::uint16_t>(r[0] | r[1] << 8);
        if ((color & 0x8000) || r[2] > 3)
            continue;
        // Priority outweighs order: priority 2 with order 5 gives 517, behind any priority 1
        // pixel, whose key is at most 383. On equal keys the pixel already stored stays in front.
        const std::int32_t key = r[2] * 256 + (r[3] & 0x7F);
        const bool semi = r[4] != 0;
        if (LayerPixel* slot = ppu_insert_slot(c.top[j], c.below[j], key)) {
            ppu_fill_pixel(*slot, color, key, kPpuLayerObj, ppu_obj_flags(c.bldcnt, semi, control));
            // This has to follow ppu_fill_pixel, which resets the field to 0.
            slot->semi_transparent = semi;
        }
    }
}

// Blacks columns from up to but not including to; an empty or reversed range writes nothing.
void black(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
    if (to > from)
        std::memset(row + std::size_t{from} * 3, 0, std::size_t{to - from} * 3);
}

} // namespace

void ppu_compose_line_wide(std::uint8_t* out, std::int32_t line, std::uint16_t dispcnt,
                           const std::uint8_t* io, const std::uint8_t* vram,
                           const std::uint8_t* oam, const std::uint8_t* palette,
                           std::uint32_t width, std::uint32_t left, std::uint32_t top) {
    const std::int64_t row_index = std::int64_t{line} + top;
    // The width test comes before the subtraction, which would otherwise wrap for a narrow frame.
    // Lines above the picture are negative: with top 40, line -40 is row 0. The buffer must reach
    // through the row addressed here.
    if (row_index < 0 || width < kPpuLineWidth || width > kPpuWideMaxWidth ||
        left > width - kPpuLineWidth)
        return;
    const std::size_t stride = std::size_t{width} * 3;
    std::uint8_t* row = out + static_cast<std::size_t>(row_index) * stride;
    const bool picture_line = ppu_picture_y(line);
    // Extra lines are composed only with margin fill, a provider and no pillarbox. This test
    // precedes forced blank, so other extra lines stay black even while the picture is blanked to
    // white.
    if (!picture_line &&
        !(g_ppu_margin_fill && g_ppu_extended_view_provider != nullptr && !g_ppu_pillarbox)) {
        std::memset(row, 0, stride);
        return;
    }
    if (dispcnt & kDispcntForcedBlank) {
        std::memset(row, 0xFF, stride);
        return;
    }

    WideLine c;
    c.io = io;
    c.vram = vram;
    c.oam = oam;
    c.palette = palette;
    c.line = line;
    c.dispcnt = dispcnt;
    c.bldcnt = ppu_read16(io, kRegBldcnt);
    c.width = width;
    // A non-negative view offset replaces left and is clamped so that 240 columns still fit: at
    // width 320, an offset of 100 becomes 80.
    c.offset = g_ppu_view_offset >= 0
                   ? std::min(static_cast<std::uint32_t>(g_ppu_view_offset), width - kPpuLineWidth)
                   : left;
    c.picture_line = picture_line;
    c.margin_fill = g_ppu_margin_fill != 0;
    c.remap = g_ppu_bg_column_remap;
    c.remap_mask = g_ppu_bg_column_remap_mask;
    c.policy = g_ppu_bg_column_policy;
    c.policy_mask = g_ppu_bg_column_policy_mask;
    c.provider = g_ppu_extended_view_provider;

    const bool non_uniform = build_controls(c);
    fill_backdrop(c);
    ppu_draw_backgrounds(c);

    // The bitmap is not drawn here, and while it is installed neither is the overlay.
    if (g_ppu_bg2_bitmap == nullptr && sprite_overlay_valid(g_ppu_sprite_overlay))
        ppu_blend_sprite_overlay(*g_ppu_sprite_overlay, c.top, c.below, c.control, width,
                                 static_cast<std::int32_t>(c.offset), line, c.bldcnt);

    if (dispcnt & kDispcntObj) {
        if (picture_line) {
            const ObjLineTarget target{c.top, c.below, c.control, width,
                                       static_cast<std::int32_t>(c.offset)};
            ppu_draw_sprites_wide(target, static_cast<std::uint32_t>(line), dispcnt, c.bldcnt, vram,
                                  oam, palette);
        }
        // The provider also runs on picture lines, where it supplies the margins; on extra lines
        // it is the only sprite source.
        if (g_ppu_obj_line_provider != nullptr && !g_ppu_pillarbox)
            provided_sprites(c);
    }

    ppu_effect_line(c.top, c.below, width, ppu_effect_params(io), row);

    const std::uint32_t right = c.offset + kPpuLineWidth;
    // A non-uniform line blacks both margins whatever the flags say. Otherwise the flags count
    // only if DISPCNT enables at least one background; with none enabled, the margins keep their
    // composed pixels.
    if (non_uniform) {
        black(row, 0, c.offset);
        black(row, right, width);
    } else if (dispcnt & (0xFu << kDispcntBgShift)) {
        if (g_ppu_pillarbox || g_ppu_blank_left_margin)
            black(row, 0, c.offset);
        if (g_ppu_pillarbox || g_ppu_blank_right_margin)
            black(row, right, width);
    }
}

} // namespace gba
