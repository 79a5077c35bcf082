// Every shared picture scene, composed frame by frame, shows its listed pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/ppu_scene_host.hpp"

namespace {

using halvane::test::SceneMachine;

std::string rgb_text(const std::uint8_t* p) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "(%u,%u,%u)", p[0], p[1], p[2]);
    return buf;
}

// Widens each 5-bit channel by copying its top three bits into the low end, with red in bits 0-4:
// 0 stays 0, 16 becomes 132 and 31 reaches 255.
std::string expect_text(std::uint16_t c) {
    auto e = [](unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); };
    const std::uint8_t rgb[3] = {e(c & 31), e((c >> 5) & 31), e((c >> 10) & 31)};
    return rgb_text(rgb);
}

class Scenes : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Scenes, ShowTheirListedPixels) {
    const ppu_scene& scene = ppu_scenes[GetParam()];
    auto machine = std::make_unique<SceneMachine>();
    const ppu_scene_mem mem = machine->mem();
    scene.build(&mem);
    std::vector<std::uint8_t> frame(halvane::test::kFrameBytes);
    // A scene with a per-line setup is played for PPU_SCENE_HOLD_FRAMES frames on one machine and
    // one frame buffer, neither of which is rebuilt in between; other scenes need a single frame.
    const std::uint32_t frames = scene.line_setup ? PPU_SCENE_HOLD_FRAMES : 1;
    for (std::uint32_t f = 0; f < frames; ++f) {
        halvane::test::compose_scene_frame(scene, *machine, f, frame.data());
        for (std::uint32_t i = 0; i < scene.check_count; ++i) {
            const ppu_pixel_check& c = scene.checks[i];
            if (c.frame != PPU_CHECK_ANY_FRAME && c.frame != f)
                continue;
            // Pixels lie row by row, three bytes each: a check at x 2, y 1 reads from byte (240 +
            // 2) * 3 = 726.
            const std::uint8_t* p = &frame[(c.y * 240u + c.x) * 3];
            EXPECT_EQ(rgb_text(p), expect_text(c.color))
                << scene.name << " frame " << f << " at (" << +c.x << ", " << +c.y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, Scenes, ::testing::Range<std::uint32_t>(0, ppu_scene_count),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             // GoogleTest requires parameter names that are unique and made of
                             // letters, digits and underscores, so a new scene's name must keep to
                             // that.
                             return std::string(ppu_scenes[info.param].name);
                         });

} // namespace
