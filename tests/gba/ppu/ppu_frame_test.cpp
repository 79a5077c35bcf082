// Frames: construction and reset, rendering on and off, margins, lines composed
// into the frame, publication at VBlank, whole frames on request, the observer,
// and the shared picture scenes driven line by line through the chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gba/ppu/compose.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "ppu_rig.hpp"
#include "support/ppu_scene_host.hpp"

namespace gba::test {
namespace {

// Where two frames first differ, or -1.
long first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    // The second range has no end of its own, so b must hold at least n bytes. The result is a
    // byte offset; divide it by 3 for the pixel.
    const auto r = std::mismatch(a, a + n, b);
    return r.first == a + n ? -1 : static_cast<long>(r.first - a);
}

bool all_bytes(const std::uint8_t* p, std::size_t n, std::uint8_t v) {
    return std::all_of(p, p + n, [v](std::uint8_t b) { return b == v; });
}

// A static frame with affine lines that step (PB, PD non-zero) and a backdrop.
struct SteppingScene : PpuRig {
    // PB 0x0300 moves the BG2 sample point 3 texels right per line and PD 0x0180 moves it 1.5
    // texels down. The reference point starts in tile (3, 1). A line drawn from a wrong starting
    // point therefore shows different texels.
    SteppingScene() {
        coordinate_texture(0x400);
        reg(0x22, 0x0300);
        reg(0x26, 0x0180);
        reg32(0x28, tile_coord(3));
        reg32(0x2C, tile_coord(1));
    }
};

TEST(PpuFrame, ConstructedState) {
    GbaPpu ppu;
    EXPECT_EQ(ppu.observer, nullptr);
    EXPECT_EQ(ppu.rendering_enabled, 1);
    // Joining the counters with OR gives 0 only when all of them are 0.
    EXPECT_EQ(ppu.line | ppu.dot | ppu.dot_cycles | ppu.vcount, 0u);
    EXPECT_EQ(ppu.frame_count, 0u);
    EXPECT_EQ(ppu.frame_ready, 0);
    // 2322432 is 896 x 864 x 3, the frame at the largest margins. With no margins the frame in use
    // is 240 x 160 x 3 = 115200 bytes.
    ASSERT_EQ(ppu.render_buffer.size(), 2322432u);
    ASSERT_EQ(ppu.present_buffer.size(), 2322432u);
    EXPECT_TRUE(all_bytes(ppu.render_buffer.data(), ppu.render_buffer.size(), 0));
    EXPECT_TRUE(all_bytes(ppu.present_buffer.data(), ppu.present_buffer.size(), 0));
    EXPECT_EQ(ppu.frame_bytes(), 115200u);
}

// Moves the chip away from its initial state in as many ways as it can, then checks which parts
// reset clears and which it keeps.
TEST(PpuFrame, ResetWhitensAndKeepsMarginsAndTheSwitch) {
    GbaPpu ppu;
    static const std::uint16_t bitmap[1] = {};
    // The hook pointers just have to be non-null for their clearing to show, so one dummy array
    // serves all three. They are globals, shared with the other tests in the process.
    g_ppu_bg2_bitmap = bitmap;
    g_ppu_obj_remap = reinterpret_cast<const ObjRemap*>(bitmap);
    g_ppu_sprite_overlay = reinterpret_cast<const SpriteOverlay*>(bitmap);
    ppu.set_margins(8, 8, 4, 4);
    ppu.set_rendering_enabled(false);
    ppu.advance(100000, 0xFFFF);
    ppu.advance(GbaPpu::kCyclesPerFrame, 0xFFFF);
    ppu.bg2_latch = {5, 6, 1, 1, 1, 1};
    ppu.bg3_latch = {7, 8, 1, 1, 0, 1};
    ppu.end_frame();

    ppu.reset();
    EXPECT_EQ(g_ppu_bg2_bitmap, nullptr);
    EXPECT_EQ(g_ppu_obj_remap, nullptr);
    EXPECT_EQ(g_ppu_sprite_overlay, nullptr);
    EXPECT_EQ(ppu.line | ppu.dot | ppu.dot_cycles | ppu.vcount, 0u);
    EXPECT_EQ(ppu.frame_count, 0u);
    EXPECT_EQ(ppu.frame_ready, 0);
    EXPECT_EQ(ppu.bg2_latch.ref_x | ppu.bg2_latch.ref_y | ppu.bg2_latch.x_valid |
                  ppu.bg2_latch.y_written,
              0);
    EXPECT_EQ(ppu.bg3_latch.ref_x | ppu.bg3_latch.y_valid | ppu.bg3_latch.y_written, 0);
    // Reset fills both buffers with white, while a newly constructed chip has them black.
    EXPECT_TRUE(all_bytes(ppu.render_buffer.data(), ppu.render_buffer.size(), 0xFF));
    EXPECT_TRUE(all_bytes(ppu.present_buffer.data(), ppu.present_buffer.size(), 0xFF));
    // Margins and the rendering switch are settings, not running state, so they survive a reset.
    EXPECT_EQ(ppu.margin_left, 8u);
    EXPECT_EQ(ppu.margin_bottom, 4u);
    EXPECT_EQ(ppu.rendering_enabled, 0);
}

TEST(PpuFrame, SetMarginsClampsAndDropsReadyOnlyOnAChange) {
    struct Case {
        std::uint32_t l, r, t, b;
        std::uint32_t want_l, want_r, want_t, want_b;
        bool keeps_ready;
    };
    // The rows run in order on one chip, so each one is judged against the margins the row before
    // left. The limits are 328 at the sides and 352 above and below. Row 3 passes different
    // numbers from row 2, but they clamp to the same margins, so the ready flag stays.
    const Case cases[] = {
        {1000, 5, 400, 0, 328, 5, 352, 0, false},
        {1000, 5, 400, 0, 328, 5, 352, 0, true}, // the same values again
        {328, 5, 352, 0, 328, 5, 352, 0, true},  // the same after clamping
        {328, 5, 352, 1, 328, 5, 352, 1, false}, // one value changed
        {0, 0, 0, 0, 0, 0, 0, 0, false},
        {329, 329, 353, 353, 328, 328, 352, 352, false},
    };
    GbaPpu ppu;
    for (const Case& c : cases) {
        // Set again before each call, since a dropped flag can be seen only if it was up.
        ppu.frame_ready = 1;
        ppu.set_margins(c.l, c.r, c.t, c.b);
        const std::uint32_t got[] = {ppu.margin_left, ppu.margin_right, ppu.margin_top,
                                     ppu.margin_bottom};
        const std::uint32_t want[] = {c.want_l, c.want_r, c.want_t, c.want_b};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], want[i]) << "set_margins(" << c.l << ", " << c.r << ", " << c.t
                                       << ", " << c.b << "): margin " << i;
        EXPECT_EQ(ppu.frame_ready, c.keeps_ready ? 1 : 0)
            << "set_margins(" << c.l << ", " << c.r << ", " << c.t << ", " << c.b << ")";
    }
    // The last row leaves all margins at their limits: 240 + 2 x 328 = 896 wide and 160 + 2 x 352
    // = 864 high.
    EXPECT_EQ(ppu.frame_bytes(), std::size_t{896} * 864 * 3)
        << "the largest frame fills the buffers";
}

TEST(PpuFrame, LinesComposeAndVblankPublishesTheActiveFrame) {
    SteppingScene m;
    // The marker byte shows how far publication writes: the 1000 bytes just past the 240 x 160
    // picture must keep it.
    std::fill(m.ppu->present_buffer.begin(), m.ppu->present_buffer.end(), std::uint8_t{0x5A});
    m.render_lines(0, 159);
    m.ppu->end_frame();
    EXPECT_EQ(m.ppu->frame_ready, 1);
    EXPECT_EQ(first_difference(m.ppu->present_buffer.data(), m.ppu->render_buffer.data(),
                               GbaPpu::kPictureBytes),
              -1);
    EXPECT_TRUE(all_bytes(m.ppu->present_buffer.data() + GbaPpu::kPictureBytes, 1000, 0x5A))
        << "only the active frame is copied";

    // A whole frame on request starts each line at register + line x PB: the same picture.
    std::vector<std::uint8_t> frame(GbaPpu::kPictureBytes, 0x11);
    // Calling through a const reference makes the compiler check that render_frame is a const
    // member, usable without altering the chip's own fields.
    const GbaPpu& chip = *m.ppu;
    ASSERT_TRUE(chip.render_frame(frame, m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal()));
    EXPECT_EQ(first_difference(frame.data(), m.ppu->present_buffer.data(), frame.size()), -1);
    EXPECT_EQ(str(tile_at(frame.data(), 240, 100, 0)),
              str({static_cast<int>((3 * 8 + 4 + 100 * 3) / 8 % 16),
                   static_cast<int>((1 * 8 + 4 + 100 * 3 / 2) / 8 % 16)}));
}

// The buffers keep the zeros they were constructed with, yet end_frame still raises the ready
// flag, so whoever waits for frames is not held up.
TEST(PpuFrame, RenderingOffComposesAndCopiesNothing) {
    SteppingScene m;
    m.ppu->set_rendering_enabled(false);
    m.render_lines(0, 159);
    m.ppu->end_frame();
    EXPECT_EQ(m.ppu->frame_ready, 1) << "ready also with rendering off";
    EXPECT_TRUE(all_bytes(m.ppu->render_buffer.data(), GbaPpu::kPictureBytes, 0));
    EXPECT_TRUE(all_bytes(m.ppu->present_buffer.data(), GbaPpu::kPictureBytes, 0));
}

TEST(PpuFrame, RenderFrameRefusesABufferTooSmallForTheGeometry) {
    struct Case {
        std::uint32_t l, r, t, b;
    };
    // The sizes needed are 115200, 272 x 160 x 3 = 130560 and 248 x 176 x 3 = 130944 bytes, so the
    // check has to follow the current margins and not a fixed picture size.
    const Case cases[] = {{0, 0, 0, 0}, {16, 16, 0, 0}, {3, 5, 7, 9}};
    for (const Case& c : cases) {
        SteppingScene m;
        m.ppu->set_margins(c.l, c.r, c.t, c.b);
        const std::size_t need = m.ppu->frame_bytes();
        std::vector<std::uint8_t> out(need, 0x77);
        // The view is one byte short, but the storage behind it has the full size, so the 0x77
        // check can cover the last byte as well.
        const std::span<std::uint8_t> short_view(out.data(), need - 1);
        EXPECT_FALSE(
            m.ppu->render_frame(short_view, m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal()))
            << "margins " << c.l << "/" << c.r << "/" << c.t << "/" << c.b;
        EXPECT_TRUE(all_bytes(out.data(), out.size(), 0x77)) << "nothing composed";
        EXPECT_TRUE(m.ppu->render_frame(out, m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal()));
        EXPECT_FALSE(all_bytes(out.data(), out.size(), 0x77));
        EXPECT_EQ(m.ppu->bg2_latch.x_valid, 0) << "no latch read or changed";
        // A frame drawn on request into the caller's buffer is not a publication, so the ready
        // flag stays down.
        EXPECT_EQ(m.ppu->frame_ready, 0);
    }
}

// Margins 16/24/8/4: the picture at column 16 from row 8, black around it, both
// when composed line by line and as a whole frame.
TEST(PpuFrame, WidenedFramePlacesThePictureInsidePillarboxMargins) {
    // The background would continue into the margins; the pillarbox blacks them.
    g_ppu_pillarbox = 1;
    // The same scene without margins supplies the picture that the widened frames must contain
    // unchanged.
    SteppingScene plain;
    plain.render_lines(0, 159);

    SteppingScene m;
    m.ppu->set_margins(16, 24, 8, 4);
    const std::uint32_t w = m.ppu->frame_width();
    const std::uint32_t h = m.ppu->frame_height();
    ASSERT_EQ(w, 280u);
    ASSERT_EQ(h, 172u);
    // 0x33 marks rows not yet composed, which tells them apart from rows composed as black.
    std::fill(m.ppu->render_buffer.begin(), m.ppu->render_buffer.end(), std::uint8_t{0x33});
    m.render_line(0);
    for (std::uint32_t row : {0u, 7u, 168u, 171u})
        EXPECT_TRUE(all_bytes(m.ppu->render_buffer.data() + std::size_t{row} * w * 3, w * 3, 0))
            << "extra line in row " << row << " is composed (black) with line 0";
    EXPECT_TRUE(all_bytes(m.ppu->render_buffer.data() + std::size_t{9} * w * 3, w * 3, 0x33))
        << "row 9 (line 1) is not composed yet";
    m.render_lines(1, 159);
    m.ppu->end_frame();

    std::vector<std::uint8_t> whole(m.ppu->frame_bytes(), 0x44);
    ASSERT_TRUE(m.ppu->render_frame(whole, m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal()));
    const std::uint8_t* frames[] = {m.ppu->present_buffer.data(), whole.data()};
    const char* names[] = {"line by line", "render_frame"};
    for (int f = 0; f < 2; ++f) {
        for (std::uint32_t row = 0; row < h; ++row) {
            const std::uint8_t* r = frames[f] + std::size_t{row} * w * 3;
            // The top margin of 8 puts picture line y in row y + 8, so rows 8 to 167 hold the
            // picture and the rest must be black.
            if (row < 8 || row >= 168) {
                ASSERT_TRUE(all_bytes(r, w * 3, 0)) << names[f] << ": row " << row;
                continue;
            }
            ASSERT_TRUE(all_bytes(r, 16 * 3, 0)) << names[f] << ": left margin, row " << row;
            // The right margin begins at column 16 + 240 = 256.
            ASSERT_TRUE(all_bytes(r + 256 * 3, 24 * 3, 0))
                << names[f] << ": right margin, row " << row;
            ASSERT_EQ(first_difference(r + 16 * 3,
                                       plain.ppu->render_buffer.data() + (row - 8) * 720, 720),
                      -1)
                << names[f] << ": picture row " << row - 8;
        }
    }
    g_ppu_pillarbox = 0;
}

// Notes what the chip looks like at the moment of each callback, so the test can check the order
// of events inside render_line and end_frame.
struct Recorder : PpuLineObserver {
    std::vector<std::uint32_t> lines;
    int frames = 0;
    // -1 means on_frame was not called, which differs from both values of the flag.
    int ready_at_frame = -1;
    bool args_ok = true;
    const std::uint8_t* io = nullptr;
    std::uint8_t x_written_seen = 0;
    void on_line(GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* i,
                 const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) override {
        lines.push_back(line);
        args_ok = args_ok && i == io && dispcnt == 0x0402;
        // Collected with OR, because the mark is visible on the first line and may be gone on the
        // later ones.
        x_written_seen |= ppu.bg2_latch.x_written;
    }
    void on_frame(GbaPpu& ppu) override {
        ++frames;
        ready_at_frame = ppu.frame_ready;
    }
};

TEST(PpuFrame, ObserverSeesLinesBeforeTheyLatchAndFramesAfterPublication) {
    SteppingScene m;
    Recorder r;
    r.io = m.io();
    r.lines.reserve(8);
    m.ppu->observer = &r;
    m.ppu->mark_affine_reference_written(2, false);
    m.render_lines(0, 2);
    m.ppu->end_frame();
    EXPECT_EQ(r.lines, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_TRUE(r.args_ok) << "the arguments of render_line, unchanged";
    EXPECT_EQ(r.x_written_seen, 1) << "called before the latch step clears the mark";
    EXPECT_EQ(r.frames, 1);
    EXPECT_EQ(r.ready_at_frame, 1);
}

// One call has to do the work of 160 lines and an end_frame. The result must be in both buffers,
// and render_frame gives the expected bytes.
TEST(PpuFrame, RenderAndPublishFrame) {
    SteppingScene m;
    m.ppu->set_margins(4, 4, 2, 2);
    m.ppu->render_and_publish_frame(m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal());
    EXPECT_EQ(m.ppu->frame_ready, 1);
    std::vector<std::uint8_t> expect(m.ppu->frame_bytes());
    ASSERT_TRUE(m.ppu->render_frame(expect, m.dispcnt(), m.io(), m.vram(), m.oam(), m.pal()));
    EXPECT_EQ(first_difference(m.ppu->present_buffer.data(), expect.data(), expect.size()), -1);
    EXPECT_EQ(first_difference(m.ppu->render_buffer.data(), expect.data(), expect.size()), -1);
}

// Each shared scene, its per-line register changes applied between lines the way
// the guest makes them (a change of a reference point goes through the IO block,
// which marks it), gives the compositor's own frame.
TEST(PpuFrame, SceneFramesLineByLine) {
    auto machine = std::make_unique<halvane::test::SceneMachine>();
    auto chip = std::make_unique<GbaPpu>();
    std::vector<std::uint8_t> expect(GbaPpu::kPictureBytes);
    // The chip is not reset between scenes or frames, so latch state left over from an earlier
    // frame would show up as a difference.
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        const ppu_scene& scene = ppu_scenes[s];
        *machine = halvane::test::SceneMachine{};
        const ppu_scene_mem mem = machine->mem();
        scene.build(&mem);
        for (std::uint32_t f = 0; f < PPU_SCENE_HOLD_FRAMES; ++f) {
            for (std::uint32_t y = 0; y < 160; ++y) {
                std::uint16_t before[12];
                // The io array holds 16-bit values, so index 0x14 is byte offset 0x28. Twelve
                // halfwords cover the BG2 reference, the BG3 matrix and the BG3 reference. The
                // copy must be taken before line_setup changes them.
                std::memcpy(before, machine->io + 0x14, sizeof before); // 0x28..0x3F
                if (scene.line_setup)
                    scene.line_setup(&mem, f, y);
                // Offsets 0x28 and 0x2A mark BG2 X, 0x2C and 0x2E BG2 Y, 0x38 and 0x3A BG3 X, and
                // 0x3C and 0x3E BG3 Y. Offsets 0x30 to 0x36 are the BG3 matrix, which has no
                // reference to mark.
                for (std::uint32_t half = 0; half < 12; ++half) {
                    const std::uint32_t off = 0x28 + 2 * half;
                    if (machine->io[off / 2] == before[half])
                        continue;
                    if (off < 0x30)
                        chip->mark_affine_reference_written(2, off >= 0x2C);
                    else if (off >= 0x38)
                        chip->mark_affine_reference_written(3, off >= 0x3C);
                }
                // Comes after the marks, so a reference changed for this line is taken up on this
                // same line.
                chip->render_line(y, machine->io[0], machine->io_bytes(), machine->vram_bytes(),
                                  machine->oam_bytes(), machine->palette_bytes());
            }
            chip->end_frame();
            halvane::test::compose_scene_frame(scene, *machine, f, expect.data());
            const long at =
                first_difference(chip->present_buffer.data(), expect.data(), expect.size());
            // A byte offset of 1450 is pixel 483, which is reported as (3, 2).
            EXPECT_EQ(at, -1) << scene.name << ", frame " << f << ": first difference at pixel ("
                              << (at / 3) % 240 << ", " << (at / 3) / 240 << ")";
        }
    }
}

} // namespace
} // namespace gba::test
