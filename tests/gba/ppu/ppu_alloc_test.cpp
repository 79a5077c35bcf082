// Lines and frames never allocate: the global operator new counts.
#include <gtest/gtest.h>

#include "support/alloc_counter.hpp"

#include "ppu_rig.hpp"

namespace gba::test {
namespace {

// Measures line rendering, frame ends, whole frames and state loads at three frame sizes, up to
// the largest margins.
TEST(PpuAllocation, LinesFramesAndStateLoadsAllocateNothing) {
    PpuRig m;
    m.coordinate_texture(0x400);
    m.reg(0x22, 0x0123);
    std::vector<std::uint8_t> payload;
    m.ppu->save_state(payload);
    // Allocated before counting starts and large enough for every margin setting, so the test's
    // own buffers add nothing to the measured difference.
    std::vector<std::uint8_t> out(GbaPpu::kBufferBytes);
    struct Margins {
        std::uint32_t l, r, t, b;
    };
    for (const Margins g :
         {Margins{0, 0, 0, 0}, Margins{16, 16, 8, 8}, Margins{328, 328, 352, 352}}) {
        m.ppu->set_margins(g.l, g.r, g.t, g.b);
        // Read after set_margins, so changing the geometry is outside the measurement.
        const long before = halvane::test::allocation_count();
        for (int frame = 0; frame < 2; ++frame) {
            m.render_lines(0, 159);
            m.ppu->end_frame();
        }
        m.ppu->render_frame(out, m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal());
        m.ppu->render_and_publish_frame(m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal());
        SnapshotReader in{payload.data(), payload.data() + payload.size()};
        m.ppu->load_state(in);
        EXPECT_EQ(halvane::test::allocation_count() - before, 0)
            << "margins " << g.l << "/" << g.r << "/" << g.t << "/" << g.b;
    }
    // Guards against an empty pass: without the counting operator new the count would stay 0 and
    // the differences above would be 0 too.
    EXPECT_GT(halvane::test::allocation_count(), 0) << "the counting operator new is not in use";
}

} // namespace
} // namespace gba::test
