// Host-side memories for the picture scenes, and composing a scene's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "support/ppu_scenes.h"

namespace halvane::test {

struct SceneMachine {
    std::uint16_t io[512] = {};
    std::uint16_t vram[0xC000] = {};
    std::uint16_t oam[512] = {};
    std::uint16_t palette[512] = {};

    ppu_scene_mem mem() { return ppu_scene_mem{io, vram, oam, palette}; }
    const std::uint8_t* io_bytes() const { return reinterpret_cast<const std::uint8_t*>(io); }
    const std::uint8_t* vram_bytes() const { return reinterpret_cast<const std::uint8_t*>(vram); }
    const std::uint8_t* oam_bytes() const { return reinterpret_cast<const std::uint8_t*>(oam); }
    const std::uint8_t* palette_bytes() const {
        return reinterpret_cast<const std::uint8_t*>(palette);
    }
};

inline constexpr std::size_t kFrameBytes = 240 * 160 * 3;

// Composes frame `frame` of the scene's hold into out (115,200 bytes), applying
// the scene's per-line register changes; allocation-free.
void compose_scene_frame(const ppu_scene& scene, SceneMachine& m, std::uint32_t frame,
                         std::uint8_t* out);

// Builds the scene into a fresh machine and composes one frame of it.
std::vector<std::uint8_t> render_scene(const ppu_scene& scene, std::uint32_t frame);

} // namespace halvane::test
