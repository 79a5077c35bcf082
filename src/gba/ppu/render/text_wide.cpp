// Text backgrounds in the widened frame: the map wraps into the margins, and
// the column hooks may move, veto or supply what each column samples.
#include "gba/ppu/render/affine.hpp"
#include "gba/ppu/render/wide.hpp"

namespace gba {

namespace {

// One background's registers, decoded once per line for map_entry and texel. Width and height must
// stay powers of two, because the renderer wraps positions by masking with size - 1.
struct TextBg {
    std::uint32_t hofs;
    std::uint32_t vofs;
    std::uint32_t width; // 256 or 512
    std::uint32_t height;
    std::uint32_t screen_base;
    std::uint32_t char_base;
    bool colors256;
};

// The vertical scroll register sits two bytes after the horizontal one at scroll_offset.
TextBg text_bg(std::uint16_t cnt, const std::uint8_t* io, std::uint32_t scroll_offset) {
    TextBg t;
    t.hofs = ppu_read16(io, scroll_offset) & kBgofsMask;
    t.vofs = ppu_read16(io, scroll_offset + 2) & kBgofsMask;
    t.width = (cnt & kBgcntWide) ? 512 : 256;
    t.height = (cnt & kBgcntTall) ? 512 : 256;
    t.screen_base = bgcnt_screen_base(cnt);
    t.char_base = bgcnt_char_base(cnt);
    t.colors256 = cnt & kBgcntColors256;
    return t;
}

// Expects a position already wrapped into the map. Blocks of 32 x 32 entries run left to right,
// then down: in a 512 x 512 map (300, 260) is block 1 * 2 + 1 = 3, row 0, column 5, so entry 3077
// at byte 6154.
std::uint16_t map_entry(const TextBg& t, const std::uint8_t* vram, std::uint32_t map_x,
                        std::uint32_t map_y) {
    const std::uint32_t block = (map_y / 256) * (t.width / 256) + map_x / 256;
    return ppu_read16(
        vram, t.screen_base + 2 * (block * 1024 + ((map_y / 8) & 31u) * 32 + ((map_x / 8) & 31u)));
}

// Palette entry of the entry's texel at (map_x, map_y), 0 when transparent.
std::uint32_t texel(const TextBg& t, const std::uint8_t* vram, std::uint16_t entry,
                    std::uint32_t map_x, std::uint32_t map_y) {
    const std::uint32_t tile = entry & 0x3FFu;
    const std::uint32_t row = (entry & 0x800) ? 7 - (map_y & 7) : (map_y & 7);
    const std::uint32_t col = (entry & 0x400) ? 7 - (map_x & 7) : (map_x & 7);
    if (t.colors256) {
        const std::uint32_t addr = t.char_base + tile * 64 + row * 8 + col;
        // High 256-colour tile numbers can point past the end of VRAM; such texels count as
        // transparent.
        return addr < kPpuVramSize ? vram[addr] : 0;
    }
    const std::uint8_t pair = vram[t.char_base + tile * 32 + row * 4 + col / 2];
    const std::uint32_t nibble = (col & 1) ? pair >> 4 : pair & 15u;
    // Nibble 0 must stay 0 whatever the bank; entry 0x5000 with nibble 3 gives 5 * 16 + 3 = 83.
    return nibble ? (entry >> 12) * 16u + nibble : 0;
}

} // namespace

// Each column first settles where it samples (sx, sy) and which window control governs it, then
// finds a map entry, then draws the texel. The remap hook is asked first; the column's own window
// test and the policy hook apply only when it returns 0.
void ppu_render_text_bg_wide(WideLine& c, unsigned bg, std::uint32_t cnt_offset,
                             std::uint32_t scroll_offset) {
    const std::uint16_t cnt = ppu_read16(c.io, cnt_offset);
    const TextBg t = text_bg(cnt, c.io, scroll_offset);
    const std::int32_t key = ppu_bg_key(cnt, bg);
    const std::uint8_t layer_bit = static_cast<std::uint8_t>(kWinBg0 << bg);
    // A hook whose mask bit for this background is clear is treated as absent, so the loop need
    // only test the pointer.
    const PpuBgColumnRemap remap = (c.remap_mask >> bg & 1) ? c.remap : nullptr;
    const PpuBgColumnPolicy policy = (c.policy_mask >> bg & 1) ? c.policy : nullptr;
    const PpuExtendedViewProvider provider = c.provider;
    const std::int32_t line = c.line;
    const auto offset = static_cast<std::int32_t>(c.offset);

    // The last map entry read, by tile column and map row.
    std::uint32_t cached_tile_x = ~0u;
    std::uint32_t cached_map_y = ~0u;
    std::uint16_t cached_entry = 0;

    for (std::uint32_t j = 0; j < c.width; ++j) {
        // Buffer column to picture x: with offset 40, column 0 is x -40 and column 40 is x 0.
        const std::int32_t x = static_cast<std::int32_t>(j) - offset;
        const bool margin = !ppu_picture_x(x);
        std::uint8_t control = c.control[j];
        std::int32_t sx = x;
        std::int32_t sy = line;
        int remapped = 0;
        if (remap != nullptr) {
            std::int32_t x_io = x;
            std::int32_t line_io = line;
            remapped = remap(bg, x, line, &x_io, &line_io);
            // Negative hides the column, positive takes the position the hook wrote, and 0 ignores
            // that position.
            if (remapped < 0)
                continue;
            if (remapped > 0) {
                // Must come before the additions below, which rely on small values.
                if (!ppu_hook_in_reach(x_io) || !ppu_hook_in_reach(line_io))
                    continue;
                sx = x_io;
                sy = line_io;
                // A moved column obeys the window at its source, not at its destination. A source
                // outside the picture has no window test and keeps column j's control for its
                // flags.
                if (ppu_picture_x(sx) && ppu_picture_y(sy)) {
                    if (sy == line) {
                        control = c.control[static_cast<std::uint32_t>(sx + offset)];
                    } else {
                        // c.control describes the current line only, so another line's control is
                        // worked out from the registers. The result is negative when the object
                        // window is on and neither rectangular window covers the point, since no
                        // object mask is at hand for that line; the column is then dropped.
                        const int other = ppu_window_control_elsewhere(
                            c.io, c.dispcnt, static_cast<std::uint32_t>(sx), sy);
                        if (other < 0)
                            continue;
                        control = static_cast<std::uint8_t>(other);
                    }
                    if (!(control & layer_bit))
                        continue;
                }
            }
        }
        if (remapped == 0) {
            // With margin_fill set, the margins and lines outside the picture show the background
            // even where the window would hide it.
            const bool ignore_window = c.margin_fill && (margin || !c.picture_line);
            if (!(control & layer_bit) && !ignore_window)
                continue;
            if (policy != nullptr) {
                std::int32_t x_io = x;
                // The policy can hide a column or move it sideways, but the line stays as it is.
                const int r = policy(bg, j, line, &x_io);
                if (r < 0)
                    continue;
                if (r > 0) {
                    if (!ppu_hook_in_reach(x_io))
                        continue;
                    sx = x_io;
                    // A margin column that borrows a picture column also takes over its window
                    // control, and this test holds even under margin_fill. A picture column that
                    // is moved keeps its own control.
                    if (margin && ppu_picture_x(sx)) {
                        control = c.control[static_cast<std::uint32_t>(sx + offset)];
                        if (!(control & layer_bit))
                            continue;
                    }
                }
            }
        }

        // Negative positions wrap correctly through unsigned arithmetic, as the sizes are powers
        // of two: sx -8 with hofs 0 and width 256 gives 248.
        const std::uint32_t map_x = (static_cast<std::uint32_t>(sx) + t.hofs) & (t.width - 1);
        const std::uint32_t map_y = (static_cast<std::uint32_t>(sy) + t.vofs) & (t.height - 1);
        std::uint16_t entry;
        // Tested on the position after any move, so a margin column redirected into the picture
        // never asks the provider. Answer 1 uses the supplied entry, 2 reads the map in VRAM, and
        // any other leaves the column undrawn. A supplied entry still gets its texel from map_x
        // and map_y.
        if (provider != nullptr && (!ppu_picture_x(sx) || !ppu_picture_y(sy))) {
            std::uint16_t supplied = 0;
            const int r = provider(bg, sx, sy, &supplied);
            if (r == 1)
                entry = supplied;
            else if (r == 2)
                entry = map_entry(t, c.vram, map_x, map_y);
            else
                continue;
        } else {
            // The row is part of the cache key because a remap may change sy from one column to
            // the next.
            if (map_x / 8 != cached_tile_x || map_y != cached_map_y) {
                cached_tile_x = map_x / 8;
                cached_map_y = map_y;
                cached_entry = map_entry(t, c.vram, map_x, map_y);
            }
            entry = cached_entry;
        }
        const std::uint32_t index = texel(t, c.vram, entry, map_x, map_y);
        if (index == 0)
            continue;
        ppu_insert_new(c.top[j], c.below[j], ppu_palette_color(c.palette, index), key,
                       static_cast<std::uint8_t>(bg), ppu_bg_flags(c.bldcnt, bg, control));
    }
}

} // namespace gba
