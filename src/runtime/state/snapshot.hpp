// The "GBAS" version 2 savestate container: a header and tagged sections, one
// payload per stateful component. Used by the slots, the suspend state, the
// rewind ring, --load-state and the remote savestate commands. A read parses
// and checks the whole container, preflights the mod state and loads every
// component payload into a machine of its own before the first byte of the
// live machine changes: a refused read leaves it exactly as it was. Errors go into the caller's
// string; nothing here prints. The caller keeps the core still meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

struct ModStateRegistry;

struct SnapshotSources {
    gba::GbaBus* bus = nullptr;      // with its IO block, sound chip and save memory; required
    gba::GbaPpu* ppu = nullptr;      // required
    const char* rom_sha1 = nullptr;  // 40 lowercase hex digits; null or "" = not known
    std::uint64_t* steps = nullptr;  // may be null
    std::uint64_t* cycles = nullptr; // may be null
    std::uint64_t* presented_frame = nullptr; // may be null
    ModStateRegistry* mod_states = nullptr;   // may be null
};

inline constexpr std::uint32_t kSnapshotVersion = 2;
inline constexpr std::size_t kSnapshotHeaderSize = 52;
inline constexpr std::uint64_t kSnapshotMaxFileBytes = 160ull << 20;

bool snapshot_write(std::vector<std::uint8_t>* out, const SnapshotSources& sources,
                    std::string* error);
bool snapshot_read(const std::uint8_t* data, std::size_t size, const SnapshotSources& sources,
                   std::string* error);

// Durable replace: "<path>.tmp", flushed, renamed over `path`.
bool snapshot_write_file_atomic(const std::string& path, const std::uint8_t* data, std::size_t size,
                                std::string* error);
bool snapshot_save_file(const std::string& path, const SnapshotSources& sources,
                        std::string* error);
bool snapshot_load_file(const std::string& path, const SnapshotSources& sources,
                        std::string* error);
// Opens an existing file and flushes it to disk; false when either fails.
bool flush_file_by_path(const std::string& path);

// The run driver's sources for loads into the live run (machine construction
// fills it; the mod-state registry is added per call).
SnapshotSources& snapshot_sources_template();
// A state file into the live run: on success the voices are silenced, the
// presented-frame marker moves to the current frame, the cycle clock and the
// instruction history restart and the load generation rises.
bool load_state_into_core(const std::string& path, std::string* error);

} // namespace halvane

// The load generation the game's per-frame hook receives: +1 per state load.
extern "C" std::uint64_t g_runtime_state_epoch;
