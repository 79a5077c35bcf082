// The field program translated and run in process, the sidecar armed with
// the addresses of its linked image. At frame 30 one ws_sidecar_frame runs
// the program's own draw routine natively for every margin metatile; the
// machine must look as if nothing happened. Each case is a process of its
// own (the switches are read when arming).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "gba/ppu/compose_wide.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "support/guest_runner.hpp"
#include "wsfield_symbols.h"

namespace halvane::test {
namespace {

constexpr std::uint64_t kCheckFrame = 30;

void set_switch(const char* name, std::uint32_t value) {
    ::setenv(name, std::to_string(value).c_str(), 1);
}

void arm_sidecar() {
    ::setenv("HALVANE_WS_SIDECAR", "1", 1);
    ::setenv("HALVANE_WS_SC_ACTIVE", "1", 1);
    set_switch("HALVANE_WS_SC_DRAWMETATILE", WSFIELD_DrawMetatileAt);
    set_switch("HALVANE_WS_SC_TILEMAP_PTRS", WSFIELD_gTilemapPtrs);
    set_switch("HALVANE_WS_SC_MAPHEADER", WSFIELD_gMapHeader);
    set_switch("HALVANE_WS_SC_GMAIN", WSFIELD_gMain);
    set_switch("HALVANE_WS_SC_CB2_OVERWORLD", WSFIELD_CB2_Overworld);
    set_switch("HALVANE_WS_SC_CURCOORDS", WSFIELD_gCoords);
    ws_sidecar_arm();
}

// Everything the game could see.
struct Machine {
    GbaCpuState cpu;
    std::uint64_t clk;
    std::uint32_t depth;
    std::uint64_t ewram, iwram, vram, palette, oam, io;

    explicit Machine(const gba::GbaBus& bus)
        : cpu(g_cpu), clk(g_runtime_clk), depth(runtime_call_stack_depth()),
          ewram(fnv1a64(bus.ewram, sizeof bus.ewram)), iwram(fnv1a64(bus.iwram, sizeof bus.iwram)),
          vram(fnv1a64(bus.vram, sizeof bus.vram)),
          palette(fnv1a64(bus.palette, sizeof bus.palette)), oam(fnv1a64(bus.oam, sizeof bus.oam)),
          io(fnv1a64(bus.io.regs, sizeof bus.io.regs)) {}

    void expect_same(const Machine& o) const {
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(cpu.R[r], o.cpu.R[r]) << "R" << r;
        EXPECT_EQ(cpu.cpsr, o.cpu.cpsr);
        EXPECT_EQ(std::memcmp(&cpu, &o.cpu, sizeof cpu), 0) << "banked registers";
        EXPECT_EQ(clk, o.clk);
        EXPECT_EQ(depth, o.depth);
        EXPECT_EQ(ewram, o.ewram);
        EXPECT_EQ(iwram, o.iwram);
        EXPECT_EQ(vram, o.vram);
        EXPECT_EQ(palette, o.palette);
        EXPECT_EQ(oam, o.oam);
        EXPECT_EQ(io, o.io);
    }
};

// Runs the program to frame 40 with `check` called once at kCheckFrame and
// `later`, when given, once at frame 39.
RunResult run_field(const std::function<void(gba::GbaBus&)>& check,
                    const std::function<void(gba::GbaBus&)>& later = {}) {
    RunConfig config;
    config.mode = RunMode::Translated;
    config.rom_path = WSFIELD_ROM;
    config.max_frames = 40;
    config.stop_at_done = false;
    config.before_run = [](gba::GbaBus&) {
        arm_sidecar();
        ASSERT_TRUE(ws_sidecar_armed());
    };
    bool checked = false;
    bool later_done = false;
    config.on_frame = [&](gba::GbaBus& bus) {
        if (later && !later_done && g_runtime_vblank_starts >= 39) {
            later_done = true;
            later(bus);
        }
        if (checked || g_runtime_vblank_starts < kCheckFrame)
            return;
        checked = true;
        // The program's own draws came through the entry hook.
        EXPECT_GT(ws_sidecar_stats().draws, 256u);
        check(bus);
    };
    RunResult r = run_guest(config);
    EXPECT_TRUE(checked) << r.describe();
    EXPECT_TRUE(!later || later_done) << r.describe();
    EXPECT_EQ(r.misses, 0u) << r.describe();
    return r;
}

std::uint32_t ewram_u32(const gba::GbaBus& bus, std::uint32_t address) {
    std::uint32_t v = 0;
    std::memcpy(&v, bus.ewram + (address & 0x3FFFF), sizeof v);
    return v;
}

TEST(WsField, native_run_leaves_no_trace) {
    run_field([](gba::GbaBus& bus) {
        const Machine before(bus);
        ws_sidecar_frame();
        before.expect_same(Machine(bus));
        EXPECT_EQ(ws_sidecar_stats().native_calls, 13u * 9u);
        EXPECT_EQ(gba::g_ppu_pillarbox, 0);
        EXPECT_TRUE(ws_sidecar_armed());
    });
}

TEST(WsField, ewram_global_restored) {
    run_field(
        [](gba::GbaBus& bus) {
            const std::uint32_t one = 1;
            std::memcpy(bus.ewram + (WSFIELD_gDrawLog & 0x3FFFF), &one, sizeof one);
            const Machine before(bus);
            ws_sidecar_frame();
            before.expect_same(Machine(bus));
            EXPECT_EQ(ws_sidecar_stats().native_calls, 13u * 9u);
            EXPECT_EQ(ewram_u32(bus, WSFIELD_gDrawLog + 4), 0u);
        },
        // The game's own steps since then went through the same routine,
        // which counted them: the native runs' counts were put back.
        [](gba::GbaBus& bus) { EXPECT_EQ(ewram_u32(bus, WSFIELD_gDrawLog + 4), 2u * 16u); });
}

TEST(WsField, break_pc_disarms) {
    run_field([](gba::GbaBus& bus) {
        const Machine before(bus);
        runtime_set_break_pc(WSFIELD_ws_tile_entry & ~1u);
        ::testing::internal::CaptureStderr();
        ws_sidecar_frame();
        const std::string err = ::testing::internal::GetCapturedStderr();
        runtime_set_break_pc(0);
        EXPECT_EQ(err, "[ws-sidecar] native draw did not return through its sentinel; disarmed\n");
        before.expect_same(Machine(bus));
        EXPECT_FALSE(ws_sidecar_armed());
        EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
        EXPECT_EQ(gba::g_ppu_extended_view_provider, nullptr);
        EXPECT_EQ(gba::g_ppu_pillarbox, 0);
        EXPECT_EQ(ws_sidecar_stats().native_calls, 1u);
    });
}

} // namespace
} // namespace halvane::test
