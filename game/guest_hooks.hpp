// The game's guest-PC hooks: a guard in front of the decompressor against
// corrupt lengths, and three watchers of the damage handling that turn hits
// into rumble pulses. A hit arms a pulse; the damage popup that follows fires
// one of its own and disarms it; the frame hook releases a pulse no popup
// took. Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

namespace halvane {
class Clock;
}

namespace zeth {

// Zero at start; see haptics_clear for what a reset keeps.
struct HapticsState {
    float strength; // of the armed pulse, 0 to 1
    bool armed;
    bool release_logged; // the release-check line of this arm was written
    bool popup_seen;     // a popup belongs to this arm: release at the next frame
    bool arm_ms_valid;
    std::int32_t last_arm_ms;
    std::uint64_t popup_frame;  // of the last popup hook call
    std::uint64_t damage_frame; // of the last damage event that passed its gate
    bool popup_fired;
    std::uint64_t last_popup_fire_frame;
    std::uint64_t arm_frame;
    std::uint64_t grace_frame; // arm_frame + kHapticsGraceFrames
    // Lines written so far, each kind capped for the whole run.
    std::int32_t entry_lines;
    std::int32_t popup_lines;
    std::int32_t haptics_lines; // damage, release-check and pulse lines
    std::int32_t lzss_lines;
};

inline constexpr std::int32_t kEntryLineCap = 64;
inline constexpr std::int32_t kPopupLineCap = 24;
inline constexpr std::int32_t kHapticsLineCap = 64;
inline constexpr std::int32_t kLzssLineCap = 32;
inline constexpr std::uint64_t kHapticsGraceFrames = 2400;
inline constexpr int kPulseMs = 120;

extern HapticsState g_haptics;

// Everything but the four line counters (a reset, or a loaded state).
void haptics_clear();
// True while `counter` is below `cap`; then counts the line about to be written.
bool take_line(std::int32_t& counter, std::int32_t cap);
// The attached picture chip's frame counter; 0 without one.
std::uint64_t haptics_frame();
// Rumbles through the seam below.
void haptics_rumble(float strength, int ms);

int lzss_guard_hook(std::uint32_t pc, std::uint32_t thumb, GbaCpuState* cpu);
int haptics_damage_hook(std::uint32_t pc, std::uint32_t thumb, GbaCpuState* cpu);
int haptics_damage_store_hook(std::uint32_t pc, std::uint32_t thumb, GbaCpuState* cpu);
int haptics_popup_hook(std::uint32_t pc, std::uint32_t thumb, GbaCpuState* cpu);

// Test seams: where pulses go (default: the host's rumble) and the clock that
// times arms (null: the host clock).
using RumbleFn = void (*)(float strength, int ms);
extern RumbleFn g_haptics_rumble;
extern halvane::Clock* g_haptics_clock;

// Tests: the whole state with its counters to zero and the seams to default.
void guest_hooks_reset_for_tests();

} // namespace zeth
