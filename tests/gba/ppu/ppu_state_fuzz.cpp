// A PPU0 payload comes from a savestate file: whatever it holds, loading it (with
// and without margins), running a frame of lines and saving again stays in bounds
// and leaves timing that reaches VBlank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gba/ppu/ppu.hpp"

namespace {

// Runs each input through two chips, one plain and one with margins, which are made once and
// reused, as are the zeroed guest memories. For each chip, exercise loads the input, runs one
// frame event by event and saves; a missed VBlank, a line out of range or a wrong payload size
// aborts.
struct Memories {
    std::vector<std::uint8_t> io = std::vector<std::uint8_t>(0x400, 0);
    std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(0x18000, 0);
    std::vector<std::uint8_t> oam = std::vector<std::uint8_t>(0x400, 0);
    std::vector<std::uint8_t> pal = std::vector<std::uint8_t>(0x400, 0);
};

void exercise(gba::GbaPpu& ppu, const Memories& m, const std::uint8_t* data, std::size_t size) {
    gba::SnapshotReader in{data, data + size};
    ppu.load_state(in);
    std::uint32_t events = 0;
    for (std::uint32_t rest = gba::GbaPpu::kCyclesPerFrame; rest > 0;) {
        // Must never be 0 after a load, or this loop would not end.
        const std::uint32_t g = std::min(rest, ppu.cycles_to_next_event());
        const std::uint32_t ev = ppu.advance(g, 0xFFFF);
        // DISPCNT 0x0080 is forced blank.
        if ((ev & gba::PPU_EVENT_HBLANK) && ppu.vcount <= 159)
            ppu.render_line(ppu.vcount, 0x0080, m.io.data(), m.vram.data(), m.oam.data(),
                            m.pal.data());
        if (ev & gba::PPU_EVENT_VBLANK)
            ppu.end_frame();
        events |= ev;
        rest -= g;
    }
    if ((events & gba::PPU_EVENT_VBLANK) == 0 || ppu.line >= gba::GbaPpu::kLinesPerFrame)
        std::abort();
    std::vector<std::uint8_t> out;
    ppu.save_state(out);
    // The size is the same with margins, because only the centre picture is saved.
    if (out.size() != gba::GbaPpu::kStateSize)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto memories = std::make_unique<Memories>();
    static const auto plain = std::make_unique<gba::GbaPpu>();
    static const auto wide = [] {
        auto p = std::make_unique<gba::GbaPpu>();
        p->set_margins(16, 16, 8, 8);
        return p;
    }();
    exercise(*plain, *memories, data, size);
    exercise(*wide, *memories, data, size);
    return 0;
}
