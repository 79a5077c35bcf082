// Frames per second of the compositor, one benchmark per picture scene.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "support/ppu_scene_host.hpp"

namespace {

// Times the composing of frame 0 of one scene, over and over into the same buffer. Scene set-up
// stays outside the timed loop.
void compose_scene(benchmark::State& state, std::uint32_t index) {
    auto machine = std::make_unique<halvane::test::SceneMachine>();
    const ppu_scene_mem mem = machine->mem();
    ppu_scenes[index].build(&mem);
    std::vector<std::uint8_t> frame(halvane::test::kFrameBytes);
    for (auto _ : state) {
        halvane::test::compose_scene_frame(ppu_scenes[index], *machine, 0, frame.data());
        // Makes the pixels count as used, so the optimiser can't drop the work.
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations()); // frames
}

int register_all() {
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s)
        benchmark::RegisterBenchmark(ppu_scenes[s].name, compose_scene, s);
    return 0;
}

// Its initialiser registers the scenes before main() runs the benchmarks.
const int registered = register_all();

} // namespace

BENCHMARK_MAIN();
