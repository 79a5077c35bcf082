// Keys a headless run presses by itself (HALVANE_DEMO_INPUT): a fixed pattern
// chosen by the mode name and, past the boss marker, by the boss strategy
// (HALVANE_BOSS_STRATEGY). The pressed keys are a pure function of the
// frame, so two runs of one mode see the same input.
#pragma once

#include <cstdint>
#include <string>

#include "gba/io/io.hpp"

namespace halvane {

// The ten keys in KEYINPUT bit order (a set bit here is a pressed key).
namespace keys {
inline constexpr std::uint16_t A = 1, B = 2, Select = 4, Start = 8, Right = 16, Left = 32, Up = 64,
                               Down = 128, R = 256, L = 512;
}

enum class DemoMode {
    Menus, // any name that is no mode below: the menu pattern for ever
    Walk,
    Campaign,
    CampaignCombat,
    CampaignTraverse,
    CampaignSafe,
    CampaignClear,
};

enum class BossStrategy {
    GolemAttempt,
    StandFire,
    JumpFire,
    RetreatJumpFire,
    JumpSlash,
    ChargeJump,
    SaberJump,
    SaberChargeJump,
    Other, // any other name
};

DemoMode demo_mode_from_name(const std::string& name);
BossStrategy boss_strategy_from_name(const std::string& name);

// The keys pressed at `frame` (set bits are pressed).
std::uint16_t demo_pressed_keys(std::uint64_t frame, DemoMode mode, BossStrategy strategy);

struct DemoInput {
    bool active = false;
    DemoMode mode = DemoMode::Menus;
    BossStrategy strategy = BossStrategy::GolemAttempt;
    bool acted = false;
    std::uint64_t last_frame = 0;
};

// After a core step: on a new frame, the keypad's host keys become the
// pattern's (KEYINPUT, active low).
inline void demo_input_step(DemoInput& demo, gba::GbaIo& io, std::uint64_t frame) {
    if (!demo.active || (demo.acted && frame == demo.last_frame))
        return;
    const std::uint16_t pressed = demo_pressed_keys(frame, demo.mode, demo.strategy);
    io.set_host_keys(static_cast<std::uint16_t>(~pressed & gba::kKeyinputReleased));
    demo.acted = true;
    demo.last_frame = frame;
}

} // namespace halvane
