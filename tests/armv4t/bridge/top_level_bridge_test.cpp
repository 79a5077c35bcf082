// A whole program with no translated code at all: the bridge runs it from
// the top level and still hands back to the host loop wherever translated
// code would (a halt, a frame), so the loop keeps its frame cap.
#include <gtest/gtest.h>

#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

TEST(TopLevelBridge, HandsBackToTheHostLoopAtHaltsAndFrames) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    RunConfig c;
    c.mode = RunMode::Translated;
    c.rom_path = gba_program("demo.gba");
    c.max_frames = 30;
    c.stop_at_done = false;
    const RunResult r = run_guest(c);
    ASSERT_EQ(r.stop, RunStop::FrameCap) << r.describe();
    EXPECT_GT(r.halted_steps, 20u) << "the loop slept the halts itself; " << r.describe();
    EXPECT_GT(r.results.value[1], 20u) << "frames the demo showed; " << r.describe();
}

} // namespace
} // namespace halvane::test
