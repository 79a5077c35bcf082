// Frames per second of the widened compositor at 448 x 160 (margins 104/104),
// one benchmark per display mode, with the hooks at their start values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gba/ppu/compose_wide.hpp"
#include "support/ppu_scene_host.hpp"

namespace {

// The picture starts at column 104; 448 - 240 - 104 leaves the same number of columns on the
// right.
constexpr std::uint32_t kLeft = 104;
constexpr std::uint32_t kWidth = 448;

// Building the scene stays outside the timed loop, and one iteration composes 160 lines, so items
// per second read as frames per second. The scene's per-line setup is not played.
void compose_wide_scene(benchmark::State& state, std::uint32_t index) {
    auto machine = std::make_unique<halvane::test::SceneMachine>();
    const ppu_scene_mem mem = machine->mem();
    ppu_scenes[index].build(&mem);
    std::vector<std::uint8_t> frame(std::size_t{kWidth} * 160 * 3);
    const auto& m = *machine;
    for (auto _ : state) {
        for (std::int32_t line = 0; line < 160; ++line)
            gba::ppu_compose_line_wide(frame.data(), line, m.io[0], m.io_bytes(), m.vram_bytes(),
                                       m.oam_bytes(), m.palette_bytes(), kWidth, kLeft, 0);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations()); // frames
}

// The first scene of each display mode.
int register_modes() {
    bool seen[8] = {};
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        // A fresh machine per scene keeps the registers of one scene from deciding the mode of the
        // next.
        auto machine = std::make_unique<halvane::test::SceneMachine>();
        const ppu_scene_mem mem = machine->mem();
        ppu_scenes[s].build(&mem);
        // The mode is known only once the scene has been built, from the low three bits of its
        // display control register.
        const unsigned mode = machine->io[0] & 7u;
        if (seen[mode])
            continue;
        seen[mode] = true;
        char name[96];
        std::snprintf(name, sizeof name, "wide448/mode%u/%s", mode, ppu_scenes[s].name);
        benchmark::RegisterBenchmark(name, compose_wide_scene, s);
    }
    return 0;
}

// Initialising this constant registers the benchmarks before main runs; the value itself does not
// matter.
const int registered = register_modes();

} // namespace

BENCHMARK_MAIN();
