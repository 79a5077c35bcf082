// Composing frames allocates nothing: the global operator new counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "support/ppu_scene_host.hpp"

namespace {
// Replaces the program's ordinary operator new and delete with versions over malloc and free that
// count allocations. The test reads the counter before and after composing a scene's frames and
// expects no difference.
std::atomic<long> g_allocations{0};
}

// Kept out of line so the compiler pairs every delete with this new, not with
// the malloc/free inside them.
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, so a zero size asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return operator new(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(ComposeAllocation, NoSceneFrameAllocates) {
    std::vector<std::uint8_t> frame(halvane::test::kFrameBytes);
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        auto machine = std::make_unique<halvane::test::SceneMachine>();
        const ppu_scene_mem mem = machine->mem();
        ppu_scenes[s].build(&mem);
        // Read after the machine is created and the scene is built, so their allocations stay out
        // of the difference.
        const long before = g_allocations.load();
        for (std::uint32_t f = 0; f < PPU_SCENE_HOLD_FRAMES; ++f)
            halvane::test::compose_scene_frame(ppu_scenes[s], *machine, f, frame.data());
        EXPECT_EQ(g_allocations.load() - before, 0) << ppu_scenes[s].name;
    }
    // Without this check the test could pass for nothing: an unused counter would stay 0 and make
    // each difference 0.
    EXPECT_GT(g_allocations.load(), 0) << "the counting operator new is not in use";
}

} // namespace
