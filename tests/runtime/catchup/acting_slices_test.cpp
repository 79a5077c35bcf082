// The catch-up's fast form (slices that end only at events that can act)
// against its plain form (a slice per event of any device): the same runs of
// cycles leave the same lines drawn where they were, the same hooks, DMA,
// requests and sound, and the same device state to the byte.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catchup_fixture.hpp"
#include "gba/host_fast.hpp"

namespace halvane::test {
namespace {

constexpr std::uint16_t kVblankIrq = 0x0008;
constexpr std::uint16_t kHblankIrq = 0x0010;
constexpr std::uint16_t kVcountIrq = 0x0020;

// Each line drawn, with where the chip stood and the HBlank DMA run so far.
struct LineLog : gba::PpuLineObserver {
    std::vector<std::string>* log = nullptr;
    const gba::GbaBus* bus = nullptr;
    void on_line(gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t, const std::uint8_t*,
                 const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) override {
        log->push_back("line " + std::to_string(line) + " at " + std::to_string(ppu.line) + ":" +
                       std::to_string(ppu.dot) + " dma0=" + std::to_string(bus->io.dma_runs[0]));
    }
    void on_frame(gba::GbaPpu&) override { log->push_back("frame"); }
};

struct Scene {
    const char* name;
    std::uint16_t dispstat;
    bool sound;  // master enable, square 1 playing, FIFO A fed by timer 0 through DMA 1
    bool timers; // timer 0 (with its overflow request) and timer 1 counting up from it
};

class ActingSlices : public CatchUpFixture {
protected:
    void TearDown() override {
        gba::set_host_fast_forms(saved_);
        CatchUpFixture::TearDown();
    }

    void program(const Scene& s) {
        io16(4, s.dispstat | (100u << 8)); // VCOUNT target line 100
        program_dma(0, kDmaEnable | kDmaRepeat | dma_timing(2));
        program_dma(3, kDmaEnable | kDmaRepeat | dma_timing(1));
        if (s.timers || s.sound) {
            io16(0x100, 0xFF00);
            io16(0x102, 0x0080 | 0x0040);
            io16(0x106, 0x0080 | 0x0004);
        }
        if (s.sound) {
            io16(0x84, 0x0080);                       // master enable
            io16(0x80, 0x1177);                       // square 1 both sides, full volume
            io16(0x82, 0x0302 | 0x0B00);              // FIFO A both sides from timer 0, full PSG
            io16(0x62, 0xF080);                       // square 1: duty 50%, volume 15
            io16(0x64, 0x8000 | 0x0600);              // square 1: start
            bus->write32(kIo + 0xBC, kIwram + 0x400); // DMA 1: IWRAM to FIFO A
            bus->write32(kIo + 0xC0, kIo + 0xA0);
            io16(0xC6, kDmaEnable | kDmaRepeat | dma_timing(3) | 0x0400);
            for (std::uint32_t i = 0; i < 64; ++i)
                bus->write32(kIwram + 0x400 + 4 * i, 0x10F020E0u * (i + 1));
        }
    }

    std::vector<std::string> run(const Scene& s, bool fast) {
        SetUp();
        bus->rtc.set_deterministic(1000, 0); // else the saved clock follows the host's
        gba::set_host_fast_forms(fast);
        std::vector<std::string> log;
        LineLog lines;
        lines.log = &log;
        lines.bus = bus.get();
        ppu->observer = &lines;
        runtime_set_vblank_hook([&] { log.push_back("vblank at " + std::to_string(ppu->line)); });
        runtime_set_line_hook([&] { log.push_back("wrap at " + std::to_string(ppu->dot)); });
        program(s);
        // Runs that end inside lines, at events and past several of them: the
        // VBlank lines' HBlanks into the wrap, sound blocks, timer overflows.
        const std::uint32_t runs[] = {1,     1007,  1232,  3 * 1232 + 5, 100000, 17,
                                      63000, 77777, 40000, 4096,         280896, 123457};
        for (const std::uint32_t n : runs) {
            runtime_advance_hardware(n);
            log.push_back("after " + std::to_string(n) + ": if=" + std::to_string(if_bits()) +
                          " samples=" + std::to_string(bus->apu.samples_generated));
        }
        std::vector<std::uint8_t> state;
        bus->save_state(state);
        ppu->save_state(state);
        log.push_back("state fnv=" + std::to_string(fnv(state)));
        runtime_set_vblank_hook({});
        runtime_set_line_hook({});
        ppu->observer = &watch;
        TearDown();
        return log;
    }

    static std::uint64_t fnv(const std::vector<std::uint8_t>& bytes) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (const std::uint8_t b : bytes)
            h = (h ^ b) * 0x100000001B3ull;
        return h;
    }

    bool saved_ = gba::g_host_fast_forms;
};

TEST_F(ActingSlices, RunsOfCyclesActAlikeInBothForms) {
    const Scene scenes[] = {
        {"quiet: HBlank and VBlank DMA only", kVblankIrq, false, false},
        {"timers running", kVblankIrq, false, true},
        {"sound playing, FIFO fed by DMA", kVblankIrq, true, true},
        {"HBlank interrupts: every event acts", kHblankIrq, false, false},
        {"VCount interrupts: every event acts", kVcountIrq, true, true},
    };
    for (const Scene& s : scenes) {
        const std::vector<std::string> plain = run(s, false);
        const std::vector<std::string> fast = run(s, true);
        ASSERT_EQ(fast.size(), plain.size()) << s.name;
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(fast[i], plain[i]) << s.name << ", entry " << i;
    }
    SetUp(); // for the fixture's own TearDown
}

} // namespace
} // namespace halvane::test
