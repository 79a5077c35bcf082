// Bitmap lines written only where their colours changed, against the plain
// chip (host fast forms off) fed the same lines: every picture scene, and
// bitmap modes under affine steps, scrolls, sprites, effects and windows, over
// frames that poke pixels, change the backdrop, move the bitmap, switch
// sprites on, compose part of a frame or publish by copy instead of a swap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gba/host_fast.hpp"
#include "ppu_rig.hpp"

namespace gba::test {
namespace {

using halvane::test::SceneMachine;

// build runs once on each chip's own memory. line_setup may stay empty, and Chip::line tests for
// that before it calls it.
struct Fixture {
    std::string name;
    std::function<void(SceneMachine&)> build;
    std::function<void(SceneMachine&, std::uint32_t frame, std::uint32_t line)> line_setup;
};

const ppu_scene& scene_named(const char* name) {
    for (std::uint32_t i = 0; i < ppu_scene_count; ++i)
        if (std::strcmp(ppu_scenes[i].name, name) == 0)
            return ppu_scenes[i];
    // The failure is not fatal, and scene 0 is returned so the reference is still valid. The run
    // goes on with the wrong picture but is marked failed.
    ADD_FAILURE() << "no scene " << name;
    return ppu_scenes[0];
}

void build_scene(const ppu_scene& s, SceneMachine& m) {
    const ppu_scene_mem mem = m.mem();
    s.build(&mem);
}

// offset is a byte offset into the registers, and io holds halfwords, low half first. set32(m,
// 0x28, 0x0FFFFD00) puts 0xFD00 in io[0x14] and 0x0FFF in io[0x15].
void set32(SceneMachine& m, std::uint32_t offset, std::uint32_t v) {
    m.io[offset / 2] = static_cast<std::uint16_t>(v);
    m.io[offset / 2 + 1] = static_cast<std::uint16_t>(v >> 16);
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    for (std::uint32_t i = 0; i < ppu_scene_count; ++i) {
        // The lambdas run after this function has returned, so they capture a pointer into the
        // scene table, not a reference to a local.
        const ppu_scene* s = &ppu_scenes[i];
        Fixture f{s->name, [s](SceneMachine& m) { build_scene(*s, m); }, {}};
        // Without a hook of its own the scene keeps an empty line_setup, and the registers then
        // stand still for the whole frame.
        if (s->line_setup)
            f.line_setup = [s](SceneMachine& m, std::uint32_t frame, std::uint32_t line) {
                const ppu_scene_mem mem = m.mem();
                s->line_setup(&mem, frame, line);
            };
        out.push_back(std::move(f));
    }
    // A bitmap scene with registers changed on top.
    struct Variant {
        const char* scene;
        const char* what;
        std::function<void(SceneMachine&)> change;
    };
    const Variant variants[] = {
        {"mode3", "scrolled right 8.5", [](SceneMachine& m) { set32(m, 0x28, 0x880); }},
        {"mode3", "scrolled left 3", [](SceneMachine& m) { set32(m, 0x28, 0x0FFFFD00); }},
        {"mode3", "scrolled down past the end", [](SceneMachine& m) { set32(m, 0x2C, 0x9000); }},
        {"mode3", "rotated",
         [](SceneMachine& m) {
             m.io[0x20 / 2] = 0xF0;   // PA
             m.io[0x22 / 2] = 0x40;   // PB
             m.io[0x24 / 2] = 0xFFC0; // PC
             m.io[0x26 / 2] = 0xF0;   // PD
             set32(m, 0x28, 0x1000);
         }},
        {"mode3", "sheared", [](SceneMachine& m) { m.io[0x24 / 2] = 0x10; }},
        {"mode3", "scaled by half", [](SceneMachine& m) { m.io[0x20 / 2] = 0x80; }},
        {"mode3", "one column stretched", [](SceneMachine& m) { m.io[0x20 / 2] = 0; }},
        {"mode3", "mirrored",
         [](SceneMachine& m) {
             // PA of -1.0 walks right to left. Starting at pixel 239, column 0 shows pixel 239 and
             // column 239 shows pixel 0.
             m.io[0x20 / 2] = 0xFF00;
             set32(m, 0x28, 239 * 256);
         }},
        {"mode3", "lines stepped by two", [](SceneMachine& m) { m.io[0x26 / 2] = 0x200; }},
        {"mode3", "with sprites on", [](SceneMachine& m) { m.io[0] |= 0x1000; }},
        {"mode3", "brightened",
         [](SceneMachine& m) {
             m.io[0x50 / 2] = 0x00C4; // BG2 first target, brighten
             m.io[0x54 / 2] = 8;
         }},
        {"mode3", "alpha with no second target", [](SceneMachine& m) { m.io[0x50 / 2] = 0x0044; }},
        {"mode3", "alpha onto the backdrop",
         [](SceneMachine& m) {
             // BG2 is the first target, the mode is alpha and the backdrop is the second target.
             // Both weights below are 8 sixteenths, so each colour counts for half.
             m.io[0x50 / 2] = 0x2044;
             m.io[0x52 / 2] = 0x0808;
         }},
        {"mode3", "inside window 0",
         [](SceneMachine& m) {
             m.io[0] |= 0x2000;
             m.io[0x40 / 2] = 0x1090; // x 16..144
             m.io[0x44 / 2] = 0x2080; // y 32..128
             // Inside the window only BG2 is let through, with colour effects off there.
             m.io[0x48 / 2] = 0x0004;
         }},
        {"mode3", "forced blank", [](SceneMachine& m) { m.io[0] |= 0x0080; }},
        {"mode3", "BG2 off", [](SceneMachine& m) { m.io[0] &= ~0x0400; }},
        {"mode4_page1", "scrolled", [](SceneMachine& m) { set32(m, 0x28, 0x300); }},
        {"mode5_page0", "rotated",
         [](SceneMachine& m) {
             m.io[0x22 / 2] = 0x30;
             m.io[0x24 / 2] = 0xFFD0;
         }},
    };
    for (const Variant& v : variants) {
        const ppu_scene* s = &scene_named(v.scene);
        // The variants array dies when this function returns, so the lambda below needs its own
        // copy of the change. A reference to v would dangle.
        auto change = v.change;
        out.push_back({std::string(v.scene) + ", " + v.what,
                       [s, change](SceneMachine& m) {
                           // The scene is built first, since it may write the same registers; the
                           // change has to come last to stand. The scene's own line_setup is not
                           // carried over.
                           build_scene(*s, m);
                           change(m);
                       },
                       {}});
    }
    return out;
}

// What happens before a frame, to both chips alike.
struct Step {
    const char* what;
    std::function<void(SceneMachine&)> apply;
    // A counted step raises the writes number given to the renderer, even when no byte changed, as
    // in "a store of what stood". Steps that leave video memory alone, such as moving the bitmap,
    // stay uncounted.
    bool counted;            // a video store the bus counts
    std::uint32_t first = 0; // lines composed
    std::uint32_t last = 159;
    bool swap = true; // published by a swap (the fast chip)
};

// The index assumes rows of 240 halfwords from the start of VRAM, which is the mode 3 layout. In
// other modes the store lands on other pixels or on tile data, which still serves because both
// chips get the same one.
void poke(SceneMachine& m, std::uint32_t y, std::uint32_t x, std::uint16_t v) {
    m.vram[y * 240 + x] = v;
}

// The steps build on one another within a fixture: memory, registers and the chips' buffers carry
// over. The order matters, as some steps take back what an earlier one did.
const Step kSteps[] = {
    {"first frame", [](SceneMachine&) {}, true},
    {"pixels at group edges",
     [](SceneMachine& m) {
         poke(m, 5, 0, 0x7FFF);
         poke(m, 50, 239, 0x001F);
         // Columns 120 to 135 fill two whole groups of eight, while the pokes at 7 and 8 on row
         // 101 fall on either side of a group boundary.
         for (std::uint32_t x = 120; x < 136; ++x)
             poke(m, 100, x, static_cast<std::uint16_t>(x * 0x111));
         poke(m, 101, 7, 0x03E0);
         poke(m, 101, 8, 0x7C00);
     },
     true},
    {"nothing", [](SceneMachine&) {}, false},
    {"a store of what stood", [](SceneMachine&) {}, true},
    {"backdrop and colour 1",
     [](SceneMachine& m) {
         // XOR with a nonzero value changes the colour whatever the fixture had put there.
         m.palette[0] ^= 0x1234;
         m.palette[1] ^= 0x0421;
     },
     true},
    {"bitmap moved", [](SceneMachine& m) { set32(m, 0x28, (m.io[0x28 / 2] + 0x100) & 0xFFFF); },
     false},
    {"bitmap back, a row rewritten",
     [](SceneMachine& m) {
         set32(m, 0x28, (m.io[0x28 / 2] - 0x100) & 0xFFFF);
         for (std::uint32_t x = 0; x < 240; ++x)
             poke(m, 70, x, static_cast<std::uint16_t>(x * 37));
     },
     true},
    {"sprites switched",
     [](SceneMachine& m) {
         // An 8 x 8 sprite of OBJ colour 1 at (50, 40), tile 512.
         m.io[0] ^= 0x1000;
         // In the bitmap modes sprite tiles start at 512, because the bitmap takes the lower half
         // of OBJ memory. Tile 512 lies at 0x10000 + 512 * 32 = 0x14000, where the loop below
         // fills its 32 bytes.
         m.oam[0] = 40;
         m.oam[1] = 50;
         m.oam[2] = 512;
         for (std::uint32_t i = 0; i < 16; ++i)
             m.vram[0x14000 / 2 + i] = 0x1111;
         m.palette[257] = 0x7FFF;
     },
     true},
    {"sprites still on", [](SceneMachine& m) { poke(m, 30, 60, 0x0F0F); }, true},
    {"sprites back",
     [](SceneMachine& m) {
         // The second toggle gives back the sprite bit the fixture began with. A fixture that
         // started with sprites on had them off in between.
         m.io[0] ^= 0x1000;
         poke(m, 20, 33, 0x1111);
     },
     true},
    {"a frame after", [](SceneMachine& m) { poke(m, 21, 34, 0x2121); }, true},
    {"copied out", [](SceneMachine& m) { poke(m, 22, 35, 0x3131); }, true, 0, 159, false},
    {"part of a frame",
     [](SceneMachine& m) {
         poke(m, 40, 1, 0x2222);
         poke(m, 120, 200, 0x3333);
     },
     true, 40, 100},
    {"whole again",
     [](SceneMachine& m) {
         poke(m, 120, 201, 0x4444);
         poke(m, 0, 239, 0x5555);
     },
     true},
    {"nothing after", [](SceneMachine&) {}, true},
};

struct Chip {
    PpuRig rig;
    // Stands in for the bus's count of video stores. The test raises it by one for a counted step,
    // before any line of that frame is composed.
    std::uint64_t writes = 1;
    bool fast;
    explicit Chip(bool f) : fast(f) {}

    void line(const Fixture& f, std::uint32_t frame, std::uint32_t y) {
        SceneMachine& m = *rig.mem;
        if (f.line_setup) {
            // Sixteen halfwords from 0x28 reach 0x47, which takes in the reference points of both
            // BG2 and BG3.
            std::uint16_t before[16];
            std::memcpy(before, &m.io[0x28 / 2], sizeof before);
            f.line_setup(m, frame, y);
            for (std::uint32_t bg = 2; bg <= 3; ++bg)
                for (std::uint32_t axis = 0; axis < 2; ++axis) {
                    // Each background's registers are 16 bytes apart, or 8 halfwords, and X and Y
                    // are 4 bytes apart. BG3 Y gives 8 + 2 = 10, which is register 0x28 + 20 =
                    // 0x3C.
                    const std::uint32_t i = (bg - 2) * 8 + axis * 2;
                    // line_setup stores straight into memory, so the chip must be told of a new
                    // reference point. The comparison sees only changed values: a rewrite of the
                    // same value is not reported.
                    if (std::memcmp(&before[i], &m.io[0x28 / 2 + i], 4) != 0)
                        rig.ppu->mark_affine_reference_written(bg, axis == 1);
                }
        }
        // The switch is global and the two chips take turns line by line, so it is set again
        // before every line.
        set_host_fast_forms(fast);
        rig.ppu->render_line_reusing(y, rig.dispcnt(), rig.io(), rig.vram(), rig.oam(), rig.pal(),
                                     writes);
    }
};

TEST(PpuDirectLine, WritesWhatThePlainChipWrites) {
    const bool saved = g_host_fast_forms;
    std::uint64_t matched = 0;
    for (const Fixture& f : fixtures()) {
        Chip fast(true);
        Chip plain(false);
        f.build(*fast.rig.mem);
        f.build(*plain.rig.mem);
        std::uint32_t frame = 0;
        for (const Step& s : kSteps) {
            // Each chip has its own memory, so the step is applied once to each, and both counts
            // move together.
            for (Chip* c : {&fast, &plain}) {
                s.apply(*c->rig.mem);
                c->writes += s.counted ? 1 : 0;
            }
            // Only the first differing line of a step is reported. Composing goes on regardless,
            // so that both frames are complete for the published comparison.
            bool rows_equal = true;
            for (std::uint32_t y = s.first; y <= s.last; ++y) {
                fast.line(f, frame, y);
                plain.line(f, frame, y);
                // A row is 240 pixels of 3 bytes, with no margins.
                const std::size_t at = std::size_t{y} * 720;
                if (rows_equal && std::memcmp(fast.rig.ppu->render_buffer.data() + at,
                                              plain.rig.ppu->render_buffer.data() + at, 720) != 0) {
                    ADD_FAILURE() << f.name << ": " << s.what << ", line " << y;
                    rows_equal = false;
                }
            }
            set_host_fast_forms(true);
            // Only the fast chip is told how to publish. The switch is set just before each
            // end_frame because the last line left it off for the plain chip.
            fast.rig.ppu->end_frame(s.swap);
            set_host_fast_forms(false);
            plain.rig.ppu->end_frame();
            // The whole picture is compared even after a partial frame, so lines that were not
            // composed must be published alike too.
            EXPECT_EQ(std::memcmp(fast.rig.ppu->present_buffer.data(),
                                  plain.rig.ppu->present_buffer.data(), 240 * 160 * 3),
                      0)
                << f.name << ": " << s.what << ", published";
            ++frame;
        }
        // Summed over the fixtures, because a single scene may match no line at all.
        matched += fast.rig.ppu->lines_matched;
        EXPECT_EQ(plain.rig.ppu->lines_matched, 0u) << f.name;
    }
    // The bitmap lines did go the new way.
    EXPECT_GT(matched, 0u);
    // Nothing above leaves the test early, since the checks are all non-fatal, so the saved switch
    // is put back for later tests.
    set_host_fast_forms(saved);
}

} // namespace
} // namespace gba::test
