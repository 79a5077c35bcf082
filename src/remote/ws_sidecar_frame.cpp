// The sidecar's per-frame update: the pillarbox decision, the camera, and the
// active fill, which runs the game's draw routine natively for the metatiles
// just outside the view into three scratch tilemaps. Everything a native run
// may touch is put back afterwards, so the game never sees it.
#include <cstdio>
#include <cstring>

#include "gba/bus/bus.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "remote/ws_common.hpp"
#include "remote/ws_probe.hpp"
#include "remote/ws_sidecar_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"

namespace halvane {
namespace {

using ws::g_sidecar;
using ws::SidecarState;

constexpr std::uint32_t kSentinel = 0xF0000001u;
constexpr std::uint32_t kScratch[ws::kLayers] = {0x0600C000u, 0x0600C800u, 0x0600D000u};
constexpr std::uint32_t kScratchSaved = 128;

// Whole work RAM, kept only while a batch with a native call runs: a routine
// may write more than its tilemaps (counters, caches) and the game must not
// see any of it.
std::uint8_t g_saved_ewram[gba::kEwramSize];
std::uint8_t g_saved_iwram[gba::kIwramSize];

struct Saved {
    GbaCpuState cpu;
    std::uint32_t ptrs[ws::kLayers];
    std::uint8_t scratch[ws::kLayers][kScratchSaved];
    std::uint32_t speculative;
    std::int64_t speculative_cycles;
    // What would make the routine's first break check send it home: a frame
    // not yet presented, or a halted CPU.
    std::uint64_t last_presented_vblank;
    std::uint8_t halted;
    std::uint8_t stopped;
    std::uint32_t call_depth;
};

std::uint8_t* vram_at(gba::GbaBus& bus, std::uint32_t address) {
    return bus.vram + (address - 0x06000000u);
}

void put_iwram_u32(gba::GbaBus& bus, std::uint32_t address, std::uint32_t value) {
    if (!ws::in_iwram(address, 4))
        return;
    std::uint8_t* p = bus.iwram + (address - 0x03000000u);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool metatile_cached(const SidecarState& s, std::uint32_t wx, std::uint32_t wy) {
    return s.valid[wy & 31][wx & 63] != 0 && s.key[wy & 31][wx & 63] == ws::tile_key(wx, wy);
}

// Metatile columns k of row j: the 4 left and the 5 right of the 15 visible.
template <typename Fn> bool for_each_margin_metatile(std::int32_t mx, std::int32_t my, Fn fn) {
    for (std::int32_t j = my - 1; j <= my + 11; ++j) {
        for (std::int32_t k = mx - 4; k <= mx + 19; ++k) {
            if (k == mx)
                k = mx + 15;
            if (!fn(k, j))
                return false;
        }
    }
    return true;
}

void save(Saved& v, gba::GbaBus& bus, const SidecarState& s) {
    v.cpu = g_cpu;
    for (std::uint32_t l = 0; l < ws::kLayers; ++l) {
        v.ptrs[l] = ws_peek_u32(bus, s.tilemap_ptrs + 4 * l);
        std::memcpy(v.scratch[l], vram_at(bus, kScratch[l]), kScratchSaved);
    }
    v.speculative = g_runtime_speculative;
    v.speculative_cycles = g_runtime_speculative_cycles;
    v.last_presented_vblank = g_runtime_last_presented_vblank;
    v.halted = bus.io.halted;
    v.stopped = bus.io.stopped;
    v.call_depth = runtime_call_stack_depth();
    std::memcpy(g_saved_ewram, bus.ewram, sizeof g_saved_ewram);
    std::memcpy(g_saved_iwram, bus.iwram, sizeof g_saved_iwram);
}

void restore(const Saved& v, gba::GbaBus& bus, SidecarState& s) {
    s.in_native_run = false;
    g_runtime_speculative = v.speculative;
    g_runtime_speculative_cycles = v.speculative_cycles;
    g_runtime_last_presented_vblank = v.last_presented_vblank;
    bus.io.halted = v.halted;
    bus.io.stopped = v.stopped;
    if (runtime_call_stack_depth() != v.call_depth)
        runtime_call_stack_restore(runtime_call_stack_data(), v.call_depth);
    std::memcpy(bus.ewram, g_saved_ewram, sizeof g_saved_ewram);
    std::memcpy(bus.iwram, g_saved_iwram, sizeof g_saved_iwram);
    for (std::uint32_t l = 0; l < ws::kLayers; ++l) {
        put_iwram_u32(bus, s.tilemap_ptrs + 4 * l, v.ptrs[l]);
        std::memcpy(vram_at(bus, kScratch[l]), v.scratch[l], kScratchSaved);
    }
    bus.note_video_write();
    g_cpu = v.cpu;
    runtime_fast_gate_dirty();
}

// One native call of the routine; false when it did not come back through
// the sentinel return.
bool draw_natively(SidecarState& s, std::uint32_t layout, std::int32_t k, std::int32_t j) {
    g_cpu.R[0] = layout;
    g_cpu.R[1] = 0;
    g_cpu.R[2] = static_cast<std::uint32_t>(k);
    g_cpu.R[3] = static_cast<std::uint32_t>(j);
    g_cpu.R[14] = kSentinel;
    g_cpu.R[15] = s.draw;
    g_cpu.cpsr |= CPSR_T_BIT;
    const std::uint32_t depth = runtime_call_stack_depth();
    runtime_call_push_return(kSentinel);
    runtime_fast_gate_dirty();
    runtime_dispatch(s.draw | 1u);
    const bool returned = runtime_call_stack_depth() == depth;
    runtime_call_cancel_return(kSentinel);
    ++s.native_calls;
    return returned;
}

void take_scratch(SidecarState& s, const gba::GbaBus& bus, std::uint32_t wx, std::uint32_t wy) {
    for (std::uint32_t dy = 0; dy < 2; ++dy) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
            const std::uint32_t row = (wy + dy) & 31;
            const std::uint32_t col = (wx + dx) & 63;
            for (std::uint32_t l = 0; l < ws::kLayers; ++l)
                s.cache[l][row][col] = ws::peek_u16(bus, kScratch[l] + 2 * (32 * dy + dx));
            s.valid[row][col] = 1;
            s.key[row][col] = ws::tile_key(wx + dx, wy + dy);
        }
    }
}

} // namespace

void ws_sidecar_frame() {
    SidecarState& s = g_sidecar;
    gba::GbaBus* bus = runtime_current_bus();
    if (!s.armed || s.map_header == 0 || bus == nullptr)
        return;
    if (s.main != 0 && s.cb2_overworld != 0 &&
        (ws_peek_u32(*bus, s.main + 4) & ~1u) != s.cb2_overworld) {
        gba::g_ppu_pillarbox = 1;
        return;
    }
    gba::g_ppu_pillarbox = 0;
    if (s.cur_coords == 0) {
        s.ready = false;
        return;
    }
    const auto x = static_cast<std::int16_t>(ws::peek_u16(*bus, s.cur_coords));
    const auto y = static_cast<std::int16_t>(ws::peek_u16(*bus, s.cur_coords + 2));
    const std::uint32_t layout = ws_peek_u32(*bus, s.map_header);
    if (layout == 0) {
        s.ready = false;
        return;
    }
    s.camera_x = 2 * x - s.centre_x;
    s.camera_y = 2 * y - s.centre_y;
    s.io = bus->io.regs;
    s.ready = true;

    const std::int32_t mx = s.camera_x >> 1;
    const std::int32_t my = s.camera_y >> 1;
    const bool all_cached = for_each_margin_metatile(mx, my, [&](std::int32_t k, std::int32_t j) {
        return metatile_cached(s, 2u * static_cast<std::uint32_t>(k),
                               2u * static_cast<std::uint32_t>(j));
    });
    if (all_cached)
        return; // nothing to run, nothing to save

    static Saved saved;
    save(saved, *bus, s);
    for (std::uint32_t l = 0; l < ws::kLayers; ++l)
        put_iwram_u32(*bus, s.tilemap_ptrs + 4 * l, kScratch[l]);
    g_runtime_speculative = 1;
    g_runtime_last_presented_vblank = g_runtime_vblank_starts;
    bus->io.halted = 0;
    bus->io.stopped = 0;
    s.in_native_run = true;

    const bool returned = for_each_margin_metatile(mx, my, [&](std::int32_t k, std::int32_t j) {
        const std::uint32_t wx = 2u * static_cast<std::uint32_t>(k);
        const std::uint32_t wy = 2u * static_cast<std::uint32_t>(j);
        if (metatile_cached(s, wx, wy))
            return true;
        if (!draw_natively(s, layout, k, j))
            return false;
        take_scratch(s, *bus, wx, wy);
        return true;
    });
    restore(saved, *bus, s);
    if (!returned) {
        ws::disarm_sidecar();
        std::fputs("[ws-sidecar] native draw did not return through its sentinel; disarmed\n",
                   stderr);
    }
}

} // namespace halvane
