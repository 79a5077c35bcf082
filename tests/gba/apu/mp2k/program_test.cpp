// The toy driver program on the whole runtime (forced interpreter), with the
// shadow armed the way the run driver arms it, against the same program
// unarmed: the guest runs identically, so every frame's samples must match
// while the shadow is not trusted and differ while it is. Run with
// HALVANE_AUDIO_SHADOW=1; the shell itself is run for its ARMED line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gba/apu/mp2k/detect.hpp"
#include "support/guest_runner.hpp"
#include "support/test_files.hpp"
#ifdef MP2K_WITH_SHELL
#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#endif

namespace {

using halvane::test::GuestRunner;
using halvane::test::RunConfig;

// Plays guest ROMs through the complete runtime and compares the sound of an armed run with that
// of an unarmed run, frame by frame. run_program installs two hooks: one arms the shadow before
// the guest starts, the other drains the samples and notes the trust flag at each frame's end. The
// tests then find the frame where trust was gained or lost and compare the two runs on either side
// of it. Both runs must use the same ROM and frame count, or their frames do not line up.
constexpr std::uint64_t kWindow = 65536;
const char kArmed[] = "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to "
                      "hardware mix on divergence)";
const char kDegraded[] = "[audio] MP2K shadow DEGRADED: ";

// The flags are read at the frame's end, after the samples were made. A frame in which trust
// changes can therefore hold some of each mix, and the tests leave that frame out of their
// comparisons.
struct Frame {
    std::vector<std::int16_t> samples;
    bool trusted = false;
    std::uint64_t shadow_samples = 0;
};

struct ProgramRun {
    std::vector<Frame> frames;
    std::vector<gba::Mp2kDriverMatch> matches;
    // Both values are reported by the guest itself in its first two result slots. They are guest
    // addresses, so they give an independent answer to hold the detector's match against.
    std::uint32_t pool = 0;
    std::uint32_t info = 0;
    std::string dump;
    std::string err;
    std::uint64_t degrades = 0;
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

ProgramRun run_program(const std::string& rom, bool arm, std::uint64_t frames) {
    ProgramRun out;
    RunConfig config;
    config.rom_path = halvane::test::gba_program(rom);
    config.max_frames = frames;
    // The program must keep playing after it reports done. The run then ends at the frame cap,
    // which is checked below.
    config.stop_at_done = false;
    // One buffer serves all frames, so the hook copies out the n samples it popped. It is captured
    // by reference and outlives the run.
    std::vector<std::int16_t> buffer(gba::GbaApu::kRingSize);
    config.before_run = [&](gba::GbaBus& bus) {
        if (!arm)
            return;
        // As the run driver does it, with the per-game default off.
        out.matches = gba::mp2k_detect(bus.rom, bus.rom_size);
        bus.apu.arm_mp2k_shadow(out.matches, bus.rom, bus.rom_size, bus.ewram, gba::kEwramSize,
                                bus.iwram, gba::kIwramSize, false);
    };
    config.on_frame = [&](gba::GbaBus& bus) {
        Frame f;
        const std::size_t n = bus.apu.pop_samples(buffer.data(), buffer.size());
        f.samples.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        f.trusted = bus.apu.mp2k_shadow.verifier.trusted != 0;
        f.shadow_samples = bus.apu.shadow_samples;
        out.frames.push_back(std::move(f));
    };
    // Capturing starts before the runner is built, so messages from setup and from the run both
    // land in err. Googletest allows one stderr capture at a time, so it has to be closed before
    // the next call of this function.
    testing::internal::CaptureStderr();
    GuestRunner runner(config);
    const halvane::test::RunResult r = runner.run();
    out.err = testing::internal::GetCapturedStderr();
    // EXPECT is used because a fatal ASSERT can only return from a function without a result.
    EXPECT_EQ(r.stop, halvane::test::RunStop::FrameCap) << r.describe();
    out.pool = r.results.value[0];
    out.info = r.results.value[1];
    // The description is taken while the runner, and with it the bus, still exists.
    runner.bus().mp2k_describe_json(out.dump);
    out.degrades = runner.bus().apu.mp2k_shadow.verifier.degrades;
    return out;
}

// Only the exact text "1" counts. Unset, empty, "0" or "true" all skip the tests.
bool switch_arrived() {
    const char* v = std::getenv("HALVANE_AUDIO_SHADOW");
    return v != nullptr && std::string(v) == "1";
}

TEST(Mp2kProgram, ShadowTakesOverOnceTrusted) {
    if (!switch_arrived())
        GTEST_SKIP() << "for a process with HALVANE_AUDIO_SHADOW=1";
    const ProgramRun armed = run_program("mp2k.gba", true, 240);
    const ProgramRun plain = run_program("mp2k.gba", false, 240);
    EXPECT_EQ(count(armed.err, kArmed), 1u) << armed.err;
    EXPECT_EQ(count(armed.err, kDegraded), 0u) << armed.err;

    ASSERT_EQ(armed.matches.size(), 1u);
    // The guest reports a cartridge address and the detector an offset, so the ROM base is taken
    // off: 0x08000200 would be offset 0x200.
    EXPECT_EQ(armed.matches[0].rom_offset, armed.pool - 0x08000000u);
    EXPECT_EQ(armed.matches[0].sound_info, armed.info);

    ASSERT_EQ(armed.frames.size(), plain.frames.size());
    // The frame count stands for "never trusted", since no index can reach it.
    std::size_t trusted_at = armed.frames.size();
    for (std::size_t k = 0; k < armed.frames.size(); ++k)
        if (armed.frames[k].trusted) {
            trusted_at = k;
            break;
        }
    ASSERT_LT(trusted_at, armed.frames.size()) << "never trusted";
    // Three windows and the slack make 3 x 65,536 + 2,048 = 198,656 samples. Slack is needed
    // because trust is only seen at the end of the frame in which it was set.
    EXPECT_LE(armed.frames[trusted_at].shadow_samples, 3 * kWindow + 2048);
    std::size_t differing = 0;
    std::size_t trusted_frames = 0;
    for (std::size_t k = 0; k < armed.frames.size(); ++k) {
        const Frame& a = armed.frames[k];
        const Frame& p = plain.frames[k];
        ASSERT_EQ(a.samples.size(), p.samples.size()) << "frame " << k;
        // The frame at trusted_at falls in neither branch, as the switch may come part of the way
        // through it.
        if (k < trusted_at) {
            EXPECT_EQ(a.samples, p.samples) << "frame " << k << ", before trust";
        } else if (k > trusted_at) {
            ASSERT_TRUE(a.trusted) << "trust lost at frame " << k;
            ++trusted_frames;
            differing += a.samples != p.samples ? 1 : 0;
        }
    }
    // Without this check a run that became trusted in its last frame would pass the next line as 0
    // == 0.
    EXPECT_GT(trusted_frames, 0u);
    EXPECT_EQ(differing, trusted_frames);

    // With exceptions turned off, a text that does not parse gives a discarded value, which the
    // next line reports along with the dump.
    const nlohmann::json j = nlohmann::json::parse(armed.dump, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << armed.dump;
    EXPECT_EQ(j["live"], true) << armed.dump;
    EXPECT_EQ(j["sound_info"], armed.info);
    EXPECT_EQ(j["pcm_freq"], 13379);
    EXPECT_EQ(j["channels"][0]["active"], true) << armed.dump;
    EXPECT_EQ(j["channels"][2]["type"], 1);
    EXPECT_EQ(j["any_corrupt"], false) << armed.dump;
}

TEST(Mp2kProgram, AnotherWaveDegradesToTheHardwareMix) {
    if (!switch_arrived())
        GTEST_SKIP() << "for a process with HALVANE_AUDIO_SHADOW=1";
    const ProgramRun armed = run_program("mp2k_switch.gba", true, 480);
    const ProgramRun plain = run_program("mp2k_switch.gba", false, 480);
    ASSERT_EQ(count(armed.err, kDegraded), 1u) << armed.err;
    // Only the start of the message is matched, because the measured numbers follow it.
    EXPECT_NE(armed.err.find(std::string(kDegraded) + "shadow/canon correlation "),
              std::string::npos)
        << armed.err;
    EXPECT_EQ(armed.degrades, 1u);

    ASSERT_EQ(armed.frames.size(), plain.frames.size());
    // Keeps the last change from trusted to untrusted. The loop starts at 1 because it looks one
    // frame back, so 0 is left to mean that no loss was seen.
    std::size_t lost_at = 0;
    for (std::size_t k = 1; k < armed.frames.size(); ++k)
        if (armed.frames[k - 1].trusted && !armed.frames[k].trusted)
            lost_at = k;
    ASSERT_GT(lost_at, 200u) << "trust lost before the wave changed, or never";
    // At least one frame must follow the loss, or the comparison below would check nothing.
    ASSERT_LT(lost_at + 1, armed.frames.size());
    for (std::size_t k = lost_at + 1; k < armed.frames.size(); ++k)
        EXPECT_EQ(armed.frames[k].samples, plain.frames[k].samples)
            << "frame " << k << ", after trust was lost at " << lost_at;
}

#ifdef MP2K_WITH_SHELL
// Reads the bytes in binary mode, so no line ending is translated before hashing. A file that
// cannot be opened gives no bytes, and so the hash of empty input.
std::string sha1_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return halvane::test::sha1_of(bytes);
}

// The shell arms it after loading the cartridge: once, and only when asked.
TEST(Mp2kProgram, ShellArmsOnce) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const std::string rom = halvane::test::gba_program("mp2k.gba");
    halvane::test::TempDir dir;
    const std::vector<std::string> args = {"--rom",
                                           rom,
                                           "--rom-sha1",
                                           sha1_of_file(rom),
                                           "--bios",
                                           halvane::test::bios_image_path(),
                                           "--save-path",
                                           dir.file("mp2k.sav"),
                                           "--no-window",
                                           "--frames",
                                           "5"};
    // A null env leaves the switch out of the list, which tests "unset" apart from an explicit 0.
    struct Case {
        const char* env;
        std::size_t lines;
    };
    for (const Case c :
         {Case{"HALVANE_AUDIO_SHADOW=1", 1}, Case{"HALVANE_AUDIO_SHADOW=0", 0}, Case{nullptr, 0}}) {
        std::vector<std::string> env = {"HALVANE_FORCE_INTERP=1"};
        if (c.env != nullptr)
            env.push_back(c.env);
        const halvane::test::ZethportRun run = halvane::test::run_zethport(dir, args, env);
        EXPECT_EQ(run.exit_code, 0) << halvane::test::describe(run);
        EXPECT_EQ(count(run.err, kArmed), c.lines) << (c.env ? c.env : "unset") << "\n"
                                                   << halvane::test::describe(run);
    }
}
#endif

} // namespace
