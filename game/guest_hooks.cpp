/*
 * Watches guest routines and turns damage into rumble. The two damage hooks arm a pulse in the
 * shared state; the popup hook fires one with its own strength and disarms it, and the frame hook
 * releases whatever stays armed. A separate hook stops decompressions with an implausible length.
 * That one answers 1 after moving the guest's PC; in all other cases the hooks answer 0 and leave
 * the registers alone.
 */
#include "game/guest_hooks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/game_addresses.hpp"
#include "gba/ppu/ppu.hpp"
#include "host/backend/raylib_api.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/window/host_calls.hpp"

namespace zeth {

HapticsState g_haptics{};
RumbleFn g_haptics_rumble = host_rumble;
halvane::Clock* g_haptics_clock = nullptr;

namespace {

// Both ends are included. A zero word lies outside, so the gate is closed.
bool gate_open(std::uint32_t gate) {
    return gate >= kWorkRamFirst && gate <= kWorkRamLast;
}

// Seconds to whole milliseconds, kept modulo 2^32 like a tick counter.
std::int32_t now_ms() {
    halvane::Clock* clock =
        g_haptics_clock != nullptr ? g_haptics_clock : halvane::default_host_clock();
    const double ms = std::trunc(clock->now() * 1000.0);
    // Converting a double outside the 64-bit range is undefined, so such values become 0. NaN
    // fails both comparisons and ends there too.
    if (!(ms > -9.2e18 && ms < 9.2e18))
        return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(ms)));
}

float share_strength(float share) {
    // A quarter share gives 0.25 * 0.65 + 0.35, about 0.51; a full share or more gives 1.0.
    return std::min(share, 1.0f) * 0.65f + 0.35f;
}

void damage_line(int damage, unsigned max_hp, float strength, std::uint32_t gate,
                 const char* suffix) {
    if (take_line(g_haptics.haptics_lines, kHapticsLineCap))
        std::fprintf(stderr,
                     "[zeth] haptics: damage=%d max_hp=%u strength=%.2f gate=0x%08X "
                     "fire=popup(+%uf grace)%s\n",
                     damage, max_hp, static_cast<double>(strength), static_cast<unsigned>(gate),
                     static_cast<unsigned>(kHapticsGraceFrames), suffix);
}

void arm(int damage, unsigned max_hp, std::uint32_t gate) {
    HapticsState& h = g_haptics;
    // A maximum outside 1 to 999 is not used as a divisor; the pulse then has full strength.
    const float strength =
        max_hp >= 1 && max_hp <= 999
            ? share_strength(static_cast<float>(damage) / static_cast<float>(max_hp))
            : 1.0f;
    const std::int32_t now = now_ms();
    const std::uint64_t f = haptics_frame();
    h.damage_frame = f;
    // A further hit can raise the waiting pulse's strength but not move its grace frame, so a
    // series of hits cannot postpone it.
    if (h.armed) {
        damage_line(damage, max_hp, strength, gate, " (coalesced)");
        h.strength = std::max(h.strength, strength);
        return;
    }
    // Hits up to 119 ms after the last arming are dropped, even if its pulse is already out; at
    // 120 ms a new one arms. Dropped hits do not move the start of that window. The unsigned casts
    // keep the difference right across a wrap.
    if (h.arm_ms_valid &&
        static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(h.last_arm_ms) <= 119u) {
        damage_line(damage, max_hp, strength, gate, " (coalesced)");
        return;
    }
    damage_line(damage, max_hp, strength, gate, "");
    h.last_arm_ms = now;
    h.arm_ms_valid = true;
    h.arm_frame = f;
    h.grace_frame = f + kHapticsGraceFrames;
    // The popup may come before its hit: one in frame 100 counts for a hit in frame 102, but not
    // 103. Frame 0 means no popup yet.
    h.popup_seen = h.popup_frame >= 1 && h.popup_frame <= f && h.popup_frame + 2 >= f;
    h.armed = true;
    h.release_logged = false;
    h.strength = strength;
}

void popup_line(std::uint64_t f, int value, int kind, bool armed, int fire) {
    if (take_line(g_haptics.popup_lines, kPopupLineCap))
        std::fprintf(stderr, "[zeth] haptics: popup f=%llu value=%d kind=%d armed=%d fire=%d\n",
                     static_cast<unsigned long long>(f), value, kind, armed ? 1 : 0, fire);
}

} // namespace

void haptics_clear() {
    // The log counters survive, so the line caps hold across loaded states and mod activations.
    const HapticsState kept = g_haptics;
    g_haptics = HapticsState{};
    g_haptics.entry_lines = kept.entry_lines;
    g_haptics.popup_lines = kept.popup_lines;
    g_haptics.haptics_lines = kept.haptics_lines;
    g_haptics.lzss_lines = kept.lzss_lines;
}

bool take_line(std::int32_t& counter, std::int32_t cap) {
    if (counter >= cap)
        return false;
    ++counter;
    return true;
}

std::uint64_t haptics_frame() {
    const gba::GbaPpu* ppu = runtime_current_ppu();
    return ppu != nullptr ? ppu->frame_count : 0;
}

void haptics_rumble(float strength, int ms) {
    g_haptics_rumble(strength, ms);
}

int lzss_guard_hook(std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
    const std::uint32_t src = cpu->R[1];
    std::uint32_t length = 0;
    // The length is stored high byte first: 00 01 00 00 reads as 0x10000 and passes.
    for (std::uint32_t i = 0; i < 4; ++i)
        length = (length << 8) | bus_read_u8(src + i);
    if (length <= kLzssMaxLength)
        return 0;
    if (take_line(g_haptics.lzss_lines, kLzssLineCap))
        std::fprintf(stderr,
                     "[zeth] lzss-guard: implausible length=0x%08X src=0x%08X dst=0x%08X; "
                     "skipping decompress\n",
                     static_cast<unsigned>(length), static_cast<unsigned>(src),
                     static_cast<unsigned>(cpu->R[0]));
    // Continues at the caller as if the routine had returned at once; bit 0 of the link register
    // is the Thumb flag, not part of the address.
    cpu->R[15] = cpu->R[14] & ~1u;
    return 1;
}

int haptics_damage_hook(std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
    // The amount is a signed halfword: 0xFFFF is -1 and therefore no hit.
    const int damage = static_cast<std::int16_t>(cpu->R[1] & 0xFFFF);
    const std::uint32_t gate = bus_read_u32(kBattleGateAddr);
    const std::uint32_t lr = cpu->R[14];
    const bool fire = damage > 0 && gate_open(gate) && (lr & ~1u) != kIgnoredDamageReturn;
    if (take_line(g_haptics.entry_lines, kEntryLineCap))
        std::fprintf(stderr, "[zeth] haptics: entry delta=%d gate=0x%08X lr=0x%08X fire=%d\n",
                     damage, static_cast<unsigned>(gate), static_cast<unsigned>(lr), fire ? 1 : 0);
    // The unit record is read only for a hit that counts, since R0 is used as an address here.
    if (fire)
        arm(damage, bus_read_u16(cpu->R[0] + kMaxHpOffsetFromDamageArg), gate);
    return 0;
}

int haptics_damage_store_hook(std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
    const unsigned new_hp = cpu->R[1] & 0xFFFF;
    const std::uint32_t unit = cpu->R[2];
    const unsigned hp = bus_read_u16(unit + kUnitHpOffset);
    const std::uint32_t gate = bus_read_u32(kBattleGateAddr);
    // Current HP 40 and new HP 28 make 12 damage; healing comes out negative and arms nothing.
    const int damage = static_cast<int>(hp) - static_cast<int>(new_hp);
    const bool fire = damage > 0 && gate_open(gate);
    if (take_line(g_haptics.entry_lines, kEntryLineCap))
        std::fprintf(stderr, "[zeth] haptics: entry-store delta=%d gate=0x%08X hp=%u->%u fire=%d\n",
                     damage, static_cast<unsigned>(gate), hp, new_hp, fire ? 1 : 0);
    if (fire)
        arm(damage, bus_read_u16(unit + kUnitMaxHpOffset), gate);
    return 0;
}

int haptics_popup_hook(std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
    HapticsState& h = g_haptics;
    const std::uint64_t f = haptics_frame();
    const int kind = static_cast<int>(cpu->R[8] & 0xFF);
    const int value = static_cast<std::int16_t>(cpu->R[2] & 0xFFFF);
    // Noted before any test, so a hit that arrives just after its popup can still find it.
    h.popup_frame = f;
    // The order check comes before the subtraction, which would otherwise wrap to a huge distance.
    const bool belongs = (kind == 0 || kind == 1) && value > 0 && h.damage_frame != 0 &&
                         f >= h.damage_frame && f - h.damage_frame <= kHapticsGraceFrames;
    if (!belongs) {
        popup_line(f, value, kind, h.armed, 0);
        return 0;
    }
    const bool armed_at_entry = h.armed;
    if (h.armed)
        h.popup_seen = true;
    // After a popup pulse in frame 50, popups up to frame 57 fire none. An armed hit stays armed
    // but marked as seen, so the frame hook releases it without waiting for the grace frame.
    if (h.popup_fired && f - h.last_popup_fire_frame <= 7) {
        popup_line(f, value, kind, armed_at_entry, 0);
        return 0;
    }
    // Disarmed before the rumble, so the frame hook does not pulse again for the same hit.
    h.armed = false;
    h.last_popup_fire_frame = f;
    h.popup_fired = true;
    // No maximum HP is read here, so the value is measured against 100: 40 gives 0.61.
    const float strength = share_strength(static_cast<float>(value) / 100.0f);
    popup_line(f, value, kind, false, 1);
    if (take_line(h.haptics_lines, kHapticsLineCap))
        std::fprintf(stderr, "[zeth] haptics: PULSE fire f=%llu strength=%.2f ms=%u (popup)\n",
                     static_cast<unsigned long long>(f), static_cast<double>(strength),
                     static_cast<unsigned>(kPulseMs));
    haptics_rumble(strength, kPulseMs);
    return 0;
}

void guest_hooks_reset_for_tests() {
    // Unlike the normal clear, this also zeroes the log counters.
    g_haptics = HapticsState{};
    g_haptics_rumble = host_rumble;
    g_haptics_clock = nullptr;
}

} // namespace zeth
