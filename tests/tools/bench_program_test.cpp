// The benchmark program must do the work it claims, or its figures measure
// something else: the VBlank handler counts the frames, the work passes
// finish several times a second, and the screen gets drawn.
#include <gtest/gtest.h>

#include "support/guest_runner.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

TEST(BenchProgram, CountsFramesFinishesPassesAndDraws) {
    RunConfig config;
    config.rom_path = gba_program("bench.gba");
    config.stop_at_done = false;
    config.max_frames = 30;
    GuestRunner runner(config);
    const RunResult r = runner.run();
    ASSERT_EQ(r.stop, RunStop::FrameCap) << r.describe();
    EXPECT_EQ(r.results.count, 4u) << r.describe();
    // The handler's count lags the hardware's by at most the frame in flight.
    EXPECT_GE(r.results.value[0] + 1, r.frames) << "VBlanks counted by the handler";
    EXPECT_LE(r.results.value[0], r.frames);
    EXPECT_GT(r.results.value[1], 10u) << "work passes in " << r.frames << " frames";
    std::uint32_t lit = 0;
    for (std::size_t i = 0; i < 240u * 160u; ++i)
        lit += (runner.bus().vram[2 * i] | runner.bus().vram[2 * i + 1]) != 0 ? 1u : 0u;
    EXPECT_GT(lit, 240u) << "mode 3 pixels drawn";
    EXPECT_EQ(runner.bus().io.regs[0] | runner.bus().io.regs[1] << 8, 0x0403)
        << "DISPCNT: mode 3 with BG2";
}

} // namespace
} // namespace halvane::test
