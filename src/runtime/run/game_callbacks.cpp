/*
 * Small adapters between the run and the game: they package picture and register state for the
 * game's frame hook, choose the solar level, test the frame limit and hold the menu's view mode.
 */
#include "runtime/run/game_callbacks.hpp"

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane {

std::int32_t g_solar_override_index = -1;
std::uint8_t (*g_solar_level_provider)() = nullptr;

GameFrameContext make_game_frame_context(const gba::GbaPpu& ppu, const gba::GbaBus& bus) {
    GameFrameContext c{};
    c.frame = ppu.frame_count;
    c.left_margin = ppu.margin_left;
    c.right_margin = ppu.margin_right;
    c.view_width = ppu.frame_width();
    c.top_margin = ppu.margin_top;
    c.bottom_margin = ppu.margin_bottom;
    c.view_height = ppu.frame_height();
    c.io_regs = bus.io.regs;
    c.io_size = sizeof bus.io.regs;
    c.state_epoch = g_runtime_state_epoch;
    return c;
}

void call_game_frame_hook(const GameFrameHookContext& context) {
    if (context.options == nullptr || context.options->frame_hook == nullptr ||
        context.ppu == nullptr || context.bus == nullptr)
        return;
    // The context lives on the stack for this one call, so a hook must not keep the pointer.
    const GameFrameContext frame = make_game_frame_context(*context.ppu, *context.bus);
    context.options->frame_hook(&frame);
}

std::uint8_t solar_level_source() {
    static constexpr std::uint8_t kLevels[9] = {0, 8, 16, 24, 31, 63, 95, 127, 159};
    // An index outside 0..8 is passed over and the provider is asked instead; index 4 gives 31.
    if (g_solar_override_index >= 0 && g_solar_override_index < 9)
        return kLevels[g_solar_override_index];
    if (g_solar_level_provider != nullptr)
        return g_solar_level_provider();
    return 0;
}

bool frame_limit_reached(const FrameLimitContext& context) {
    // The 32-bit step matters: -1 becomes 4294967295 frames, and 0 stops at the first check. With
    // a limit of 60 and a start at frame 100, the answer turns true at frame 160.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(context.config->frames));
    return context.ppu->frame_count - context.start_frame >= limit;
}

std::int32_t view_mode_get(const ViewModeState* state) {
    return state->view_mode;
}

void view_mode_set(ViewModeState* state, std::int32_t mode) {
    state->view_mode = mode;
    // Raised on every set, even to the mode already in force.
    state->changed = 1;
}

void clear_vblank_hook() {
    runtime_set_vblank_hook({});
}

void clear_line_hook() {
    runtime_set_line_hook({});
}

} // namespace halvane
