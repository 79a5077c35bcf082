// The tile sidecar on a staged machine with a fake draw routine.
// WsSidecarNotArmed runs without the tilemap pointers switch; WsSidecar with
// every switch and the probe's as well (see wsprobe.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gba/ppu/compose_wide.hpp"
#include "remote/ws/ws_stage.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// Packs the row into the high half and the column into the low half. World tile (19, 41) gives
// 0x00290013; the mask keeps a wide column out of the row's bits.
std::uint32_t key(std::uint32_t wx, std::uint32_t wy) {
    return wy << 16 | (wx & 0xFFFF);
}

TEST(WsSidecarNotArmed, WithoutTilemapPointersNothingIsInstalled) {
    WsStage stage;
    // Arming is refused here, so both globals checked below must still be null: a refusal may not
    // leave half of the sidecar installed.
    EXPECT_EQ(stderr_of([] { ws_sidecar_arm(); }),
              "[ws-sidecar] NOT armed: need HALVANE_WS_SC_DRAWMETATILE and _TILEMAP_PTRS\n");
    EXPECT_FALSE(ws_sidecar_armed());
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    EXPECT_EQ(gba::g_ppu_extended_view_provider, nullptr);
}

// What a native run must leave as it was.
struct Trace {
    GbaCpuState cpu;
    std::uint64_t clk;
    std::int64_t speculative_cycles;
    std::uint32_t speculative, depth;
    std::vector<std::uint8_t> ewram, iwram, vram;

    explicit Trace(const gba::GbaBus& bus)
        : cpu(g_cpu), clk(g_runtime_clk), speculative_cycles(g_runtime_speculative_cycles),
          speculative(g_runtime_speculative), depth(runtime_call_stack_depth()),
          ewram(bus.ewram, bus.ewram + sizeof bus.ewram),
          iwram(bus.iwram, bus.iwram + sizeof bus.iwram),
          vram(bus.vram, bus.vram + sizeof bus.vram) {}

    // The memcmp covers the whole CPU state; the single comparisons repeat a few registers so that
    // a failure names the one that moved. Memory is compared inside EXPECT_TRUE so that a mismatch
    // does not print vector contents.
    void expect_same(const Trace& o) const {
        EXPECT_EQ(std::memcmp(&cpu, &o.cpu, sizeof cpu), 0);
        EXPECT_EQ(cpu.R[4], o.cpu.R[4]);
        EXPECT_EQ(cpu.R[13], o.cpu.R[13]);
        EXPECT_EQ(cpu.R[15], o.cpu.R[15]);
        EXPECT_EQ(cpu.cpsr, o.cpu.cpsr);
        EXPECT_EQ(clk, o.clk);
        EXPECT_EQ(speculative, o.speculative);
        EXPECT_EQ(speculative_cycles, o.speculative_cycles);
        EXPECT_EQ(depth, o.depth);
        EXPECT_TRUE(ewram == o.ewram);
        EXPECT_TRUE(iwram == o.iwram);
        EXPECT_TRUE(vram == o.vram);
    }
};

class WsSidecar : public ::testing::Test {
protected:
    // stage_ has already reset the machine when this runs. The probe is armed first, so the
    // sidecar finds a hook in place and prints the warning that the first test expects. A failed
    // ASSERT_TRUE here skips the test body.
    void SetUp() override {
        ws_probe_arm();
        arm_lines_ = stderr_of([] { ws_sidecar_arm(); });
        ASSERT_TRUE(ws_sidecar_armed());
        // The guest's own state the native runs must not disturb.
        g_cpu.R[0] = 0xA0;
        g_cpu.R[4] = 0xA4;
        g_cpu.R[14] = 0x080004A1;
        g_cpu.R[15] = 0x08000480;
        g_cpu.cpsr = 0x1F; // System, ARM
        g_runtime_clk = 123456;
        // Makes the call stack's depth non-zero, so a native run that clears the stack shows as
        // well as one that leaves an entry behind.
        runtime_call_push_return(0x08000777);
        for (std::uint32_t i = 0; i < 0x1080; ++i)
            stage_.bus->vram[0xC000 + i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    void frame_at(std::int16_t x, std::int16_t y, std::uint32_t callback2 = kOverworld | 1) {
        stage_.stage_field(x, y, callback2);
        ws_sidecar_frame();
    }
    WsStage stage_;
    std::string arm_lines_;
};

TEST_F(WsSidecar, ArmsOverTheProbeWithItsHookAndProvider) {
    EXPECT_EQ(arm_lines_,
              "[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar "
              "overriding\n"
              "[ws-sidecar] armed: DrawMetatileAt=0x08000100 tilemap_ptrs=0x03000100 "
              "cache=64x32\n");
    EXPECT_EQ(g_runtime_fn_entry_hook, ws_sidecar_on_entry);
    EXPECT_NE(gba::g_ppu_extended_view_provider, nullptr);
    EXPECT_TRUE(ws_sidecar_active());
}

TEST_F(WsSidecar, OtherMainCallbackPillarboxesWithoutNativeCalls) {
    // 0x08000301 is not the overworld callback, so this frame draws nothing; the second frame
    // shows that the pillarbox goes off again once the callback matches.
    frame_at(17, 25, 0x08000301);
    EXPECT_EQ(gba::g_ppu_pillarbox, 1);
    EXPECT_EQ(g_fake_draw_calls, 0u);
    EXPECT_EQ(ws_sidecar_stats().native_calls, 0u);
    frame_at(17, 25);
    EXPECT_EQ(gba::g_ppu_pillarbox, 0);
}

TEST_F(WsSidecar, FillsTheMarginMetatilesOnceAndLeavesNoTrace) {
    stage_.stage_field(17, 25, kOverworld | 1); // camera (20, 41): metatile (10, 20)
    const Trace before(*stage_.bus);
    ws_sidecar_frame();
    // The fake routine changes R4, the clock and a word below the stack pointer, so equality here
    // means that the sidecar put them back.
    before.expect_same(Trace(*stage_.bus));
    const WsSidecarStats s = ws_sidecar_stats();
    EXPECT_EQ(s.camera_x, 20);
    EXPECT_EQ(s.camera_y, 41);
    // The screen shows 30 x 20 tiles from (20, 41), which are metatile columns 10 to 24. The
    // margins are columns 6 to 9 and 25 to 29, nine in all, over the 13 rows 19 to 31: 117 draws.
    EXPECT_EQ(s.native_calls, 13u * 9u);
    EXPECT_EQ(g_fake_draw_calls, 13u * 9u);
    EXPECT_EQ(s.draws, 0u); // the entry hook ignores native runs
    for (std::uint32_t j = 19; j <= 31; ++j)
        for (std::uint32_t k = 6; k <= 29; ++k) {
            // Jumps over the visible columns, which get no native draw.
            if (k == 10)
                k = 25;
            for (std::uint32_t d = 0; d < 4; ++d) {
                const std::uint32_t wx = 2 * k + (d & 1), wy = 2 * j + (d >> 1);
                // The cache wraps at 64 columns and 32 rows. The filled area spans 48 columns and
                // 26 rows, so no two of its tiles share a slot; tile (50, 38) sits in row 6,
                // column 50.
                EXPECT_EQ(ws_sidecar_key(wy & 31, wx & 63), key(wx, wy)) << wx << "," << wy;
            }
        }
    EXPECT_EQ(ws_sidecar_key(40 & 31, 20), 0xFFFFFFFFu); // a visible tile
    // With the camera unmoved the margins are still cached, so the count must not grow.
    frame_at(17, 25);
    EXPECT_EQ(ws_sidecar_stats().native_calls, 13u * 9u);
}

TEST_F(WsSidecar, ProviderAnswersCachedWorldTilesOnly) {
    const gba::PpuExtendedViewProvider installed = gba::g_ppu_extended_view_provider;
    std::uint16_t entry = 0;
    EXPECT_FALSE(ws_sidecar_tile_provider(1, -8, 0, &entry)); // before the first frame
    EXPECT_EQ(installed(1, -8, 0, &entry), 2);
    frame_at(17, 25);
    stage_.put16(0x04000014, 8 * (20 - 12)); // BG1 scroll as the game sets it
    stage_.put16(0x04000016, 8 * (41 - 14));
    // The same coordinates hit on BG1 in the first case below, so only the layer number or the
    // null pointer can cause these refusals.
    EXPECT_FALSE(ws_sidecar_tile_provider(0, -8, 0, &entry));
    EXPECT_FALSE(ws_sidecar_tile_provider(1, -8, 0, nullptr));
    EXPECT_FALSE(ws_sidecar_provider_c(1, -8, 0, nullptr));
    struct Case {
        std::uint32_t bg;
        std::int32_t x, y;
        bool hit;
        std::uint32_t wx, wy;
    };
    // Pixels round down to tiles, counted from the camera at (20, 41): x = -9 is two tiles left,
    // column 18, and x = 240 is thirty right, column 50. The misses are a visible tile (x = 100),
    // column 11 just outside the filled 12 to 59 (x = -70), and row 66 below the last filled row,
    // 63 (y = 200).
    const Case cases[] = {
        {1, -8, 0, true, 19, 41},    {1, -1, 7, true, 19, 41},   {1, -9, 8, true, 18, 42},
        {1, 240, 159, true, 50, 60}, {1, 100, 0, false, 0, 0},   {1, -70, 0, false, 0, 0},
        {2, -16, 30, true, 18, 44},  {3, 255, -8, true, 51, 40}, {3, 255, 200, false, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.bg != 1) {
            stage_.put16(0x04000010 + 4 * c.bg, 8 * (20 - 12));
            stage_.put16(0x04000012 + 4 * c.bg, 8 * (41 - 14));
        }
        // Marks the output, so a hit that writes nothing fails the comparison with the staged
        // entry.
        entry = 0xBEEF;
        const bool hit = ws_sidecar_tile_provider(c.bg, c.x, c.y, &entry);
        EXPECT_EQ(hit, c.hit) << c.bg << " " << c.x << "," << c.y;
        if (c.hit) {
            // The staged layers count from 0 and belong to BG1 upwards. BG2 at tile (18, 44) is
            // layer 1 and expects 0x4C12.
            EXPECT_EQ(entry, staged_entry(c.bg - 1, c.wx, c.wy)) << c.x << "," << c.y;
        }
        EXPECT_EQ(ws_sidecar_provider_c(c.bg, c.x, c.y, &entry), c.hit);
        EXPECT_EQ(installed(c.bg, c.x, c.y, &entry), c.hit ? 1 : 2);
    }
    EXPECT_GT(ws_sidecar_stats().provider_hits, 0u);
}

TEST_F(WsSidecar, PassiveSyncCopiesWhatTheGameDrew) {
    // The game draws metatile (30, 4) at ring cell 100 into its EWRAM buffers.
    for (std::uint32_t d : {0u, 1u, 32u, 33u})
        stage_.put16(0x02010000 + 2 * (100 + d), static_cast<std::uint16_t>(0x700 + d));
    g_cpu.R[1] = 100;
    g_cpu.R[2] = 30;
    g_cpu.R[3] = 4;
    // The hook takes the ring cell and the metatile from R1 to R3; the sync after it does the
    // copying.
    ws_sidecar_on_entry(kDraw);
    ws_sidecar_sync();
    EXPECT_EQ(ws_sidecar_stats().draws, 1u);
    EXPECT_EQ(ws_sidecar_stats().syncs, 1u);
    // Metatile (30, 4) begins at world tile (60, 8), hence row 8, column 60.
    EXPECT_EQ(ws_sidecar_key(8, 60), 0xFFFFFFFFu); // keys stay as they were
    TempDir dir;
    stage_.put16(0x04000014, 8 * 100); // BG1 scroll tile (100 & 31, 0)
    // The report below runs the frame step itself. A callback other than the overworld's keeps
    // that step from drawing, so the cache holds just the four tiles copied above.
    stage_.stage_field(30, 4, 0x08000301);
    ASSERT_TRUE(ws_sidecar_write_report(dir.file("sc.txt").c_str(), 0));
    std::ifstream in(dir.file("sc.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("cache_filled=4/2048"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("pillarbox=1"), std::string::npos) << text.str();
    // Ring cell 100 is row 3, column 4 of a map 32 cells wide and holds world tile (60, 8). The
    // scroll starts at row 0, column 4, three rows higher, so the origin is (60, 5).
    EXPECT_NE(text.str().find("BG1 hofs=800 vofs=0  world_origin(scan)=(60,5)"), std::string::npos)
        << text.str();
}

TEST_F(WsSidecar, ReportBeforeAnyDrawSaysSo) {
    TempDir dir;
    stage_.stage_field(17, 25, kOverworld | 1);
    const std::string path = dir.file("sc.txt");
    ASSERT_TRUE(ws_sidecar_write_report(path.c_str(), 40));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // No frame was run before the report, yet it counts 117 native draws; at four tiles each they
    // fill 468 of the 64 x 32 slots.
    const std::string want_start = "# widescreen sidecar verify report\n"
                                   "draws=0 syncs=0 active_calls=117 cache_filled=468/2048 "
                                   "extra_px=40\n";
    EXPECT_EQ(text.str().substr(0, want_start.size()), want_start) << text.str();
    const std::string tail = "central slot not owned yet (no field draw seen)\n";
    // Ends the test on a short text, before the unsigned subtraction below could wrap.
    ASSERT_GE(text.str().size(), tail.size());
    EXPECT_EQ(text.str().substr(text.str().size() - tail.size()), tail) << text.str();
    EXPECT_NE(text.str().find("BG3CNT=0x0000 prio=0 charBase=0(0x00000) scrBase=0(0x00000) "
                              "size=0(256x256)\n"),
              std::string::npos);
}

TEST_F(WsSidecar, NativeDrawThatDoesNotReturnDisarms) {
    g_fake_draw_stops = true;
    stage_.stage_field(17, 25, kOverworld | 1);
    // Set beforehand, so that the 0 checked below proves that disarming cleared it.
    gba::g_ppu_pillarbox = 1;
    const Trace before(*stage_.bus);
    EXPECT_EQ(stderr_of([] { ws_sidecar_frame(); }),
              "[ws-sidecar] native draw did not return through its sentinel; disarmed\n");
    before.expect_same(Trace(*stage_.bus));
    // The first draw that fails to return ends the frame, leaving one call instead of 117.
    EXPECT_EQ(g_fake_draw_calls, 1u);
    EXPECT_FALSE(ws_sidecar_armed());
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    EXPECT_EQ(gba::g_ppu_extended_view_provider, nullptr);
    EXPECT_EQ(gba::g_ppu_pillarbox, 0);
    ws_sidecar_frame();
    EXPECT_EQ(g_fake_draw_calls, 1u);
}

TEST_F(WsSidecar, UnwritableReportFailsLoudly) {
    TempDir dir;
    const std::string path = dir.file("missing/sc.txt");
    ::testing::internal::CaptureStderr();
    // stderr_of takes a plain function pointer, which a lambda capturing path cannot become, so
    // the stream is captured by hand here.
    EXPECT_FALSE(ws_sidecar_write_report(path.c_str(), 0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ws-sidecar] could not write " + path + "\n");
}

} // namespace
} // namespace halvane::test
