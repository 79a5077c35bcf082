// Guest memories (the scene machine) for driving the picture chip by hand, and a coordinate
// texture: an affine background whose 8 x 8 tile at map column c, row r is
// solid colour index c + 16 r (palette entry k holds BGR555 k), so the first
// pixel of a line tells which tile the line starts in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gba/ppu/ppu.hpp"
#include "support/ppu_scene_host.hpp"

namespace gba::test {

struct PpuRig {
    std::unique_ptr<halvane::test::SceneMachine> mem =
        std::make_unique<halvane::test::SceneMachine>();
    std::unique_ptr<GbaPpu> ppu = std::make_unique<GbaPpu>();

    const std::uint8_t* io() const { return mem->io_bytes(); }
    const std::uint8_t* vram() const { return mem->vram_bytes(); }
    const std::uint8_t* oam() const { return mem->oam_bytes(); }
    const std::uint8_t* pal() const { return mem->palette_bytes(); }
    std::uint8_t* vram_bytes() { return reinterpret_cast<std::uint8_t*>(mem->vram); }

    void reg(std::uint32_t off, std::uint16_t v) { mem->io[off / 2] = v; }
    void reg32(std::uint32_t off, std::uint32_t v) {
        reg(off, static_cast<std::uint16_t>(v));
        reg(off + 2, static_cast<std::uint16_t>(v >> 16));
    }
    std::uint16_t dispcnt() const { return mem->io[0]; }

    void render_line(std::uint32_t line) {
        ppu->render_line(line, dispcnt(), io(), vram(), oam(), pal());
    }
    void render_lines(std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t y = first; y <= last; ++y)
            render_line(y);
    }

    // Mode 2 with both affine backgrounds on the coordinate texture (128 x 128,
    // wrapping), identity PA and PC; `bg_on` picks BG2 (0x400) or BG3 (0x800).
    void coordinate_texture(std::uint16_t bg_on) {
        for (std::uint32_t k = 0; k < 256; ++k) {
            mem->palette[k] = static_cast<std::uint16_t>(k);
            for (std::uint32_t i = 0; i < 64; ++i)
                vram_bytes()[k * 64 + i] = static_cast<std::uint8_t>(k); // tile k, char base 0
            vram_bytes()[0x4000 + k] = static_cast<std::uint8_t>(k);     // map at screen block 8
        }
        reg(0x0C, 0x2800); // BG2CNT: wrap, screen block 8, char base 0, 128 x 128
        reg(0x0E, 0x2800);
        reg(0x20, 0x100);
        reg(0x30, 0x100);
        reg(0, static_cast<std::uint16_t>(0x0002 | bg_on));
    }
};

// An RGB888 pixel back as the BGR555 value it was expanded from.
inline std::uint16_t bgr555_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] >> 3) | ((p[1] >> 3) << 5) | ((p[2] >> 3) << 10));
}

// The tile (column, row) of the coordinate texture shown at column x of `row`.
struct TilePos {
    int col;
    int row;
    bool operator==(const TilePos&) const = default;
};

inline TilePos tile_at(const std::uint8_t* frame, std::uint32_t width, std::uint32_t row,
                       std::uint32_t x) {
    const std::uint16_t k = bgr555_at(frame + (std::size_t{row} * width + x) * 3);
    return {k & 15, k >> 4};
}

inline std::string str(const TilePos& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "tile (%d, %d)", p.col, p.row);
    return buf;
}

// A 20.8 coordinate in the middle of tile `tile` (wrapping at 16 tiles).
inline std::uint32_t tile_coord(int tile) {
    return static_cast<std::uint32_t>((tile * 8 + 4) * 256) & 0x0FFFFFFF;
}

} // namespace gba::test
