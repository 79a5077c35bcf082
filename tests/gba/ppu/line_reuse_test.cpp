// Lines kept while their inputs stand still, and frames published by a swap,
// against the plain chip that composes every line and copies every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "gba/host_fast.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "ppu_rig.hpp"

namespace gba::test {
namespace {

// A mode 3 picture with a gradient, so every line is different.
struct BitmapRig : PpuRig {
    std::uint64_t writes = 1;
    BitmapRig() {
        for (std::uint32_t i = 0; i < 240 * 160; ++i) {
            vram_bytes()[2 * i] = static_cast<std::uint8_t>(i * 7);
            vram_bytes()[2 * i + 1] = static_cast<std::uint8_t>((i >> 5) & 0x7F);
        }
        reg(0, 0x0403); // mode 3, BG2
        reg(0x20, 0x100);
        reg(0x26, 0x100);
    }
    void frame(GbaPpu& chip, bool reusing) {
        for (std::uint32_t y = 0; y < 160; ++y) {
            if (reusing)
                chip.render_line_reusing(y, dispcnt(), io(), vram(), oam(), pal(), writes);
            else
                chip.render_line(y, dispcnt(), io(), vram(), oam(), pal());
        }
    }
};

struct HostFastOn {
    bool saved = g_host_fast_forms;
    HostFastOn() { set_host_fast_forms(true); }
    ~HostFastOn() { set_host_fast_forms(saved); }
};

bool same_picture(const GbaPpu& a, const GbaPpu& b) {
    return std::equal(a.render_buffer.begin(), a.render_buffer.begin() + 240 * 160 * 3,
                      b.render_buffer.begin());
}

TEST(PpuLineReuse, KeepsALineOnlyWhileEveryInputStands) {
    HostFastOn on;
    static std::uint16_t bitmap[240 * 160];
    std::fill(std::begin(bitmap), std::end(bitmap), std::uint16_t{0x1F});
    struct Change {
        const char* what;
        std::function<void(BitmapRig&)> apply;
        std::function<void()> undo;
        std::uint64_t reused; // of the second frame's 160 lines
    };
    const Change changes[] = {
        {"nothing", [](BitmapRig&) {}, {}, 160},
        {"a video store counted",
         [](BitmapRig& r) { r.vram_bytes()[100] ^= 0xFF, ++r.writes; },
         {},
         0},
        {"a display register", [](BitmapRig& r) { r.reg(0x50, 0x00C4); }, {}, 0},
        {"BG2 reference point", [](BitmapRig& r) { r.reg32(0x28, 0x300); }, {}, 0},
        {"DISPCNT", [](BitmapRig& r) { r.reg(0, 0x0483); }, {}, 0},
        {"a picture mod hook", [](BitmapRig&) { ppu_set_bg2_bitmap(bitmap); },
         [] { ppu_set_bg2_bitmap(nullptr); }, 0},
        {"the host fast forms off", [](BitmapRig&) { set_host_fast_forms(false); },
         [] { set_host_fast_forms(true); }, 0},
    };
    for (const Change& c : changes) {
        BitmapRig fast;
        BitmapRig plain;
        fast.frame(*fast.ppu, true);
        fast.ppu->end_frame(true);
        plain.frame(*plain.ppu, false);
        plain.ppu->end_frame();
        c.apply(fast);
        c.apply(plain);
        const std::uint64_t before = fast.ppu->lines_reused;
        fast.frame(*fast.ppu, true);
        plain.frame(*plain.ppu, false);
        EXPECT_EQ(fast.ppu->lines_reused - before, c.reused) << c.what;
        EXPECT_TRUE(same_picture(*fast.ppu, *plain.ppu)) << c.what;
        // A frame after the change went away again is composed afresh too.
        if (c.undo)
            c.undo();
        fast.frame(*fast.ppu, true);
        plain.frame(*plain.ppu, false);
        EXPECT_TRUE(same_picture(*fast.ppu, *plain.ppu)) << c.what << ", undone";
    }
}

// Frames composed whole and in part (a state load or rendering switched on
// mid-frame leaves lines out), margins changed between them: the swapping
// chip publishes what the copying one does, frame by frame.
TEST(PpuLineReuse, SwapPublishesWhatACopyWould) {
    HostFastOn on;
    BitmapRig fast;
    BitmapRig plain;
    struct Step {
        std::uint32_t first, last; // lines composed
        std::uint32_t margin;      // left and right margins before the frame
    };
    const Step steps[] = {{0, 159, 0}, {0, 159, 0},   {0, 79, 0},  {40, 159, 0},
                          {0, 159, 0}, {0, 159, 8},   {0, 159, 8}, {10, 20, 8},
                          {0, 159, 0}, {150, 159, 0}, {0, 159, 0}, {0, 0, 0}};
    std::uint16_t backdrop = 0;
    for (const Step& s : steps) {
        fast.ppu->set_margins(s.margin, s.margin, 0, 0);
        plain.ppu->set_margins(s.margin, s.margin, 0, 0);
        // Every frame looks different: a new gradient offset.
        backdrop = static_cast<std::uint16_t>(backdrop + 0x123);
        for (BitmapRig* r : {&fast, &plain}) {
            for (std::uint32_t i = 0; i < 240 * 160; i += 97)
                r->vram_bytes()[2 * i] = static_cast<std::uint8_t>(backdrop + i);
            ++r->writes;
        }
        for (std::uint32_t y = s.first; y <= s.last; ++y) {
            fast.ppu->render_line_reusing(y, fast.dispcnt(), fast.io(), fast.vram(), fast.oam(),
                                          fast.pal(), fast.writes);
            plain.ppu->render_line(y, plain.dispcnt(), plain.io(), plain.vram(), plain.oam(),
                                   plain.pal());
        }
        fast.ppu->end_frame(true);
        plain.ppu->end_frame();
        const std::size_t bytes = plain.ppu->frame_bytes();
        ASSERT_EQ(fast.ppu->frame_bytes(), bytes);
        ASSERT_TRUE(std::equal(plain.ppu->present_buffer.begin(),
                               plain.ppu->present_buffer.begin() + bytes,
                               fast.ppu->present_buffer.begin()))
            << "lines " << s.first << "-" << s.last << ", margins " << s.margin;
    }
    EXPECT_GT(fast.ppu->frames_swapped, 0u);
}

} // namespace
} // namespace gba::test
