/*
 * Composes picture scenes on the host, one line at a time, from a SceneMachine that the scene's
 * build function has filled.
 */
#include "support/ppu_scene_host.hpp"

#include <memory>

#include "gba/ppu/compose.hpp"

namespace halvane::test {

void compose_scene_frame(const ppu_scene& scene, SceneMachine& m, std::uint32_t frame,
                         std::uint8_t* out) {
    const ppu_scene_mem mem = m.mem();
    for (std::uint32_t line = 0; line < 160; ++line) {
        // Runs before its line is composed. The writes land in m and persist, so later lines and
        // frames start from them.
        if (scene.line_setup)
            scene.line_setup(&mem, frame, line);
        gba::ppu_compose_line(out, line, m.io[0], m.io_bytes(), m.vram_bytes(), m.oam_bytes(),
                              m.palette_bytes());
    }
}

std::vector<std::uint8_t> render_scene(const ppu_scene& scene, std::uint32_t frame) {
    // On the heap, as the memories take about 99 KiB.
    auto machine = std::make_unique<SceneMachine>();
    const ppu_scene_mem mem = machine->mem();
    scene.build(&mem);
    std::vector<std::uint8_t> out(kFrameBytes);
    compose_scene_frame(scene, *machine, frame, out.data());
    return out;
}

} // namespace halvane::test
