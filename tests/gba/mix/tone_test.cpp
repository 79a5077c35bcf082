// The tone program through the forced interpreter on the whole runtime, from
// the cartridge entry with the booted registers: the sound chip, the timers
// and the DMA run on the hardware catch-up, and the samples popped from the
// live bus once a frame must show each tone's frequency and level and the
// selected output rate.
#include "results.h"
#include "runtime/runtime_abi.h"
#include "support/guest_runner.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kSetup = 0xFFFFFFFFu;
// Six tones of eight frames each, with the setup between them.
constexpr std::uint64_t kFrameCap = 120;

struct Segment {
    std::vector<std::int16_t> samples;
    std::uint64_t cycles = 0;
};

using Key = std::pair<std::uint32_t, std::uint32_t>; // tone, rate bits

// Each frame's samples (and cycles) go to the tone the program names at the
// frame's end; a tone's first frame therefore carries a few lines of the
// setup before it, which the checks skip.
std::map<Key, Segment> run_tone_program() {
    halvane::test::RunConfig config;
    config.mode = halvane::test::RunMode::ForcedInterpreter;
    config.start = halvane::test::RunStart::PostBoot;
    config.rom_path = halvane::test::gba_program("tone.gba");
    config.max_frames = kFrameCap;
    std::map<Key, Segment> segments;
    std::vector<std::int16_t> buffer(gba::GbaApu::kRingSize);
    std::uint64_t last_clk = 0;
    auto drain = [&](gba::GbaBus& bus) {
        const std::size_t n = bus.apu.pop_samples(buffer.data(), buffer.size());
        std::uint32_t value[2];
        std::memcpy(value, bus.ewram + ((RESULTS_ADDR + 12) & 0x3FFFF), sizeof value);
        if (value[0] != kSetup) {
            Segment& seg = segments[{value[0], value[1]}];
            seg.samples.insert(seg.samples.end(), buffer.begin(),
                               buffer.begin() + static_cast<std::ptrdiff_t>(n));
            seg.cycles += g_runtime_clk - last_clk;
        }
        last_clk = g_runtime_clk;
    };
    config.on_frame = drain;
    const halvane::test::RunResult r = halvane::test::run_guest(config);
    EXPECT_EQ(r.stop, halvane::test::RunStop::Done) << r.describe();
    // An exception entry (a SWI among them) leaves its return address in
    // that mode's R14; the booted registers have them all zero.
    for (std::uint32_t bank = 1; bank < 6; ++bank)
        EXPECT_EQ(r.cpu.r14_bank[bank], 0u)
            << "an exception was taken, R14 bank " << bank << ": " << r.describe();
    return segments;
}

TEST(ToneProgram, EachToneAtBothRates) {
    const std::map<Key, Segment> segments = run_tone_program();
    struct Tone {
        const char* what;
        double frequency;
        int peak;
    };
    const Tone tones[3] = {{"FIFO A, timer 0, DMA1", 1024.0, 19200},
                           {"FIFO B, timer 1, DMA2", 1024.0, 19200},
                           {"square 2 at 1792", 512.0, 9000}};
    for (std::uint32_t rate_bits = 0; rate_bits < 2; ++rate_bits) {
        const double rate = rate_bits == 0 ? 32768.0 : 65536.0;
        for (std::uint32_t t = 0; t < 3; ++t) {
            const auto found = segments.find({t, rate_bits});
            ASSERT_NE(found, segments.end())
                << tones[t].what << " at " << rate << " Hz never played";
            const Segment& seg = found->second;
            const double measured_rate = static_cast<double>(seg.samples.size()) * 16777216.0 /
                                         static_cast<double>(seg.cycles);
            EXPECT_NEAR(measured_rate, rate, rate * 0.01)
                << tones[t].what << ": " << seg.samples.size() << " samples in " << seg.cycles
                << " cycles";

            // The first quarter holds the start-up; the rest is the steady tone.
            const std::size_t from = seg.samples.size() / 4;
            int lo = 0;
            int hi = 0;
            std::size_t first_edge = 0;
            std::size_t last_edge = 0;
            std::size_t edges = 0;
            for (std::size_t k = from; k < seg.samples.size(); ++k) {
                const int s = seg.samples[k];
                lo = std::min(lo, s);
                hi = std::max(hi, s);
                if (k > from && seg.samples[k - 1] < 0 && s > 0) {
                    if (edges++ == 0)
                        first_edge = k;
                    last_edge = k;
                }
            }
            EXPECT_EQ(hi, tones[t].peak) << tones[t].what << " at " << rate << " Hz";
            EXPECT_EQ(lo, -tones[t].peak) << tones[t].what << " at " << rate << " Hz";
            ASSERT_GT(edges, 10u) << tones[t].what << " at " << rate << " Hz";
            const double frequency =
                static_cast<double>(edges - 1) * rate / static_cast<double>(last_edge - first_edge);
            EXPECT_NEAR(frequency, tones[t].frequency, tones[t].frequency * 0.01)
                << tones[t].what << " at " << rate << " Hz: " << edges << " rising edges";
        }
    }
}

} // namespace
