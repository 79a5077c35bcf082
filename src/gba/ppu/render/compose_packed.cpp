// The quick compositor. Per line it decides what can matter: without a window
// every layer shows everywhere; when no colour effect can change a pixel only
// the top record is kept and the effect stage is a colour conversion; a bitmap
// alone over the backdrop is sampled straight into colours (copied when it is
// unrotated and unscaled).
#include <algorithm>
#include <cstring>

#include "gba/ppu/render/affine.hpp"
#include "gba/ppu/render/backgrounds.hpp"
#include "gba/ppu/render/packed.hpp"
#include "gba/ppu/render/rgb.hpp"

namespace gba {

namespace {

// True when no pixel of the line can blend or change brightness. A sprite may be
// semi-transparent, which blends whatever the mode, and is a first target then.
bool effects_plain(std::uint16_t bldcnt, const EffectParams& e, bool sprites) {
    const bool any_first = (bldcnt & kBldcntFirstAll) != 0 || sprites;
    const bool any_second = (bldcnt & kBldcntSecondAll) != 0;
    const bool alpha = any_second && (sprites || (e.mode == kBlendAlpha && any_first));
    return !alpha && !(e.brightness && any_first);
}

void fill_range(std::uint8_t* control, const WindowRange& r, std::uint8_t value) {
    const auto fill = [&](std::uint32_t from, std::uint32_t to) {
        to = std::min(to, kPpuLineWidth);
        if (from < to)
            std::memset(control + from, value, to - from);
    };
    if (r.left <= r.right) {
        fill(r.left, r.right);
    } else {
        fill(0, r.right);
        fill(r.left, kPpuLineWidth);
    }
}

// The window control of every x, painted from the lowest window up.
void build_control(PackedLine& c) {
    if (!(c.dispcnt & kDispcntWindows)) {
        std::memset(c.control, kPpuControlAll, sizeof c.control);
        return;
    }
    std::uint8_t mask[kPpuLineWidth];
    const std::uint8_t* obj_mask = nullptr;
    if (c.dispcnt & kDispcntObjWindow) {
        std::memset(mask, 0, sizeof mask);
        ppu_build_obj_window_mask(mask, c.line, c.dispcnt, c.vram, c.oam);
        obj_mask = mask;
    }
    const WindowState w = ppu_window_state(c.io, c.dispcnt, static_cast<std::int32_t>(c.line),
                                           obj_mask, kPpuLineWidth);
    std::memset(c.control, w.winout & kPpuControlAll, sizeof c.control);
    if (obj_mask != nullptr) {
        const auto inside = static_cast<std::uint8_t>((w.winout >> 8) & kPpuControlAll);
        for (std::uint32_t x = 0; x < kPpuLineWidth; ++x) {
            if (obj_mask[x])
                c.control[x] = inside;
        }
    }
    if (w.win1_line)
        fill_range(c.control, w.win1, static_cast<std::uint8_t>((w.winin >> 8) & kPpuControlAll));
    if (w.win0_line)
        fill_range(c.control, w.win0, static_cast<std::uint8_t>(w.winin & kPpuControlAll));
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { // b > 0
    return -floor_div(-a, b);
}

// One line of a bitmap into colours; pixels outside it (or transparent) keep
// what `colors` holds. kBytes: 2 direct colour, 1 paletted.
template <std::uint32_t kBytes>
void sample_bitmap(std::uint16_t* colors, const BitmapLayout& b, AffineWalk w,
                   const std::uint8_t* bitmap, const std::uint8_t* palette) {
    const auto width = static_cast<std::int32_t>(kPpuLineWidth);
    const auto pixel = [&](std::uint32_t offset, std::uint16_t& color) {
        if constexpr (kBytes == 2) {
            std::memcpy(&color, bitmap + offset, 2);
        } else if (const std::uint8_t index = bitmap[offset]) {
            color = ppu_palette_color(palette, index);
        }
    };
    if (w.pa == 0x100 && w.pc == 0) {
        // Unrotated and unscaled: a run of one bitmap row.
        const std::int32_t by = w.y >> 8;
        const std::int32_t bx = w.x >> 8;
        const std::int32_t x0 = std::clamp(-bx, 0, width);
        const std::int32_t x1 = std::clamp(b.width - bx, 0, width);
        if (by < 0 || by >= b.height || x0 >= x1)
            return;
        const auto first = static_cast<std::uint32_t>(bx + x0 + b.width * by);
        if constexpr (kBytes == 2) {
            std::memcpy(colors + x0, bitmap + 2 * first, 2 * static_cast<std::size_t>(x1 - x0));
        } else {
            for (std::int32_t x = x0; x < x1; ++x)
                pixel(first + static_cast<std::uint32_t>(x - x0), colors[x]);
        }
        return;
    }
    const auto w_limit = static_cast<std::uint32_t>(b.width);
    const auto h_limit = static_cast<std::uint32_t>(b.height);
    if (w.pc == 0) {
        // One bitmap row, stepped through at PA: the columns that land inside it
        // are one run, found by division.
        const std::int32_t by = w.y >> 8;
        if (static_cast<std::uint32_t>(by) >= h_limit)
            return;
        const std::uint32_t row = kBytes * static_cast<std::uint32_t>(b.width * by);
        const std::int64_t start = w.x;
        const std::int64_t last = std::int64_t{b.width} * 256 - 1; // of X + x * PA
        std::int64_t x0 = 0;
        std::int64_t x1 = width;
        if (w.pa == 0) {
            // Every column shows the same bitmap pixel.
            if (start < 0 || start > last)
                return;
            std::uint16_t color = colors[0];
            pixel(row + kBytes * static_cast<std::uint32_t>(start >> 8), color);
            std::fill(colors, colors + width, color);
            return;
        }
        if (w.pa > 0) {
            x0 = std::max<std::int64_t>(x0, ceil_div(-start, w.pa));
            x1 = std::min<std::int64_t>(x1, floor_div(last - start, w.pa) + 1);
        } else {
            x0 = std::max<std::int64_t>(x0, ceil_div(start - last, -w.pa));
            x1 = std::min<std::int64_t>(x1, floor_div(start, -w.pa) + 1);
        }
        for (std::int64_t x = x0; x < x1; ++x) {
            const auto bx = static_cast<std::uint32_t>((start + x * w.pa) >> 8);
            pixel(row + kBytes * bx, colors[x]);
        }
        return;
    }
    for (std::int32_t x = 0; x < width; ++x, w.x += w.pa, w.y += w.pc) {
        const std::int32_t bx = w.x >> 8;
        const std::int32_t by = w.y >> 8;
        if (static_cast<std::uint32_t>(bx) < w_limit && static_cast<std::uint32_t>(by) < h_limit)
            pixel(kBytes * static_cast<std::uint32_t>(bx + b.width * by), colors[x]);
    }
}

// BG2 of a bitmap mode alone over the backdrop, on a line without windows,
// sprites or effects: its colours are sampled straight into `scratch`, or with
// `view` pointed at when they stand in VRAM as one row. Null when the line is
// not such.
const std::uint8_t* direct_colors(std::uint16_t* scratch, bool plain, std::uint32_t line,
                                  std::uint16_t dispcnt, const std::uint8_t* io,
                                  const std::uint8_t* vram, const std::uint8_t* palette,
                                  bool view) {
    const std::uint32_t mode = dispcnt & kDispcntMode;
    if (!plain || mode < 3 || mode > 5 || !(dispcnt & kDispcntBg2) ||
        (dispcnt & (kDispcntObj | kDispcntWindows)))
        return nullptr;
    const BitmapLayout b = ppu_bitmap_layout(dispcnt);
    // Then every pixel of the bitmap lies inside VRAM.
    if (b.base + b.bytes * static_cast<std::uint32_t>(b.width * b.height) > kPpuVramSize)
        return nullptr;
    const AffineWalk w = ppu_affine_walk(io, kRegBg2pa, line);
    const auto width = static_cast<std::int32_t>(kPpuLineWidth);
    if (view && b.bytes == 2 && w.pa == 0x100 && w.pc == 0) {
        // One whole bitmap row: the colours stand in VRAM as they are.
        const std::int32_t by = w.y >> 8;
        const std::int32_t bx = w.x >> 8;
        if (bx >= 0 && by >= 0 && by < b.height && b.width - bx >= width)
            return vram + b.base + 2 * static_cast<std::uint32_t>(bx + b.width * by);
    }
    const std::uint16_t backdrop = ppu_palette_color(palette, 0);
    for (std::uint32_t x = 0; x < kPpuLineWidth; ++x)
        scratch[x] = backdrop;
    if (b.bytes == 2)
        sample_bitmap<2>(scratch, b, w, vram + b.base, palette);
    else
        sample_bitmap<1>(scratch, b, w, vram + b.base, palette);
    return reinterpret_cast<const std::uint8_t*>(scratch);
}

} // namespace

const std::uint8_t* ppu_direct_line_colors(std::uint16_t* scratch, std::uint32_t line,
                                           std::uint16_t dispcnt, const std::uint8_t* io,
                                           const std::uint8_t* vram, const std::uint8_t* palette) {
    if (dispcnt & kDispcntForcedBlank)
        return nullptr;
    const bool plain = effects_plain(ppu_read16(io, kRegBldcnt), ppu_effect_params(io),
                                     (dispcnt & kDispcntObj) != 0);
    return direct_colors(scratch, plain, line, dispcnt, io, vram, palette, true);
}

void ppu_compose_line_packed(std::uint8_t* row, std::uint32_t line, std::uint16_t dispcnt,
                             const std::uint8_t* io, const std::uint8_t* vram,
                             const std::uint8_t* oam, const std::uint8_t* palette) {
    const std::uint16_t bldcnt = ppu_read16(io, kRegBldcnt);
    const EffectParams effects = ppu_effect_params(io);
    const bool sprites = dispcnt & kDispcntObj;
    const bool plain = effects_plain(bldcnt, effects, sprites);
    std::uint16_t colors[kPpuLineWidth];
    if (direct_colors(colors, plain, line, dispcnt, io, vram, palette, false) != nullptr) {
        ppu_store_color_line(colors, kPpuLineWidth, row);
        return;
    }

    PackedLine c;
    static_cast<LineSources&>(c) = ppu_line_sources(line, dispcnt, io, vram, oam, palette);
    c.two = !plain;
    build_control(c);

    const PackedFlags backdrop_flags = ppu_packed_bg_flags(bldcnt, kPpuLayerBackdrop);
    const std::uint16_t backdrop = ppu_palette_color(palette, 0);
    const PackedPixel backdrop_pixel[2] = {
        ppu_packed(kPpuKeyBackdrop, backdrop | backdrop_flags.low[0]),
        ppu_packed(kPpuKeyBackdrop, backdrop | backdrop_flags.low[1]),
    };
    if (dispcnt & kDispcntWindows) {
        for (std::uint32_t x = 0; x < kPpuLineWidth; ++x)
            c.top[x] = backdrop_pixel[ppu_packed_effects(c.control[x])];
    } else {
        std::fill(c.top, c.top + kPpuLineWidth, backdrop_pixel[1]);
    }
    if (c.two)
        std::fill(c.below, c.below + kPpuLineWidth, kPackedEmpty);

    ppu_draw_backgrounds(c);
    if (sprites)
        ppu_packed_sprites(c);
    ppu_effect_line_packed(c.top, c.below, kPpuLineWidth, effects, plain, row);
}

} // namespace gba
