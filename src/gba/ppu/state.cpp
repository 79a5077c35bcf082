// The PPU0 payload: timing, frame count, ready flag and the 240 x 160 picture.
// Margins, latches and the margin rows are not stored.
#include <cstring>

#include "gba/ppu/compose.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "gba/ppu/ppu.hpp"

namespace gba {

namespace {

// Row y of the 240-pixel picture inside a frame of the given geometry.
std::size_t picture_row(const GbaPpu& ppu, std::uint32_t y) {
    return (std::size_t{ppu.margin_top} + y) * ppu.frame_width() * 3 +
           std::size_t{ppu.margin_left} * 3;
}

} // namespace

void GbaPpu::save_state(std::vector<std::uint8_t>& out) const {
    out.reserve(out.size() + kStateSize);
    put_u32(out, line);
    put_u32(out, dot);
    put_u32(out, dot_cycles);
    put_u16(out, vcount);
    put_u64(out, frame_count);
    put_u8(out, frame_ready);
    if (!has_margins()) {
        put_bytes(out, present_buffer.data(), kPictureBytes);
        return;
    }
    for (std::uint32_t y = 0; y < kPpuLines; ++y)
        put_bytes(out, present_buffer.data() + picture_row(*this, y), kPpuLineStride);
}

void GbaPpu::load_state(SnapshotReader& in) {
    ppu_clear_mod_hooks();

    std::uint32_t new_line = get_u32(in);
    std::uint32_t new_dot = get_u32(in);
    std::uint32_t new_dot_cycles = get_u32(in);
    (void)get_u16(in); // the chip keeps vcount equal to line
    const std::uint64_t new_frame_count = get_u64(in);
    const bool ready = get_u8(in) != 0;
    // A position the timing never reaches would never wrap to VBlank again.
    if (new_line >= kLinesPerFrame || new_dot >= kDotsPerLine || new_dot_cycles >= kCyclesPerDot) {
        new_line = 0;
        new_dot = 0;
        new_dot_cycles = 0;
        in.ok = false;
    }
    line = new_line;
    dot = new_dot;
    dot_cycles = new_dot_cycles;
    vcount = static_cast<std::uint16_t>(new_line);
    frame_count = new_frame_count;

    const bool whole = in.remaining() >= kPictureBytes;
    if (!whole)
        in.ok = false;
    settle_render_buffer();
    forget_lines();
    if (has_margins()) {
        for (std::uint32_t y = 0; y < kPpuLines; ++y) {
            std::uint8_t* row = render_buffer.data() + picture_row(*this, y);
            if (whole)
                get_bytes(in, row, kPpuLineStride);
            else
                std::memset(row, 0, kPpuLineStride);
        }
        // The present callback renders the widened frame afresh from memory.
        frame_ready = 0;
        g_ppu_blank_left_margin = 0;
        g_ppu_blank_right_margin = 0;
        g_ppu_pillarbox = g_ppu_margin_fill == 0 ? 1 : 0;
    } else {
        if (whole)
            get_bytes(in, present_buffer.data(), kPictureBytes);
        else
            std::memset(present_buffer.data(), 0, kPictureBytes);
        std::memcpy(render_buffer.data(), present_buffer.data(), kPictureBytes);
        frame_ready = ready ? 1 : 0;
    }
    bg2_latch = AffineLatch{};
    bg3_latch = AffineLatch{};
}

} // namespace gba
