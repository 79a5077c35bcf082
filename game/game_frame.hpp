// The game's per-frame hook: it keeps the widescreen column policy in step
// with the game's background layers, releases rumble pulses no damage popup
// took, and writes the "No Laws" cheat into the guest every frame. Guest
// thread only.
#pragma once

#include <cstdint>

#include "runtime/run/run_options.hpp"

namespace zeth {

// Zero at process start.
struct GameLayerState {
    std::int32_t margin_left;       // of the widened picture, from the last frame
    bool no_laws;                   // the cheat toggle
    std::uint64_t last_state_epoch; // of the last frame context seen
};

extern GameLayerState g_game_layer;

void game_frame_hook(const halvane::GameFrameContext* context);

// The picture chip's text-background column policy: a column outside the
// 240-pixel picture (after the left margin) is hidden.
int ws_margin_policy(std::uint32_t bg, std::uint32_t column, std::int32_t line, std::int32_t* x_io);

// HALVANE_ZETH_UI_GATE starting with '0' switches the policy off; read once.
bool ui_gate_disabled();

// Tests: the game layer's state (frame, cheat, rumble, "FF" button) to zero
// and the seams to default. The one-time gate read stays.
void game_layer_reset_for_tests();

} // namespace zeth
