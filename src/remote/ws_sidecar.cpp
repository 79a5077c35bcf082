// The tile sidecar: arming, the draw routine's entry hook, the passive fill
// from the game's own tilemaps, the extended-view provider and the report.
// The active fill is in ws_sidecar_frame.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gba/bus/bus.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "remote/ws_common.hpp"
#include "remote/ws_probe.hpp"
#include "remote/ws_sidecar_state.hpp"
#include "runtime/abi/guest_memory.hpp"

namespace halvane {
namespace ws {

// Arming reads the settings, clears the cache and installs two callbacks. From then on an entry
// into the draw routine marks four ring cells with their world tiles, and a sync copies the marked
// cells from the game's three tilemaps into the cache. The provider turns a screen position into a
// world tile from the scroll registers and the camera, and answers when the cell's key matches. It
// refuses until the per-frame update has set the camera, the register pointer and ready.
SidecarState g_sidecar;

namespace {

// The picture chip's rule: 1 draws *out, 2 the map's own entry.
int installed_provider(std::uint32_t bg, std::int32_t x, std::int32_t y, std::uint16_t* out) {
    return ws_sidecar_tile_provider(bg, x, y, out) ? 1 : 2;
}

std::int32_t env_or(const char* name, std::int32_t fallback) {
    const auto v = static_cast<std::int32_t>(env_u32(name));
    return v != 0 ? v : fallback;
}

void clear_cache(SidecarState& s) {
    std::memset(s.owners, 0, sizeof s.owners);
    std::memset(s.cache, 0, sizeof s.cache);
    std::memset(s.valid, 0, sizeof s.valid);
    // An empty cell holds kNoKey rather than 0, because 0 is the key of world tile (0,0).
    for (auto& row : s.key)
        for (std::uint32_t& k : row)
            k = kNoKey;
}

// Moves g by whole rings of 32 tiles to within 16 tiles of the camera, as
// stepping by 32 would, without looping over a wild offset.
std::int32_t ring_align(std::int32_t g, std::int32_t camera) {
    // The 64-bit difference cannot overflow, and the divisions round up, so one step lands within
    // 16. For g = 0 and camera = 100, d = -100 gains 32 * 3 and becomes -4, giving 96; an offset
    // of exactly 16 either way stays.
    std::int64_t d = std::int64_t{g} - camera;
    if (d > 16)
        d -= 32 * ((d - 16 + 31) / 32);
    else if (d < -16)
        d += 32 * ((-16 - d + 31) / 32);
    return static_cast<std::int32_t>(camera + d);
}

} // namespace

void disarm_sidecar() {
    SidecarState& s = g_sidecar;
    s.armed = false;
    s.ready = false;
    // Each hook is cleared only while it is still the sidecar's own, so one installed later by
    // other code survives. The cache and counters stay for the report.
    if (g_runtime_fn_entry_hook == ws_sidecar_on_entry)
        g_runtime_fn_entry_hook = nullptr;
    if (gba::g_ppu_extended_view_provider == installed_provider)
        gba::g_ppu_extended_view_provider = nullptr;
    gba::g_ppu_pillarbox = 0;
}

} // namespace ws

using ws::g_sidecar;

void ws_sidecar_arm() {
    ws::SidecarState& s = g_sidecar;
    if (s.armed)
        return;
    const char* on = std::getenv("HALVANE_WS_SIDECAR");
    if (on == nullptr || on[0] == '\0' || std::strtol(on, nullptr, 0) == 0)
        return;
    // Bit 0, the Thumb mark of a function address, is dropped because the entry hook compares this
    // value with the pc it is given.
    s.draw = ws::env_u32("HALVANE_WS_SC_DRAWMETATILE") & ~1u;
    s.tilemap_ptrs = ws::env_u32("HALVANE_WS_SC_TILEMAP_PTRS");
    s.map_header = ws::env_u32("HALVANE_WS_SC_MAPHEADER");
    s.main = ws::env_u32("HALVANE_WS_SC_GMAIN");
    s.cb2_overworld = ws::env_u32("HALVANE_WS_SC_CB2_OVERWORLD") & ~1u;
    s.active = ws::env_on("HALVANE_WS_SC_ACTIVE");
    s.log_draws = ws::env_on("HALVANE_WS_SC_LOGDM");
    s.cur_coords = ws::env_u32("HALVANE_WS_SC_CURCOORDS");
    s.centre_x = ws::env_or("HALVANE_WS_SC_CENTERX", 14);
    s.centre_y = ws::env_or("HALVANE_WS_SC_CENTERY", 9);
    s.ring_x = ws::env_or("HALVANE_WS_SC_C2X", 12);
    s.ring_y = ws::env_or("HALVANE_WS_SC_C2Y", 14);
    if (s.draw == 0 || s.tilemap_ptrs == 0) {
        std::fputs("[ws-sidecar] NOT armed: need HALVANE_WS_SC_DRAWMETATILE and _TILEMAP_PTRS\n",
                   stderr);
        return;
    }
    ws::clear_cache(s);
    // There is one hook slot and no chaining: a hook found here is replaced.
    if (g_runtime_fn_entry_hook != nullptr && g_runtime_fn_entry_hook != ws_sidecar_on_entry)
        std::fputs("[ws-sidecar] WARNING: fn-entry hook already installed by another probe; "
                   "sidecar overriding\n",
                   stderr);
    g_runtime_fn_entry_hook = ws_sidecar_on_entry;
    s.armed = true;
    gba::g_ppu_extended_view_provider = ws::installed_provider;
    std::fprintf(stderr,
                 "[ws-sidecar] armed: DrawMetatileAt=0x%08X tilemap_ptrs=0x%08X cache=%dx%d\n",
                 s.draw, s.tilemap_ptrs, 64, 32);
}

bool ws_sidecar_armed() {
    return g_sidecar.armed;
}

bool ws_sidecar_active() {
    return g_sidecar.active;
}

void ws_sidecar_on_entry(std::uint32_t pc) {
    ws::SidecarState& s = g_sidecar;
    // Native runs draw at ring offset 0 into scratch maps; recording them would overwrite the
    // owners of cells 0, 1, 32 and 33.
    if (pc != s.draw || s.in_native_run)
        return;
    const std::uint32_t off = g_cpu.R[1] & 0x3FF;
    const auto mtx = static_cast<std::int32_t>(g_cpu.R[2]);
    const auto mty = static_cast<std::int32_t>(g_cpu.R[3]);
    // Wrapping doubles: a wild coordinate never overflows a signed int.
    const auto wx = static_cast<std::int32_t>(2u * g_cpu.R[2]);
    const auto wy = static_cast<std::int32_t>(2u * g_cpu.R[3]);
    if (s.log_draws) {
        std::fprintf(stderr, "[ws-dm] off=%u col=%u row=%u mtx=%d mty=%d wtileTL=(%d,%d)\n", off,
                     off & 31, off >> 5, mtx, mty, wx, wy);
        std::fflush(stderr);
    }
    ++s.draws;
    // One metatile covers 2 x 2 cells of the row-major ring. Offset 70 (row 2, column 6) marks 70,
    // 71, 102 and 103; at 1022 the modulo wraps the lower pair to 30 and 31.
    for (std::uint32_t dy = 0; dy < 2; ++dy)
        for (std::uint32_t dx = 0; dx < 2; ++dx)
            s.owners[(off + 32 * dy + dx) % 1024] = {static_cast<std::int16_t>(wx + dx),
                                                     static_cast<std::int16_t>(wy + dy), 1};
}

void ws_sidecar_sync() {
    ws::SidecarState& s = g_sidecar;
    const gba::GbaBus* bus = runtime_current_bus();
    if (!s.armed || bus == nullptr)
        return;
    std::uint32_t p[ws::kLayers];
    p[0] = ws_peek_u32(*bus, s.tilemap_ptrs);
    if (p[0] == 0)
        return;
    p[1] = ws_peek_u32(*bus, s.tilemap_ptrs + 4);
    p[2] = ws_peek_u32(*bus, s.tilemap_ptrs + 8);
    for (std::uint32_t i = 0; i < 1024; ++i) {
        const WsProbeOwner& o = s.owners[i];
        if (!o.valid)
            continue;
        // The masks also fold negative tiles: wx = -1 goes to column 63. The owner (70,33) fills
        // row 1, column 6 in all three layers.
        const std::uint32_t row = static_cast<std::uint32_t>(o.wy) & 31;
        const std::uint32_t col = static_cast<std::uint32_t>(o.wx) & 63;
        for (std::uint32_t l = 0; l < ws::kLayers; ++l)
            s.cache[l][row][col] = ws::peek_u16(*bus, p[l] + 2 * i);
        s.valid[row][col] = 1;
    }
    ++s.syncs;
}

bool ws_sidecar_tile_provider(std::uint32_t bg, std::int32_t x, std::int32_t y,
                              std::uint16_t* out) {
    ws::SidecarState& s = g_sidecar;
    ++s.provider_calls;
    if (!s.armed || bg < 1 || bg > 3 || out == nullptr || s.io == nullptr || !s.ready)
        return false;
    const std::int32_t h = ws::io16(s.io, 0x10 + 4 * bg);
    const std::int32_t v = ws::io16(s.io, 0x12 + 4 * bg);
    // g and k are the world tile at the view's top left corner: the scroll tile within the ring
    // plus a set offset, moved by whole rings next to the camera. With h = 40, ring_x = 12 and
    // camera_x = 80, 17 becomes 81.
    const std::int32_t g = ws::ring_align(((h & 0xFF) >> 3) + s.ring_x, s.camera_x);
    const std::int32_t k = ws::ring_align(((v & 0xFF) >> 3) + s.ring_y, s.camera_y);
    // floor_div keeps pixels left of the view on their own tile: x = -1 with h = 0 gives -1, where
    // plain division would give 0.
    const std::int32_t world_x = g + ws::floor_div(x + h, 8) - (h >> 3);
    const std::int32_t world_y = k + ws::floor_div(y + v, 8) - (v >> 3);
    const std::uint32_t row = static_cast<std::uint32_t>(world_y) & 31;
    const std::uint32_t col = static_cast<std::uint32_t>(world_x) & 63;
    // World tiles 64 columns or 32 rows apart share a cell, so the key must match too; valid alone
    // does not tell them apart.
    if (!s.valid[row][col] || s.key[row][col] != ws::tile_key(static_cast<std::uint32_t>(world_x),
                                                              static_cast<std::uint32_t>(world_y)))
        return false;
    *out = s.cache[bg - 1][row][col];
    ++s.provider_hits;
    return true;
}

WsSidecarStats ws_sidecar_stats() {
    const ws::SidecarState& s = g_sidecar;
    // The values are matched by position, so their order must follow the fields of WsSidecarStats.
    return {s.draws,         s.syncs,    s.native_calls, s.provider_calls,
            s.provider_hits, s.camera_x, s.camera_y,     s.ready};
}

std::uint32_t ws_sidecar_key(std::uint32_t row, std::uint32_t column) {
    return g_sidecar.key[row & 31][column & 63];
}

void ws_sidecar_reset_for_tests() {
    g_sidecar = ws::SidecarState{};
}

} // namespace halvane

extern "C" bool ws_sidecar_provider_c(std::uint32_t bg, std::int32_t x, std::int32_t y,
                                      std::uint16_t* out) {
    return halvane::ws_sidecar_tile_provider(bg, x, y, out);
}
