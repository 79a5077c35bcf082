// The PPU0 payload: layout and round trip, short payloads, margins on either
// side of a save, and hostile payloads after which the timing still runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "ppu_rig.hpp"

namespace gba::test {
namespace {

// A chip in the middle of a frame, with a picture whose every byte differs from
// its neighbours.
std::unique_ptr<GbaPpu> busy_chip(std::uint32_t l = 0, std::uint32_t r = 0, std::uint32_t t = 0,
                                  std::uint32_t b = 0) {
    auto p = std::make_unique<GbaPpu>();
    // Margins come first, since frame_bytes below depends on them.
    p->set_margins(l, r, t, b);
    p->advance(117 * 1232 + 4 * 200 + 3, 0xFFFF);
    p->frame_count = 0x0123456789ABCDEFull;
    for (std::size_t i = 0; i < p->frame_bytes(); ++i)
        p->present_buffer[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    p->frame_ready = 1;
    return p;
}

std::vector<std::uint8_t> payload_of(const GbaPpu& p) {
    std::vector<std::uint8_t> out;
    p.save_state(out);
    return out;
}

// Returns the reader's ok flag, which ends up false for a short payload and also for impossible
// timing.
bool load(GbaPpu& p, const std::vector<std::uint8_t>& bytes) {
    SnapshotReader in{bytes.data(), bytes.data() + bytes.size()};
    p.load_state(in);
    return in.ok;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened before the shift, as an int would take its bit 7 into the sign.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(PpuState, LayoutAndByteForByteRoundTrip) {
    const auto a = busy_chip();
    const std::vector<std::uint8_t> bytes = payload_of(*a);
    // 23 bytes of header (4 + 4 + 4 + 2 + 8 + 1) and 240 * 160 * 3 = 115200 bytes of picture.
    ASSERT_EQ(bytes.size(), 115223u);
    EXPECT_EQ(le32(bytes, 0), 117u) << "line";
    EXPECT_EQ(le32(bytes, 4), 200u) << "dot";
    EXPECT_EQ(le32(bytes, 8), 3u) << "dot_cycles";
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 117) << "vcount";
    EXPECT_EQ(le32(bytes, 14), 0x89ABCDEFu) << "frame_count, low word";
    EXPECT_EQ(le32(bytes, 18), 0x01234567u) << "frame_count, high word";
    EXPECT_EQ(bytes[22], 1) << "ready";
    EXPECT_TRUE(std::equal(bytes.begin() + 23, bytes.end(), a->present_buffer.begin()));

    auto b = std::make_unique<GbaPpu>();
    // The latches are not in the payload. They are filled here so that the zeros checked below
    // prove that loading resets them.
    b->bg2_latch = {1, 2, 1, 1, 1, 1};
    b->bg3_latch = {3, 4, 1, 1, 0, 0};
    ASSERT_TRUE(load(*b, bytes));
    EXPECT_EQ(payload_of(*b), bytes) << "saved again, byte for byte";
    EXPECT_EQ(b->line, 117u);
    EXPECT_EQ(b->frame_ready, 1);
    EXPECT_TRUE(
        std::equal(b->render_buffer.begin(), b->render_buffer.begin() + 115200, bytes.begin() + 23))
        << "the picture is also the frame being composed";
    EXPECT_EQ(b->bg2_latch.ref_x | b->bg2_latch.x_valid | b->bg2_latch.x_written, 0);
    EXPECT_EQ(b->bg3_latch.ref_y | b->bg3_latch.y_valid, 0);
}

TEST(PpuState, LoadClearsThePictureModHooks) {
    static const std::uint16_t bitmap[1] = {};
    // The hooks are globals, and these values only need to be non-null: no line is rendered while
    // they are set.
    g_ppu_bg2_bitmap = bitmap;
    g_ppu_obj_remap = reinterpret_cast<const ObjRemap*>(bitmap);
    g_ppu_sprite_overlay = reinterpret_cast<const SpriteOverlay*>(bitmap);
    auto p = std::make_unique<GbaPpu>();
    load(*p, payload_of(*busy_chip()));
    EXPECT_EQ(g_ppu_bg2_bitmap, nullptr);
    EXPECT_EQ(g_ppu_obj_remap, nullptr);
    EXPECT_EQ(g_ppu_sprite_overlay, nullptr);
}

TEST(PpuState, CutAfterSixBytes) {
    std::vector<std::uint8_t> bytes = payload_of(*busy_chip());
    // Six bytes hold all of line and the lower half of dot. The missing upper half reads as 0, and
    // 200 fits in the lower one.
    bytes.resize(6);
    // Starting from a busy chip shows that the fields past the cut are cleared and do not keep
    // their old values.
    auto p = busy_chip();
    EXPECT_FALSE(load(*p, bytes));
    EXPECT_EQ(p->line, 117u);
    // The cut payload has no vcount, so it is taken from line.
    EXPECT_EQ(p->vcount, 117u);
    EXPECT_EQ(p->dot, 200u) << "the low 16 bits of dot";
    EXPECT_EQ(p->dot_cycles, 0u);
    EXPECT_EQ(p->frame_count, 0u);
    EXPECT_EQ(p->frame_ready, 0);
    const auto black = [](const std::vector<std::uint8_t>& v) {
        return std::all_of(v.begin(), v.begin() + 115200, [](std::uint8_t x) { return x == 0; });
    };
    EXPECT_TRUE(black(p->present_buffer));
    EXPECT_TRUE(black(p->render_buffer));
}

TEST(PpuState, SavedWithMarginsLoadedWithout) {
    const auto a = busy_chip(16, 16, 0, 0);
    const std::vector<std::uint8_t> bytes = payload_of(*a);
    ASSERT_EQ(bytes.size(), 115223u);
    auto b = std::make_unique<GbaPpu>();
    ASSERT_TRUE(load(*b, bytes));
    EXPECT_EQ(b->frame_ready, 1);
    for (std::uint32_t y = 0; y < 160; ++y) {
        // Rows are 16 + 240 + 16 = 272 pixels wide, so the centre of row 1 starts at byte (272 +
        // 16) * 3 = 864.
        const std::uint8_t* src = a->present_buffer.data() + (y * 272 + 16) * 3;
        ASSERT_TRUE(std::equal(src, src + 720, b->present_buffer.begin() + y * 720))
            << "centre picture row " << y;
    }
}

TEST(PpuState, LoadedWithMarginsGoesIntoTheWidenedFrameUnready) {
    struct Case {
        int margin_fill;
        int pillarbox_after;
    };
    // With margin fill off, the load must turn the pillarbox on; with it on, off.
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        const std::vector<std::uint8_t> bytes = payload_of(*busy_chip());
        auto p = std::make_unique<GbaPpu>();
        p->set_margins(8, 24, 4, 2);
        // Two different fill bytes tell an untouched margin (0x66) from an untouched published
        // frame (0x99).
        std::fill(p->render_buffer.begin(), p->render_buffer.end(), std::uint8_t{0x66});
        std::fill(p->present_buffer.begin(), p->present_buffer.end(), std::uint8_t{0x99});
        g_ppu_margin_fill = c.margin_fill;
        // Starts at the opposite of the expected value, so a load that leaves it alone fails.
        g_ppu_pillarbox = 1 - c.pillarbox_after;
        g_ppu_blank_left_margin = 1;
        g_ppu_blank_right_margin = 1;
        ASSERT_TRUE(load(*p, bytes));
        EXPECT_EQ(p->frame_ready, 0) << "the widened frame is rendered afresh";
        EXPECT_EQ(g_ppu_pillarbox, c.pillarbox_after) << "margin fill " << c.margin_fill;
        EXPECT_EQ(g_ppu_blank_left_margin | g_ppu_blank_right_margin, 0);
        const std::uint32_t w = 272;
        for (std::uint32_t y = 0; y < 160; ++y) {
            // The margins put the picture 4 rows down and 8 pixels in, in rows of 8 + 240 + 24 =
            // 272 pixels: row 0 starts at byte 3288.
            const std::uint8_t* row = p->render_buffer.data() + ((y + 4) * w + 8) * 3;
            ASSERT_TRUE(std::equal(row, row + 720, bytes.begin() + 23 + y * 720)) << "row " << y;
            ASSERT_EQ(row[-1], 0x66) << "left margin of row " << y << " untouched";
            ASSERT_EQ(row[720], 0x66) << "right margin of row " << y << " untouched";
        }
        EXPECT_EQ(p->present_buffer[0], 0x99) << "the published frame stays";
        // Saved again from these margins: the published centre (0x99 here).
        const std::vector<std::uint8_t> again = payload_of(*p);
        EXPECT_EQ(again[23], 0x99);
    }
    // These globals outlive the test, so they are put back for the tests that follow.
    g_ppu_margin_fill = 0;
    g_ppu_pillarbox = 0;
}

// Each hostile payload loads without harm; impossible timing restarts the frame
// and is reported; afterwards one frame of catch-up brings VBlank and the wrap.
TEST(PpuState, HostilePayloads) {
    struct Case {
        const char* what;
        std::size_t cut; // payload length (SIZE_MAX: whole)
        std::uint32_t line, dot, dot_cycles;
        std::uint16_t vcount;
        std::uint8_t ready;
        bool ok;
        std::uint32_t want_line, want_dot, want_dot_cycles;
        std::uint8_t want_ready;
    };
    const std::size_t whole = static_cast<std::size_t>(-1);
    // Line, dot and dot_cycles are tried at their first impossible values, 228, 308 and 4. A wrong
    // vcount or a ready byte other than 0 or 1 is corrected without failing the load. A cut
    // payload fails, but keeps the timing that was read in full.
    const Case cases[] = {
        {"line 5000", whole, 5000, 10, 1, 5000, 1, false, 0, 0, 0, 1},
        {"line 228", whole, 228, 0, 0, 228, 1, false, 0, 0, 0, 1},
        {"dot 999", whole, 50, 999, 1, 50, 1, false, 0, 0, 0, 1},
        {"dot 308", whole, 50, 308, 0, 50, 1, false, 0, 0, 0, 1},
        {"dot_cycles 77", whole, 50, 100, 77, 50, 0, false, 0, 0, 0, 0},
        {"dot_cycles 4", whole, 50, 100, 4, 50, 0, false, 0, 0, 0, 0},
        {"vcount 0xFFFF follows line", whole, 50, 100, 2, 0xFFFF, 1, true, 50, 100, 2, 1},
        {"ready byte 7", whole, 227, 307, 3, 227, 7, true, 227, 307, 3, 1},
        {"cut picture", 23 + 115199, 10, 20, 3, 10, 1, false, 10, 20, 3, 1},
        {"cut in frame_count", 17, 10, 20, 3, 10, 1, false, 10, 20, 3, 0},
        {"empty payload", 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0},
        {"all ones", whole, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFF, false, 0, 0, 0, 1},
    };
    // One chip serves all cases, so each load must also replace what the case before left, such as
    // the 0xC3 picture when the next payload is cut.
    auto p = std::make_unique<GbaPpu>();
    PpuRig rig;
    rig.reg(0, 0x0100);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        // The fields are written in payload order; the resize below then fills the picture with
        // 0xC3.
        put_u32(bytes, c.line);
        put_u32(bytes, c.dot);
        put_u32(bytes, c.dot_cycles);
        put_u16(bytes, c.vcount);
        put_u64(bytes, 42);
        put_u8(bytes, c.ready);
        bytes.resize(GbaPpu::kStateSize, 0xC3);
        if (c.cut != whole)
            bytes.resize(c.cut);
        const std::size_t n = bytes.size();
        // After a cut, bytes still has its old capacity, so a read past the end would stay inside
        // its allocation and go unnoticed.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end()); // sized to the cut
        exact.shrink_to_fit();
        SnapshotReader in{n ? exact.data() : nullptr, n ? exact.data() + n : nullptr};
        p->load_state(in);
        EXPECT_EQ(in.ok, c.ok) << c.what;
        EXPECT_EQ(p->line, c.want_line) << c.what;
        EXPECT_EQ(p->vcount, c.want_line) << c.what << ": vcount follows line";
        EXPECT_EQ(p->dot, c.want_dot) << c.what;
        EXPECT_EQ(p->dot_cycles, c.want_dot_cycles) << c.what;
        EXPECT_EQ(p->frame_ready, c.want_ready) << c.what;
        const bool picture = n >= GbaPpu::kStateSize;
        // The picture is all or nothing: one missing byte leaves it black.
        EXPECT_EQ(p->present_buffer[115199], picture ? 0xC3 : 0) << c.what << ": picture";

        std::uint32_t events = 0;
        int lines = 0;
        // Taken after the load, so the check below counts only the wrap made by this loop.
        const std::uint64_t frames = p->frame_count;
        for (std::uint32_t rest = GbaPpu::kCyclesPerFrame; rest > 0;) {
            const std::uint32_t g = std::min(rest, p->cycles_to_next_event());
            const std::uint32_t ev = p->advance(g, 0xFFFF);
            if ((ev & PPU_EVENT_HBLANK) && p->vcount <= 159) {
                p->render_line(p->vcount, rig.dispcnt(), rig.io(), rig.vram(), rig.oam(),
                               rig.pal());
                ++lines;
            }
            if (ev & PPU_EVENT_VBLANK)
                p->end_frame();
            events |= ev;
            rest -= g;
        }
        EXPECT_EQ(events & (PPU_EVENT_VBLANK | PPU_EVENT_FRAME), PPU_EVENT_VBLANK | PPU_EVENT_FRAME)
            << c.what << std::hex << ": events 0x" << events;
        EXPECT_EQ(p->frame_count, frames + 1) << c.what;
        EXPECT_EQ(lines, 160) << c.what;
        EXPECT_EQ(p->frame_ready, 1) << c.what;
    }
}

} // namespace
} // namespace gba::test
