/*
 * Computes the keys a scripted demo holds down on a given frame, as a pure function of frame
 * number, mode and boss strategy, so the same inputs replay the same run. demo_pressed_keys picks
 * the pattern: the walk and menu modes use the raw frame, while campaign modes play the menu
 * pattern up to kCampaignStart and then count from there. Only CampaignClear goes on to boss,
 * which counts from kBossStart. The patterns are built from remainders of the frame count, with
 * key bits combined by OR.
 */
#include "runtime/run/demo_input.hpp"

namespace halvane {
namespace {

using u64 = std::uint64_t;
using namespace keys;

constexpr u64 kCampaignStart = 9000; // the menus are through by then
constexpr u64 kBossStart = 14500;

// Each direction lasts 180 frames, with A down for the first 2 of every 60: frame 200 gives Down
// alone, frame 240 Down and A.
std::uint16_t walk(u64 f) {
    static constexpr std::uint16_t kWay[4] = {Right, Down, Left, Up};
    return static_cast<std::uint16_t>(kWay[(f / 180) % 4] | (f % 60 < 2 ? A : 0));
}

std::uint16_t menus(u64 f) {
    static constexpr std::uint16_t kPresses[12] = {Start, A, A,    Down, A,  Right,
                                                   B,     A, Left, A,    Up, B};
    // Each press lasts 6 frames and is followed by 6 with no key, so that neighbouring A entries
    // in the table arrive as separate presses. Frame 40 falls in slot 3 and gives Down.
    if ((f / 6) % 2 == 1)
        return 0;
    return kPresses[(f / 12) % 12];
}

// A when 18 <= t < 50 of a 120-frame jump cycle, plus `extra` for 30 <= t < 38.
std::uint16_t jump_with(u64 t, std::uint16_t extra) {
    if (t < 18 || t >= 50)
        return 0;
    return static_cast<std::uint16_t>(A | (t >= 30 && t < 38 ? extra : 0));
}

std::uint16_t jump(u64 t) {
    return t >= 18 && t < 50 ? A : 0;
}

std::uint16_t fire(u64 t) {
    return t % 10 < 3 ? B : 0;
}

// The run to the right with fire and jumps (g counts from the campaign start).
std::uint16_t run_right(u64 g) {
    return static_cast<std::uint16_t>(Right | fire(g) | jump(g % 120));
}

// The stretches are fixed to absolute frames, ending at 20000, 20054, 20700, 24200 and 24320; p,
// the place in the boss jump cycle, matters only before the first of them.
std::uint16_t golem_attempt(u64 f, u64 p) {
    if (f < 20000)
        return jump_with(p, R);
    const u64 e = f - 20000;
    if (e < 54)
        return Right;
    if (e < 700)
        return (f - 20054) % 12 < 4 ? A : 0;
    if (e < 4200)
        return jump_with((f - 20700) % 120, R);
    // Earlier returns leave f at 24200 or more here, so the unsigned subtraction cannot wrap.
    if (f - 24200 < 120)
        return (f - 24200) % 12 < 4 ? A : 0;
    const u64 k = f - 24320;
    // Right is held for 70 frames and B taps start at frame 50: k = 60 gives Right and B, with the
    // jump already over.
    return static_cast<std::uint16_t>((k < 70 ? Right : 0) | (k >= 50 && k % 12 < 4 ? B : 0) |
                                      jump(k % 120));
}

std::uint16_t boss(u64 f, BossStrategy strategy) {
    // The caller must pass f >= kBossStart, or this unsigned difference wraps to a huge count.
    const u64 b = f - kBossStart;
    const u64 p = b % 120;
    switch (strategy) {
    case BossStrategy::GolemAttempt:
        return golem_attempt(f, p);
    case BossStrategy::StandFire:
        return fire(b);
    case BossStrategy::JumpFire:
        return static_cast<std::uint16_t>(fire(b) | jump(p));
    case BossStrategy::RetreatJumpFire:
        return static_cast<std::uint16_t>((b < 180 ? Left : 0) | fire(b) | jump(p));
    case BossStrategy::JumpSlash:
        if (p < 18 || p >= 50)
            return 0;
        return static_cast<std::uint16_t>(A | (p >= 30 && p < 36 ? B : 0));
    case BossStrategy::ChargeJump:
        if (p >= 72)
            return 0;
        // B stays down for 72 frames of the cycle and is up for 48, with A added from 30 to 65.
        return static_cast<std::uint16_t>(B | (p >= 30 && p < 66 ? A : 0));
    case BossStrategy::SaberJump:
        return jump_with(p, R);
    case BossStrategy::SaberChargeJump:
        if (p >= 72)
            return 0;
        return static_cast<std::uint16_t>(R | (p >= 30 && p < 66 ? A : 0));
    case BossStrategy::Other:
        break;
    }
    // Same keys as run_right, but the jump cycle restarts at kBossStart, where run_right would
    // stand at 5500 % 120 = 100.
    return static_cast<std::uint16_t>(Right | fire(b) | jump(p));
}

} // namespace

DemoMode demo_mode_from_name(const std::string& name) {
    static constexpr struct {
        const char* name;
        DemoMode mode;
    } kModes[] = {
        {"walk", DemoMode::Walk},
        {"campaign", DemoMode::Campaign},
        {"campaign-combat", DemoMode::CampaignCombat},
        {"campaign-traverse", DemoMode::CampaignTraverse},
        {"campaign-safe", DemoMode::CampaignSafe},
        {"campaign-clear", DemoMode::CampaignClear},
    };
    for (const auto& m : kModes)
        if (name == m.name)
            return m.mode;
    // An unknown name is not an error; it selects the menu pattern.
    return DemoMode::Menus;
}

BossStrategy boss_strategy_from_name(const std::string& name) {
    static constexpr struct {
        const char* name;
        BossStrategy strategy;
    } kStrategies[] = {
        {"golem_attempt", BossStrategy::GolemAttempt},
        {"stand_fire", BossStrategy::StandFire},
        {"jump_fire", BossStrategy::JumpFire},
        {"retreat_jump_fire", BossStrategy::RetreatJumpFire},
        {"jump_slash", BossStrategy::JumpSlash},
        {"charge_jump", BossStrategy::ChargeJump},
        {"saber_jump", BossStrategy::SaberJump},
        {"saber_charge_jump", BossStrategy::SaberChargeJump},
    };
    for (const auto& s : kStrategies)
        if (name == s.name)
            return s.strategy;
    return BossStrategy::Other;
}

std::uint16_t demo_pressed_keys(u64 f, DemoMode mode, BossStrategy strategy) {
    if (mode == DemoMode::Walk)
        return walk(f);
    if (mode == DemoMode::Menus || f < kCampaignStart)
        return menus(f);
    const u64 g = f - kCampaignStart;
    switch (mode) {
    case DemoMode::Campaign:
        return walk(g);
    case DemoMode::CampaignCombat: {
        std::uint16_t k = static_cast<std::uint16_t>(Right | (g % 12 < 3 ? B : 0));
        const u64 c = g % 180;
        // L is held for the first 50 frames of each 180, with A joining from 30 to 39.
        if (c < 50)
            k = static_cast<std::uint16_t>(k | L | (c >= 30 && c < 40 ? A : 0));
        return k;
    }
    case DemoMode::CampaignTraverse: {
        std::uint16_t k = static_cast<std::uint16_t>(Right | fire(g));
        const u64 c = g % 120;
        // At g = 200, c is 80, so L and A are up and only Right and B remain.
        if (c < 75)
            k = static_cast<std::uint16_t>(k | L | (c >= 18 && c < 50 ? A : 0));
        return k;
    }
    case DemoMode::CampaignClear:
        // The boss phase is tested on the raw frame f, not on g, because kBossStart counts from
        // the start of the run.
        if (f >= kBossStart)
            return boss(f, strategy);
        return run_right(g);
    case DemoMode::CampaignSafe:
    default:
        return run_right(g);
    }
}

} // namespace halvane
