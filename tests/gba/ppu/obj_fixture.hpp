// A machine for sprite tests: OAM, OBJ tiles painted from a picture function,
// and colours that name the texel they came from. OBJ palette entry 256 + k holds
// BGR555 value k, so a sprite pixel of colour index k reads back as k; the
// backdrop is white, which no index gives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gba/ppu/compose.hpp"
#include "support/ppu_scene_host.hpp"

namespace halvane::test {

inline constexpr std::uint16_t kObjBackdrop = 0x7FFF;

struct ObjMachine {
    std::unique_ptr<SceneMachine> m = std::make_unique<SceneMachine>();
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(kFrameBytes, 0);

    ObjMachine() {
        for (std::uint32_t i = 0; i < 128; ++i)
            m->oam[i * 4] = 0x0200; // disabled
        m->palette[0] = kObjBackdrop;
        for (std::uint16_t k = 1; k < 256; ++k)
            m->palette[256 + k] = k;
    }

    void reg(std::uint32_t offset, std::uint16_t v) { m->io[offset / 2] = v; }
    void obj(std::uint32_t i, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2) {
        m->oam[i * 4 + 0] = a0;
        m->oam[i * 4 + 1] = a1;
        m->oam[i * 4 + 2] = a2;
    }
    void affine(std::uint32_t group, std::int16_t pa, std::int16_t pb, std::int16_t pc,
                std::int16_t pd) {
        m->oam[group * 16 + 3] = static_cast<std::uint16_t>(pa);
        m->oam[group * 16 + 7] = static_cast<std::uint16_t>(pb);
        m->oam[group * 16 + 11] = static_cast<std::uint16_t>(pc);
        m->oam[group * 16 + 15] = static_cast<std::uint16_t>(pd);
    }
    void vram8(std::uint32_t addr, std::uint8_t v) {
        if (addr >= 0x18000)
            return;
        std::uint16_t& h = m->vram[addr / 2];
        h = (addr & 1) ? static_cast<std::uint16_t>((h & 0x00FF) | (v << 8))
                       : static_cast<std::uint16_t>((h & 0xFF00) | v);
    }
    // Gives texel (c, r) of a w x h sprite whose first tile is `tile` the colour
    // index code(c, r), laid out as the hardware reads it in 1D or 2D mapping.
    // Bytes past the end of VRAM are not written.
    template <class Code>
    void paint(std::uint32_t tile, int w, int h, bool colors256, bool one_d, Code code) {
        const std::uint32_t units = colors256 ? 2 : 1;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const std::uint32_t tx = static_cast<std::uint32_t>(c / 8);
                const std::uint32_t ty = static_cast<std::uint32_t>(r / 8);
                const std::uint32_t unit =
                    tile + (one_d ? (ty * static_cast<std::uint32_t>(w / 8) + tx) * units
                                  : ty * 32 + tx * units);
                const std::uint32_t pr = static_cast<std::uint32_t>(r % 8);
                const std::uint32_t pc = static_cast<std::uint32_t>(c % 8);
                const auto v = static_cast<std::uint8_t>(code(c, r));
                const std::uint32_t base = 0x10000 + unit * 32;
                if (colors256) {
                    vram8(base + pr * 8 + pc, v);
                } else {
                    const std::uint32_t addr = base + pr * 4 + pc / 2;
                    if (addr >= 0x18000)
                        continue;
                    const std::uint8_t old = static_cast<std::uint8_t>(
                        (addr & 1) ? m->vram[addr / 2] >> 8 : m->vram[addr / 2] & 0xFF);
                    vram8(addr, (pc & 1) ? static_cast<std::uint8_t>((old & 0x0F) | (v << 4))
                                         : static_cast<std::uint8_t>((old & 0xF0) | (v & 15)));
                }
            }
        }
    }
    // BG n (0-2) solid in one colour: 16-colour tile n + 1 of colour index n + 1,
    // screen block 28 + n.
    void bg_solid(std::uint32_t n, std::uint16_t color, std::uint16_t priority) {
        m->palette[n + 1] = color;
        for (std::uint32_t i = 0; i < 16; ++i)
            m->vram[(n + 1) * 16 + i] = static_cast<std::uint16_t>((n + 1) * 0x1111);
        for (std::uint32_t i = 0; i < 1024; ++i)
            m->vram[(28 + n) * 0x400 + i] = static_cast<std::uint16_t>(n + 1);
        reg(0x08 + 2 * n, static_cast<std::uint16_t>(((28 + n) << 8) | priority));
    }

    void compose(std::uint16_t dispcnt, std::uint32_t first = 0, std::uint32_t last = 159) {
        m->io[0] = dispcnt;
        for (std::uint32_t line = first; line <= last; ++line)
            gba::ppu_compose_line(frame.data(), line, dispcnt, m->io_bytes(), m->vram_bytes(),
                                  m->oam_bytes(), m->palette_bytes());
    }
    // The shown colour as BGR555 (bit 15 clear).
    std::uint16_t px(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &frame[(y * 240 + x) * 3];
        return static_cast<std::uint16_t>((p[0] >> 3) | ((p[1] >> 3) << 5) | ((p[2] >> 3) << 10));
    }
};

inline std::string hex4(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

} // namespace halvane::test
