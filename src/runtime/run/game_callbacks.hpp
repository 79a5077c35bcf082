// The small callbacks through which the runtime talks back to the game: the
// frame-hook callers, the solar level source, the headless frame limit and the
// pause menu's view-mode pair.
#pragma once

#include <cstdint>

#include "runtime/run/run_options.hpp"

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

struct LaunchConfig;

struct GameFrameHookContext {
    const RunOptions* options = nullptr;
    const gba::GbaPpu* ppu = nullptr;
    const gba::GbaBus* bus = nullptr;
};

GameFrameContext make_game_frame_context(const gba::GbaPpu& ppu, const gba::GbaBus& bus);
// Calls RunOptions::frame_hook with a fresh context; nothing when it is null.
void call_game_frame_hook(const GameFrameHookContext& context);

// The solar hotkeys' override (0..8, -1 none) and the game's provider.
extern std::int32_t g_solar_override_index;
extern std::uint8_t (*g_solar_level_provider)();
// Override level, else the provider's answer, else 0.
std::uint8_t solar_level_source();

struct FrameLimitContext {
    const gba::GbaPpu* ppu = nullptr;
    std::uint64_t start_frame = 0;
    const LaunchConfig* config = nullptr;
};
// True (stop) once the frames since start reach --frames taken as unsigned.
bool frame_limit_reached(const FrameLimitContext& context);

// 0 native, 1 adaptive, 2 fixed.
struct ViewModeState {
    const RunOptions* options = nullptr;
    std::int32_t view_mode = 0;
    std::uint8_t changed = 0;
};
std::int32_t view_mode_get(const ViewModeState* state);
void view_mode_set(ViewModeState* state, std::int32_t mode);

void clear_vblank_hook();
void clear_line_hook();

} // namespace halvane
