// The tone program on the real bus and the reference interpreter, from the
// cartridge entry with the booted registers: the sound chip, the timers and
// the DMA run on the instructions' cycles, and the popped samples must show
// each tone's frequency and level and the selected output rate.
#include "armv4t/bare_machine.hpp"
#include "gba/ppu/ppu.hpp"
#include "results.h"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using halvane::test::BareMachine;

constexpr std::uint32_t kSetup = 0xFFFFFFFFu;
constexpr std::uint64_t kStepLimit = 40'000'000;

struct Segment {
    std::vector<std::int16_t> samples;
    std::uint64_t cycles = 0;
};

using Key = std::pair<std::uint32_t, std::uint32_t>; // tone, rate bits

std::map<Key, Segment> run_tone_program() {
    auto machine = std::make_unique<BareMachine>();
    std::string error;
    EXPECT_TRUE(machine->load_rom_file(halvane::test::gba_program("tone.gba"), &error)) << error;
    gba::GbaBus& bus = machine->bus();
    // The bus reads VCOUNT and DISPSTAT from the picture chip it is given,
    // and DMA moves through the bus it is given.
    gba::GbaPpu ppu;
    bus.io.ppu = &ppu;
    bus.io.dma_bus = &bus;
    std::map<Key, Segment> segments;
    std::vector<std::int16_t> buffer(gba::GbaApu::kRingSize);
    Key current{kSetup, 0};
    auto drain = [&] {
        const std::size_t n = bus.apu.pop_samples(buffer.data(), buffer.size());
        if (current.first != kSetup)
            segments[current].samples.insert(segments[current].samples.end(), buffer.begin(),
                                             buffer.begin() + static_cast<std::ptrdiff_t>(n));
    };
    for (std::uint64_t step = 0; step < kStepLimit; ++step) {
        std::uint32_t cycles = 0;
        const armv4t::StepResult r = machine->step(&cycles);
        if (r == armv4t::StepResult::SoftwareInterrupt || r == armv4t::StepResult::Undefined ||
            r == armv4t::StepResult::NotImplemented) {
            ADD_FAILURE() << "trap " << armv4t::step_result_name(r) << " at pc 0x" << std::hex
                          << machine->cpu.r[15];
            break;
        }
        ppu.advance(cycles, bus.io.dispstat() >> 8);
        bus.apu.advance(cycles);
        bus.io.timers_step(cycles);
        const Key key{bus.read32(RESULTS_ADDR + 12), bus.read32(RESULTS_ADDR + 16)};
        if (key != current) {
            drain();
            current = key;
        }
        if (current.first != kSetup)
            segments[current].cycles += cycles;
        if ((step & 4095) == 0)
            drain();
        if (bus.read32(RESULTS_ADDR + 4) == RESULTS_DONE)
            return segments;
    }
    ADD_FAILURE() << "the tone program did not finish in " << kStepLimit << " steps, at pc 0x"
                  << std::hex << machine->cpu.r[15] << ", tone " << current.first << std::dec
                  << ", line " << ppu.line;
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
