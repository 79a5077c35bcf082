// The sidecar's process-wide state, shared by its files. Internal to src/remote.
#pragma once

#include <cstdint>

#include "remote/ws_probe.hpp"

namespace halvane::ws {

// The cache is a fixed grid that a world tile enters by the low bits of its coordinates, with a
// key to tell apart tiles that share a cell. The code masks rows with 31 and columns with 63, so
// these sizes and those masks must change together.
inline constexpr std::uint32_t kCacheRows = 32;
inline constexpr std::uint32_t kCacheCols = 64;
inline constexpr std::uint32_t kLayers = 3;
inline constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

// Tile (5,2) packs to 0x00020005. Tile (-1,-1) packs to kNoKey, so valid must be checked as well.
inline std::uint32_t tile_key(std::uint32_t wx, std::uint32_t wy) {
    return wy << 16 | (wx & 0xFFFF);
}

struct SidecarState {
    bool armed = false;
    bool active = false;
    bool log_draws = false;
    bool in_native_run = false;
    bool ready = false;
    std::uint32_t draw = 0;
    std::uint32_t tilemap_ptrs = 0;
    std::uint32_t map_header = 0;
    std::uint32_t main = 0;
    std::uint32_t cb2_overworld = 0;
    std::uint32_t cur_coords = 0;
    std::int32_t centre_x = 14, centre_y = 9;
    std::int32_t ring_x = 12, ring_y = 14;
    std::int32_t camera_x = 0, camera_y = 0;
    const std::uint8_t* io = nullptr;
    WsProbeOwner owners[1024] = {};
    // cache[l] holds the entries of background l + 1.
    std::uint16_t cache[kLayers][kCacheRows][kCacheCols] = {};
    std::uint8_t valid[kCacheRows][kCacheCols] = {};
    std::uint32_t key[kCacheRows][kCacheCols] = {};
    std::uint64_t draws = 0, syncs = 0, native_calls = 0, provider_calls = 0, provider_hits = 0;
};

extern SidecarState g_sidecar;

// Provider, entry hook and pillarbox removed; the sidecar stays disarmed.
void disarm_sidecar();

} // namespace halvane::ws
