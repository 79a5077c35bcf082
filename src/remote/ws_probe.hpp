// The widescreen diagnostics the run driver arms at start-up, feeds per frame
// and reports at exit: the provenance probe, which learns from entries into
// the game's metatile draw routine which world metatile owns each cell of the
// 32 x 32 background ring, and the tile sidecar, which keeps a cache of world
// tiles (from the game's own draws and from native calls of that routine) and
// answers the picture chip's extended-view provider from it.
// Guest thread only; the switches are read once, when arming.
#pragma once

#include <cstdint>

namespace gba {
class GbaBus;
}

namespace halvane {

struct WsProbeOwner {
    std::int16_t wx;
    std::int16_t wy;
    std::uint8_t valid;
};

// Two little-endian halves from EWRAM, IWRAM or VRAM backing memory; a half
// whose two bytes do not lie in one of them reads 0. No device side effects.
std::uint32_t ws_peek_u32(const gba::GbaBus& bus, std::uint32_t address);

void ws_probe_arm();
bool ws_probe_armed();
void ws_probe_on_entry(std::uint32_t pc);
// extra_px: the larger of the view's left and right margins.
bool ws_probe_write_report(const char* path, int extra_px);

// Also installs the sidecar's tile provider for the extended view.
void ws_sidecar_arm();
bool ws_sidecar_armed();
bool ws_sidecar_active();
void ws_sidecar_on_entry(std::uint32_t pc);
bool ws_sidecar_tile_provider(std::uint32_t bg, std::int32_t x, std::int32_t y, std::uint16_t* out);
void ws_sidecar_sync();
void ws_sidecar_frame();
bool ws_sidecar_write_report(const char* path, int extra_px);

// Counters and grid for tests.
struct WsSidecarStats {
    std::uint64_t draws, syncs, native_calls, provider_calls, provider_hits;
    std::int32_t camera_x, camera_y;
    bool ready;
};
WsSidecarStats ws_sidecar_stats();
// The key of a cache cell (row 0-31, column 0-63); 0xFFFFFFFF when none.
std::uint32_t ws_sidecar_key(std::uint32_t row, std::uint32_t column);
const WsProbeOwner* ws_probe_owner_grid();

// Back to the disarmed start state (the hooks they installed are left alone).
void ws_probe_reset_for_tests();
void ws_sidecar_reset_for_tests();

} // namespace halvane

extern "C" bool ws_sidecar_provider_c(std::uint32_t bg, std::int32_t x, std::int32_t y,
                                      std::uint16_t* out);
