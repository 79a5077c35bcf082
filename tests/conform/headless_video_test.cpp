// The video program through the Zethport executable: it only draws, holding
// each picture scene of ppu_scenes.c for a few frames, so each scene is
// dumped by a run of the frame count that ends inside its hold and compared
// exactly with its golden picture (made from a looked-at run) and with the
// pixels the scene itself lists. Forced interpreter and translated shell,
// each BIOS backend; all four must show the same picture.
//
// With HALVANE_CONFORM_PICTURE_DIR set, the forced run with our BIOS also
// leaves its picture there as <golden name>.png, for making the goldens.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conform/headless_run.hpp"
#include "support/bios_files.hpp"
#include "support/ppu_scenes.h"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// The --frames count whose dump is the first frame of each scene's hold,
// with our BIOS, in scene order (found from the program's frame dumps: each
// scene is built, held PPU_SCENE_HOLD_FRAMES frames, and cleared to a forced
// blank while the next one is built).
constexpr std::uint32_t kHoldStart[] = {
    7,   16,  25,  34,  43,  52,  61,  70,  79,  94,  105, 116, 128, 140, 149,
    158, 167, 179, 188, 197, 206, 215, 224, 233, 242, 254, 263, 272, 281, 290,
};
// The software BIOS hands over to the program two frames sooner than ours.
constexpr std::uint32_t kSoftwareBiosLead = 2;

struct SceneFrame {
    std::uint32_t scene;
    std::uint32_t hold_frame; // which frame of the hold
};

std::string golden_name(const SceneFrame& s) {
    return std::string(ppu_scenes[s.scene].name) + "_f" + std::to_string(s.hold_frame);
}

void PrintTo(const SceneFrame& s, std::ostream* os) {
    *os << golden_name(s);
}

// The scene's own listed pixels for this frame of its hold, BGR555 widened
// to eight bits per channel.
std::vector<std::string> listed_pixels_differ(const SceneFrame& s, const DecodedImage& got) {
    std::vector<std::string> differ;
    const ppu_scene& scene = ppu_scenes[s.scene];
    auto widen = [](unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); };
    for (std::uint32_t i = 0; i < scene.check_count; ++i) {
        const ppu_pixel_check& c = scene.checks[i];
        if (c.frame != PPU_CHECK_ANY_FRAME && c.frame != s.hold_frame)
            continue;
        const std::uint8_t want[3] = {widen(c.color & 31), widen((c.color >> 5) & 31),
                                      widen((c.color >> 10) & 31)};
        const std::uint8_t* p = &got.rgb[(c.y * std::size_t{got.width} + c.x) * 3];
        if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
            differ.push_back("pixel (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                             "): expected " + rgb_text(want) + ", got " + rgb_text(p));
    }
    return differ;
}

class VideoScene : public ::testing::TestWithParam<SceneFrame> {};

TEST_P(VideoScene, ShowsItsGoldenPictureEveryWay) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const SceneFrame& s = GetParam();
    const std::string rom = gba_program("video.gba");
    const HeadlessProgram program{"video", rom, sha1_of(read_file(rom))};
    const std::string golden_path =
        std::string(CONFORM_GOLDEN_DIR) + "/video/" + golden_name(s) + ".png";
    const DecodedImage golden = decode_png(golden_path);
    const char* keep = std::getenv("HALVANE_CONFORM_PICTURE_DIR");
    if (keep == nullptr) {
        ASSERT_TRUE(golden.ok) << golden_path << ": " << golden.error;
    }

    std::vector<std::string> wrong;
    DecodedImage first;
    std::string first_where;
    for (const bool software : {false, true})
        for (const ShellMode mode : {ShellMode::Forced, ShellMode::Translated}) {
            const std::uint32_t frames =
                kHoldStart[s.scene] + s.hold_frame - (software ? kSoftwareBiosLead : 0);
            TempDir dir;
            HeadlessRun run = run_headless(dir, program, mode, software, frames, "video.sav");
            ASSERT_EQ(run.failure, "");
            if (keep != nullptr && !software && mode == ShellMode::Forced) {
                const std::string out = std::string(keep) + "/" + golden_name(s) + ".png";
                write_file(out, read_file(dir.file("out.png")));
                std::printf("kept %s\n", out.c_str());
            }
            if (golden.ok)
                if (const std::string d = compare_exactly(golden, run.picture); !d.empty())
                    wrong.push_back(run.where + " against " + golden_path + ": " + d);
            for (const std::string& d : listed_pixels_differ(s, run.picture))
                wrong.push_back(run.where + ": hold frame " + std::to_string(s.hold_frame) + ": " +
                                d);
            if (first_where.empty()) {
                first = std::move(run.picture);
                first_where = run.where;
            } else if (const std::string d = compare_exactly(first, run.picture); !d.empty()) {
                wrong.push_back(run.where + " against " + first_where + ": " + d);
            }
        }
    for (const std::string& w : wrong)
        ADD_FAILURE() << w;
}

std::vector<SceneFrame> scene_frames() {
    std::vector<SceneFrame> all;
    for (std::uint32_t s = 0; s < ppu_scene_count && s < std::size(kHoldStart); ++s) {
        // A frame inside the hold, clear of its start and end; a scene that
        // changes from frame to frame is looked at on two.
        all.push_back({s, 2});
        if (ppu_scenes[s].timing == PPU_TIMING_PAGE_FLIP)
            all.push_back({s, 3});
    }
    return all;
}

TEST(VideoScenes, FrameTableCoversEveryScene) {
    EXPECT_EQ(std::size(kHoldStart), ppu_scene_count)
        << "the video program's scene list changed: find the holds again from its frame dumps";
}

INSTANTIATE_TEST_SUITE_P(Video, VideoScene, ::testing::ValuesIn(scene_frames()),
                         [](const auto& info) { return golden_name(info.param); });

} // namespace
} // namespace halvane::test
