// Composing frames allocates nothing: the global operator new counts.
#include <gtest/gtest.h>

#include "support/alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "support/ppu_scene_host.hpp"

namespace {

// Builds each scene in a new machine and reads the allocation counter before and after composing
// its held frames; the difference must be zero. The frame buffer and the machine are allocated
// before the first reading, so they don't count.
TEST(ComposeAllocation, NoSceneFrameAllocates) {
    std::vector<std::uint8_t> frame(halvane::test::kFrameBytes);
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        auto machine = std::make_unique<halvane::test::SceneMachine>();
        const ppu_scene_mem mem = machine->mem();
        ppu_scenes[s].build(&mem);
        const long before = halvane::test::allocation_count();
        for (std::uint32_t f = 0; f < PPU_SCENE_HOLD_FRAMES; ++f)
            halvane::test::compose_scene_frame(ppu_scenes[s], *machine, f, frame.data());
        EXPECT_EQ(halvane::test::allocation_count() - before, 0) << ppu_scenes[s].name;
    }
    // Without this, a counter stuck at zero would pass every scene.
    EXPECT_GT(halvane::test::allocation_count(), 0) << "the counting operator new is not in use";
}

} // namespace
