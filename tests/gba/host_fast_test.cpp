// The hardware model's host fast forms (lines reused, silence in bulk, the
// frame published by a swap) against their plain forms on whole programs:
// each program runs twice on the whole runtime, fast forms on and off, and
// every published frame, every output sample and the savestate at the end
// must be equal. The counters show the fast forms were taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gba/host_fast.hpp"
#include "support/guest_runner.hpp"
#include "support/state_diff.hpp"
#include "support/test_files.hpp"

namespace {

using halvane::test::GuestRunner;
using halvane::test::RunConfig;
using halvane::test::RunResult;

struct Outcome {
    RunResult result;
    std::vector<std::uint64_t> frames; // hash of each published frame
    std::uint64_t lines_reused = 0;
    std::uint64_t frames_swapped = 0;
    std::uint64_t silent_blocks = 0;
};

Outcome run(const std::string& rom, std::uint64_t frames, bool fast) {
    // The cartridge clock's state holds the time of day.
    setenv("TOVISH_RTC_EPOCH", "1700000000", 1);
    const bool saved = gba::g_host_fast_forms;
    gba::set_host_fast_forms(fast);
    Outcome out;
    RunConfig config;
    config.mode = halvane::test::RunMode::ForcedInterpreter;
    config.rom_path = rom;
    config.max_frames = frames;
    config.stop_at_done = false;
    config.whole_machine = true;
    GuestRunner* runner = nullptr;
    config.on_frame = [&](gba::GbaBus&) {
        const gba::GbaPpu& ppu = runner->ppu();
        out.frames.push_back(halvane::test::fnv1a64(ppu.present_buffer.data(), ppu.frame_bytes()));
    };
    GuestRunner r(config);
    runner = &r;
    out.result = r.run();
    out.lines_reused = r.ppu().lines_reused;
    out.frames_swapped = r.ppu().frames_swapped;
    out.silent_blocks = r.bus().apu.silent_blocks_in_bulk;
    gba::set_host_fast_forms(saved);
    return out;
}

struct Case {
    const char* name;
    std::string rom;
    std::uint64_t frames;
    bool reuses; // lines stand still often enough to be kept
    bool silent; // the master enable is off for a while
};

void expect_equal_runs(const Case& c) {
    const Outcome fast = run(c.rom, c.frames, true);
    const Outcome plain = run(c.rom, c.frames, false);
    ASSERT_EQ(fast.result.frames, c.frames) << c.name << ": " << fast.result.describe();
    ASSERT_EQ(plain.result.frames, c.frames) << c.name << ": " << plain.result.describe();
    ASSERT_EQ(fast.frames.size(), plain.frames.size()) << c.name;
    for (std::size_t i = 0; i < fast.frames.size(); ++i)
        ASSERT_EQ(fast.frames[i], plain.frames[i]) << c.name << ": frame " << i << " differs";
    EXPECT_EQ(fast.result.picture, plain.result.picture) << c.name;
    EXPECT_EQ(fast.result.sound_samples, plain.result.sound_samples) << c.name;
    EXPECT_EQ(fast.result.sound_hash, plain.result.sound_hash) << c.name << ": samples differ";
    EXPECT_EQ(fast.result.clk, plain.result.clk) << c.name;
    EXPECT_EQ(halvane::test::first_state_difference(fast.result.state, plain.result.state), "")
        << c.name << ": savestates differ";

    EXPECT_EQ(plain.lines_reused + plain.frames_swapped + plain.silent_blocks, 0u) << c.name;
    EXPECT_GT(fast.frames_swapped, 0u) << c.name;
    if (c.reuses) {
        EXPECT_GT(fast.lines_reused, 0u) << c.name;
    }
    if (c.silent) {
        EXPECT_GT(fast.silent_blocks, 0u) << c.name;
    }
    std::printf("%s: %llu lines reused, %llu frames swapped, %llu silent blocks in bulk\n", c.name,
                static_cast<unsigned long long>(fast.lines_reused),
                static_cast<unsigned long long>(fast.frames_swapped),
                static_cast<unsigned long long>(fast.silent_blocks));
}

// Project programs: scrolling and moving sprites with a tone (demo), every
// picture scene with HBlank DMA, VCOUNT polling and VBlank writes (video),
// a mode 3 line drawn every frame (bench), DMA at HBlank and VBlank, and
// tones switched on and off. Demo and bench change their picture every frame.
TEST(HostFastForms, ProjectProgramsMatchThePlainForms) {
    const Case cases[] = {
        {"demo", halvane::test::gba_program("demo.gba"), 240, false, false},
        {"video", halvane::test::gba_program("video.gba"), 300, true, false},
        {"bench", halvane::test::gba_program("bench.gba"), 120, false, false},
        {"dma", halvane::test::gba_program("dma.gba"), 120, false, false},
        {"tone", halvane::test::gba_program("tone.gba"), 200, false, false},
    };
    for (const Case& c : cases)
        expect_equal_runs(c);
}

TEST(HostFastForms, PublicProgramsMatchThePlainForms) {
    HALVANE_REQUIRE_TESTROMS();
    const std::string dir = halvane::test::testroms_dir() + "/gba-tests/";
    const Case cases[] = {
        {"arm", dir + "arm/arm.gba", 200, true, true},
        {"thumb", dir + "thumb/thumb.gba", 200, true, true},
        {"memory", dir + "memory/memory.gba", 200, true, true},
    };
    for (const Case& c : cases)
        expect_equal_runs(c);
}

} // namespace
