// Register and memory images for widened-frame and mod-hook tests, with a
// frame of the largest geometry, and a guard that puts every process-wide
// picture hook back to its start value.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gba/ppu/compose.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"

namespace gba::test {

// Both compose calls write from the start of the same frame but with different row lengths: 240
// pixels for plain(), `width` for wide(). Read the result of plain() with px() and that of wide()
// with at().
struct WideRig {
    std::vector<std::uint8_t> io = std::vector<std::uint8_t>(1024, 0);
    std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(0x18000, 0);
    std::vector<std::uint8_t> oam = std::vector<std::uint8_t>(1024, 0);
    std::vector<std::uint8_t> pal = std::vector<std::uint8_t>(1024, 0);
    // The 0xAB fill lets a test tell untouched bytes from composed ones.
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(896 * 864 * 3, 0xAB);
    std::uint32_t width = 240;
    std::uint32_t left = 0;
    std::uint32_t top = 0;

    // Zeroed OAM would mean 128 visible 8x8 sprites at (0, 0). Bit 9 without bit 8 in attribute 0
    // disables an entry.
    WideRig() {
        // Every sprite off until a test places one.
        for (std::uint32_t i = 0; i < 128; ++i)
            obj(i, 0x0200, 0, 0);
    }
    // Takes a byte offset and stores the low byte first, as the guest does.
    void reg(std::uint32_t off, std::uint16_t v) {
        io[off] = static_cast<std::uint8_t>(v);
        io[off + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void reg32(std::uint32_t off, std::uint32_t v) {
        reg(off, static_cast<std::uint16_t>(v));
        reg(off + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // Entries 0..255 are BG colours and 256..511 are OBJ colours.
    void color(std::uint32_t index, std::uint16_t c) {
        pal[index * 2] = static_cast<std::uint8_t>(c);
        pal[index * 2 + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    void vram16(std::uint32_t off, std::uint16_t v) {
        vram[off] = static_cast<std::uint8_t>(v);
        vram[off + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // An entry takes 8 bytes, but three halfwords are written; the fourth holds affine parameters
    // and keeps its value.
    void obj(std::uint32_t i, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2) {
        const std::uint16_t a[3] = {a0, a1, a2};
        for (int k = 0; k < 3; ++k) {
            oam[i * 8 + 2 * k] = static_cast<std::uint8_t>(a[k]);
            oam[i * 8 + 2 * k + 1] = static_cast<std::uint8_t>(a[k] >> 8);
        }
    }
    // A 16-colour OBJ tile filled with colour index `index`.
    void obj_tile(std::uint32_t tile, std::uint8_t index) {
        // Each byte holds two texels, so index 5 is stored as 0x55. The index must be at most 15,
        // or its upper bits would spill into the other texel.
        for (std::uint32_t b = 0; b < 32; ++b)
            vram[0x10000 + tile * 32 + b] = static_cast<std::uint8_t>(index | index << 4);
    }
    // margins(8, 16) gives a width of 264 with screen column 0 at frame column 8. Call it before
    // wide() and leave it alone until at() has read the frame, because both use the current width
    // and top.
    void margins(std::uint32_t l, std::uint32_t r, std::uint32_t t = 0) {
        left = l;
        width = 240 + l + r;
        top = t;
    }
    void plain(std::uint32_t line, std::uint16_t dispcnt) {
        ppu_compose_line(frame.data(), line, dispcnt, io.data(), vram.data(), oam.data(),
                         pal.data());
    }
    // The line is signed: with a top margin of 16, line -16 is the first row of the frame.
    void wide(std::int32_t line, std::uint16_t dispcnt) {
        ppu_compose_line_wide(frame.data(), line, dispcnt, io.data(), vram.data(), oam.data(),
                              pal.data(), width, left, top);
    }
    // Pixel at column j of widened line `line`.
    std::array<std::uint8_t, 3> at(std::uint32_t j, std::int32_t line) const {
        // The line must not lie above -top, or the index would wrap to a huge unsigned value.
        const std::uint8_t* p = &frame[((line + static_cast<std::int32_t>(top)) * width + j) * 3];
        return {p[0], p[1], p[2]};
    }
    // Pixel x of plain line `line`.
    std::array<std::uint8_t, 3> px(std::uint32_t x, std::uint32_t line) const {
        const std::uint8_t* p = &frame[(line * 240 + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline std::array<std::uint8_t, 3> rgb_of(std::uint16_t c) {
    // Repeating the top bits below maps 0 to 0 and 31 to 255; 16 becomes 132.
    const auto e = [](unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); };
    return {e(c & 31), e((c >> 5) & 31), e((c >> 10) & 31)};
}

inline std::string str(const std::array<std::uint8_t, 3>& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%u,%u,%u)", p[0], p[1], p[2]);
    return buf;
}

inline void reset_picture_hooks() {
    ppu_reset_wide_hooks();
    g_ppu_view_offset = -1;
    ppu_clear_mod_hooks();
}

// Start values before and after each test.
struct HookGuard {
    // Resetting on entry covers hooks left by earlier code; resetting in the destructor also
    // covers a test that an ASSERT ends early.
    HookGuard() { reset_picture_hooks(); }
    ~HookGuard() { reset_picture_hooks(); }
};

} // namespace gba::test
