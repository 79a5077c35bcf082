// Lines at HBlank, frames at VBlank, whole frames on request, and the affine
// reference latches that make a line start where the hardware's internal
// reference registers stand.
#include <cstring>
#include <utility>

#include "gba/host_fast.hpp"
#include "gba/ppu/compose.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "gba/ppu/ppu.hpp"
#include "gba/ppu/render/layers.hpp"
#include "gba/ppu/render/packed.hpp"
#include "gba/ppu/render/rgb.hpp"

namespace gba {

namespace {

// The compositor reads the display registers only.
constexpr std::uint32_t kRegisterImageBytes = kRegDisplayEnd;
static_assert(kPpuLines == 160);

// These are offsets into the register image, not register values, so one step_latch can serve both
// affine backgrounds.
struct AffineRegisters {
    std::uint32_t x;  // BGxX
    std::uint32_t y;  // BGxY
    std::uint32_t pb; // BGxPB
    std::uint32_t pd; // BGxPD
};

constexpr AffineRegisters kBg2{kRegBg2x, kRegBg2y, kRegBg2pb, kRegBg2pd};
constexpr AffineRegisters kBg3{kRegBg3x, kRegBg3y, kRegBg3pb, kRegBg3pd};

// Shifting left by 4 drops the unused top bits and puts bit 27 in the sign position; the signed
// shift back then copies it down. 0x0FFFFF00 becomes 0xFFFFF000 and then -256, which is -1.0 in
// 20.8.
std::int32_t sign_extend28(std::uint32_t v) {
    return static_cast<std::int32_t>(v << 4) >> 4;
}

void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reloads the point from the registers where the guest rewrote them (or on line
// 0), writes the line's start into the image so that the compositor's
// register + line x PB lands on it, then steps the point by PB and PD.
void step_latch(AffineLatch& l, std::uint8_t* image, std::uint32_t line, const AffineRegisters& r) {
    // X and Y reload separately: a guest write to BGxX in mid-frame moves only the X point, while
    // Y keeps the sum it has built up.
    const bool first = line == 0;
    if (first || !l.x_valid || l.x_written) {
        l.ref_x = sign_extend28(ppu_read32(image, r.x));
        l.x_valid = 1;
    }
    if (first || !l.y_valid || l.y_written) {
        l.ref_y = sign_extend28(ppu_read32(image, r.y));
        l.y_valid = 1;
    }
    l.x_written = 0;
    l.y_written = 0;

    // PB and PD are signed 16-bit steps. They are sign-extended first and then made unsigned, so
    // that the products and sums below wrap instead of overflowing a signed type.
    const auto pb = static_cast<std::uint32_t>(static_cast<std::int16_t>(ppu_read16(image, r.pb)));
    const auto pd = static_cast<std::uint32_t>(static_cast<std::int16_t>(ppu_read16(image, r.pd)));
    const auto x = static_cast<std::uint32_t>(l.ref_x);
    const auto y = static_cast<std::uint32_t>(l.ref_y);
    store32(image + r.x, (x - line * pb) & 0x0FFFFFFF);
    store32(image + r.y, (y - line * pd) & 0x0FFFFFFF);
    l.ref_x = sign_extend28(x + pb);
    l.ref_y = sign_extend28(y + pd);
}

} // namespace

// Without a write count there is nothing to prove a row unchanged, so the null pointer makes the
// line compose afresh and invalidates its key.
void GbaPpu::render_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                         const std::uint8_t* vram, const std::uint8_t* oam,
                         const std::uint8_t* palette) {
    render_line_keyed(line, dispcnt, io, vram, oam, palette, nullptr);
}

void GbaPpu::render_line_reusing(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                                 const std::uint8_t* vram, const std::uint8_t* oam,
                                 const std::uint8_t* palette, std::uint64_t video_writes) {
    render_line_keyed(line, dispcnt, io, vram, oam, palette, &video_writes);
}

// A key records neither the observer nor these three hooks, so a matching key would say nothing
// about their effect. While one of them is set, each line is composed.
bool GbaPpu::reuse_allowed() const {
    return g_host_fast_forms && observer == nullptr && g_ppu_bg2_bitmap == nullptr &&
           g_ppu_obj_remap == nullptr && g_ppu_sprite_overlay == nullptr;
}

// Brings the row to `colors`, two bytes a pixel, by rewriting as little as it can. It relies on
// key.colors being exactly what the row shows while the key is valid and direct, and keeps that
// true on each path. The caller updates the other key fields afterwards, because the old `valid`
// and `direct` are read here.
void GbaPpu::store_direct(std::uint32_t line, const std::uint8_t* colors, LineKey& key) {
    constexpr std::size_t kBytes = sizeof key.colors;
    std::uint8_t* row = render_buffer.data() + line * kPpuLineStride;
    const bool mine = key.valid && key.direct;
    if (mine && std::memcmp(key.colors, colors, kBytes) == 0) {
        ++lines_matched;
        return;
    }
    // This row holds no known colours, but the published one does. Copying its pixels together
    // with its colours gives the loop below a true base to compare with.
    const LineKey& published = (*present_keys_)[line];
    if (!mine && published.valid && published.direct) {
        // Start from the published row, which is a copy's row of it.
        std::memcpy(row, present_buffer.data() + line * kPpuLineStride, kPpuLineStride);
        std::memcpy(key.colors, published.colors, kBytes);
    } else if (!mine) {
        // Neither buffer has a row of known colours, so the whole line is converted.
        std::memcpy(key.colors, colors, kBytes);
        ppu_store_color_line(key.colors, kPpuLineWidth, row);
        return;
    }
    // Runs of groups that differ, each written out whole.
    const auto* held = reinterpret_cast<const std::uint8_t*>(key.colors);
    std::uint32_t x = 0;
    bool any = false;
    while (x < kPpuLineWidth) {
        if (ppu_same_color_group(held + 2 * x, colors + 2 * x)) {
            x += kPpuColorGroup;
            continue;
        }
        // If groups 2 and 3 differ and group 4 matches, x stands at group 2 and `end` stops at
        // group 4, so one call writes both. key.colors is changed only inside the run, after its
        // groups were compared.
        std::uint32_t end = x + kPpuColorGroup;
        while (end < kPpuLineWidth && !ppu_same_color_group(held + 2 * end, colors + 2 * end))
            end += kPpuColorGroup;
        std::memcpy(key.colors + x, colors + 2 * x, 2 * std::size_t{end - x});
        ppu_store_color_groups(key.colors + x, (end - x) / kPpuColorGroup, row + 3 * x);
        any = true;
        x = end;
    }
    // The row copied from the published buffer may already have had these colours.
    if (!any)
        ++lines_matched;
}

// Both sets are cleared, since either can vouch for a row. Clearing `valid` is enough: `view`,
// `direct` and the stored colours are trusted only together with it.
void GbaPpu::forget_lines() {
    for (LineKeys& keys : keys_)
        for (LineKey& k : keys)
            k.valid = 0;
}

void GbaPpu::render_line_keyed(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                               const std::uint8_t* vram, const std::uint8_t* oam,
                               const std::uint8_t* palette, const std::uint64_t* video_writes) {
    // The observer is given the guest's own registers, before the latches alter the copy, and is
    // called even when drawing is off.
    if (observer != nullptr)
        observer->on_line(*this, line, dispcnt, io, vram, oam, palette);

    std::uint8_t image[kRegisterImageBytes];
    static_assert(sizeof image == kImageBytes);
    std::memcpy(image, io, sizeof image);
    // The latches step before the early return below, so lines that are not drawn still advance
    // the reference points. Each call is one step, so a line passed twice would shift the lines
    // after it.
    step_latch(bg2_latch, image, line, kBg2);
    step_latch(bg3_latch, image, line, kBg3);

    if (!rendering_enabled || line >= kPpuLines)
        return;
    // Set for reused rows too: the row in render_buffer is then current, and settle_render_buffer
    // must not replace it.
    composed_[line] = 1;
    std::uint8_t* out = render_buffer.data();
    if (!has_margins()) {
        LineKey& key = (*render_keys_)[line];
        if (video_writes == nullptr || !reuse_allowed()) {
            // The row is about to change without a record of what made it, so the old key must not
            // match later.
            key.valid = 0;
            ppu_compose_line(out, line, dispcnt, image, vram, oam, palette);
            return;
        }
        // The image is compared after the latches patched it, so a moved affine start counts as a
        // change. The write count is left out, because `held` below needs to know about the
        // registers alone.
        auto same_registers = [&](const LineKey& k) {
            return k.valid && k.dispcnt == dispcnt && k.vram == vram && k.oam == oam &&
                   k.palette == palette && std::memcmp(k.image, image, sizeof image) == 0;
        };
        // An equal write count stands for unchanged video memory, which saves comparing the memory
        // itself.
        auto same = [&](const LineKey& k) {
            return k.valid && k.video_writes == *video_writes && same_registers(k);
        };
        if (same(key)) {
            ++lines_reused;
            return;
        }
        // After a swap the row from the last frame is in the published buffer.
        const LineKey& published = (*present_keys_)[line];
        if (same(published)) {
            std::memcpy(out + line * kPpuLineStride, present_buffer.data() + line * kPpuLineStride,
                        kPpuLineStride);
            // The key travels with the pixels, so that the next frame can match this row in place.
            key = published;
            ++lines_reused;
            return;
        }
        // A line of bitmap colours alone writes what differs from a row of
        // them. While its registers stand, its colours are where they were.
        std::uint16_t scratch[kPpuLineWidth];
        // `view` is the colours' offset in vram plus one, leaving 0 for none: a line at offset 480
        // is stored as 481. With the registers unchanged the colours can be read there directly,
        // even though the write count has moved.
        const bool held = key.view != 0 && same_registers(key);
        const std::uint8_t* colors =
            held ? vram + (key.view - 1)
                 : ppu_direct_line_colors(scratch, line, dispcnt, image, vram, palette);
        if (colors != nullptr) {
            store_direct(line, colors, key);
            if (held) {
                key.video_writes = *video_writes; // the rest of the key stands
                return;
            }
            // Set only after store_direct, which would otherwise take the old key.colors for the
            // contents of a row the compositor drew.
            key.direct = 1;
            const auto* own = reinterpret_cast<const std::uint8_t*>(scratch);
            // Colours built in `scratch` vanish on return, so they leave no view to come back to.
            key.view = colors == own ? 0 : static_cast<std::uint32_t>(colors - vram) + 1;
        } else {
            ppu_compose_line(out, line, dispcnt, image, vram, oam, palette);
            // key.colors no longer describes this row, so a later direct line must not compare
            // against it.
            key.direct = 0;
            key.view = 0;
        }
        key.vram = vram;
        key.oam = oam;
        key.palette = palette;
        key.video_writes = *video_writes;
        key.dispcnt = dispcnt;
        std::memcpy(key.image, image, sizeof image);
        key.valid = 1;
        return;
    }
    const std::uint32_t width = frame_width();
    if (line == 0) {
        // The extra lines show the registers as they stand when line 0 starts.
        const auto top = static_cast<std::int32_t>(margin_top);
        const auto bottom = static_cast<std::int32_t>(margin_bottom);
        // The counters are signed so that a top margin of 8 runs y from -8 to -1; a bottom margin
        // of 8 then runs from 160 to 167.
        for (std::int32_t y = -top; y < 0; ++y)
            ppu_compose_line_wide(out, y, dispcnt, io, vram, oam, palette, width, margin_left,
                                  margin_top);
        for (std::int32_t y = kPpuLines; y < static_cast<std::int32_t>(kPpuLines) + bottom; ++y)
            ppu_compose_line_wide(out, y, dispcnt, io, vram, oam, palette, width, margin_left,
                                  margin_top);
    }
    // Picture lines use the patched image, so affine backgrounds follow the latches.
    ppu_compose_line_wide(out, static_cast<std::int32_t>(line), dispcnt, image, vram, oam, palette,
                          width, margin_left, margin_top);
}

// Draws the line from the reference points where `other` stands and steps only this object's
// copies. Call it before `other` renders the same line, or the points will already be one step
// further on.
void GbaPpu::render_line_with_latches(const GbaPpu& other, std::uint32_t line,
                                      std::uint16_t dispcnt, const std::uint8_t* io,
                                      const std::uint8_t* vram, const std::uint8_t* oam,
                                      const std::uint8_t* palette) {
    bg2_latch = other.bg2_latch;
    bg3_latch = other.bg3_latch;
    render_line(line, dispcnt, io, vram, oam, palette);
}

// After a swap render_buffer holds an older frame. Rows composed since then are kept and the rest
// are taken from the published frame, so this must run before composed_ is cleared or the buffers
// swap again.
void GbaPpu::settle_render_buffer() {
    if (!render_stale_)
        return;
    render_stale_ = false;
    const std::size_t stride = std::size_t{frame_width()} * 3;
    auto copy_row = [&](std::uint32_t y) {
        std::memcpy(render_buffer.data() + y * stride, present_buffer.data() + y * stride, stride);
    };
    for (std::uint32_t line = 0; line < kPpuLines; ++line) {
        if (composed_[line])
            continue;
        // Buffer rows count from the top margin, while keys count picture lines.
        copy_row(margin_top + line);
        (*render_keys_)[line] = (*present_keys_)[line];
    }
    if (!composed_[0]) { // line 0 composes the margin rows
        for (std::uint32_t y = 0; y < margin_top; ++y)
            copy_row(y);
        for (std::uint32_t y = margin_top + kPpuLines; y < frame_height(); ++y)
            copy_row(y);
    }
}

// Publishes the frame by swapping buffers when allowed, else by copying. An observer forces the
// copy, so both buffers hold the frame when on_frame runs. With rendering off the buffers stay as
// they are, but the frame is still announced.
void GbaPpu::end_frame(bool may_swap) {
    if (rendering_enabled) {
        settle_render_buffer();
        if (may_swap && g_host_fast_forms && observer == nullptr) {
            render_buffer.swap(present_buffer);
            // The key sets change places with the buffers, so each still describes its own rows.
            std::swap(render_keys_, present_keys_);
            // The rows not composed before the next publish are settled then.
            render_stale_ = true;
            ++frames_swapped;
        } else {
            std::memcpy(present_buffer.data(), render_buffer.data(), frame_bytes());
            if (g_host_fast_forms) {
                *present_keys_ = *render_keys_;
            } else {
                // The copy replaced the published rows, so their old keys no longer apply.
                for (LineKey& k : *present_keys_)
                    k.valid = 0;
            }
        }
    }
    composed_.fill(0);
    frame_ready = 1;
    if (observer != nullptr)
        observer->on_frame(*this);
}

// Draws all lines from one state of the registers, without latches, so changes made between lines
// do not show. The object's buffers and keys are untouched.
bool GbaPpu::render_frame(std::span<std::uint8_t> out, std::uint16_t dispcnt,
                          const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                          const std::uint8_t* palette) const {
    // One reading of the geometry: `out` was sized for it.
    const std::uint32_t left = margin_left;
    const std::uint32_t right = margin_right;
    const std::uint32_t top = margin_top;
    const std::uint32_t bottom = margin_bottom;
    const std::uint32_t width = 240 + left + right;
    const std::uint32_t height = kPpuLines + top + bottom;
    // A plain frame needs 240 x 160 x 3 = 115,200 bytes. A shorter span is refused before anything
    // is written.
    if (out.size() < std::size_t{width} * height * 3)
        return false;
    if ((left | right | top | bottom) == 0) {
        for (std::uint32_t y = 0; y < kPpuLines; ++y)
            ppu_compose_line(out.data(), y, dispcnt, io, vram, oam, palette);
        return true;
    }
    const auto first = -static_cast<std::int32_t>(top);
    const auto end = static_cast<std::int32_t>(kPpuLines + bottom);
    for (std::int32_t y = first; y < end; ++y)
        ppu_compose_line_wide(out.data(), y, dispcnt, io, vram, oam, palette, width, left, top);
    return true;
}

void GbaPpu::render_and_publish_frame(std::uint16_t dispcnt, const std::uint8_t* io,
                                      const std::uint8_t* vram, const std::uint8_t* oam,
                                      const std::uint8_t* palette) {
    render_frame(render_buffer, dispcnt, io, vram, oam, palette);
    // Every row of the frame is new, and none from a latched line.
    render_stale_ = false;
    // These rows were drawn without keys, so the old ones must go before end_frame passes them on.
    // The stale flag is cleared first for a similar reason: composed_ was not set for these rows,
    // and settling would copy the published frame over them.
    for (LineKey& k : *render_keys_)
        k.valid = 0;
    end_frame();
}

} // namespace gba
