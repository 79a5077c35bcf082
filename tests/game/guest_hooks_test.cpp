// The decompression guard and the rumble hooks called as the runtime calls
// them, against a real bus, a set frame counter and clock, with pulses
// recorded. This binary links no translation: the RAM-code hook finds no twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/game_addresses.hpp"
#include "game/game_plugins.hpp"
#include "hook_machine.hpp"
#include "mods/mod_plugin.hpp"
#include "runtime/abi/pc_hooks.h"

namespace zeth::test {
namespace {

constexpr std::uint32_t kSrc = 0x02000101; // odd: the length is read byte by byte
// Lies past the four length bytes that call() writes at 0x02000101 to 0x02000104, so source and
// destination do not overlap.
constexpr std::uint32_t kDst = 0x02000200;
constexpr std::uint32_t kUnit = 0x02002000;
// A gate value inside the work RAM range, which the hooks accept. The rejected neighbours,
// 0x01FFFFFF and 0x02040000, are tried in EventsOutsideTheGateArmNothing.
constexpr std::uint32_t kGate = 0x02001000;
// A return address other than the 0x080A3383 site, at which a hit is ignored.
constexpr std::uint32_t kLr = 0x08001001;

// First in the file: the fixtures below empty the hook table.
TEST(GamePlugins, HooksRegisteredBeforeMainComeBackOnAtEveryReset) {
    struct Row {
        const char* id;
        std::uint32_t pc;
        GbaModHookFn callback;
    };
    // The order counts: row i is compared with slot i, so a change in the order of registration
    // fails here even when the same hooks are present.
    const Row rows[] = {
        {"zeth.lzss-guard", kLzssDecompressPc, lzss_guard_hook},
        {"zeth.haptics", kDamagePc, haptics_damage_hook},
        {"zeth.haptics", kDamageStorePc, haptics_damage_store_hook},
        {"zeth.haptics", kDamagePopupPc, haptics_popup_hook},
    };
    // Fatal, because the loop below reads four slots. More than four is allowed, as long as these
    // four come first.
    ASSERT_GE(g_mod_hooks.registered, 4);
    for (int i = 0; i < 4; ++i) {
        const GbaModHook& slot = g_mod_hooks.slots[i];
        EXPECT_STREQ(slot.plugin_id, rows[i].id) << "row " << i;
        EXPECT_EQ(slot.pc, rows[i].pc) << "row " << i;
        EXPECT_EQ(slot.thumb, 1u) << "row " << i;
        EXPECT_EQ(slot.callback, rows[i].callback) << "row " << i;
        EXPECT_EQ(slot.enabled.load(), 0) << "hooks start disabled";
    }
    const halvane::ModResetHookList& resets = halvane::mod_reset_hooks();
    EXPECT_NE(std::find(resets.begin(), resets.end(), &game_reset_hook), resets.end());

    // Haptics is switched on and then everything off, so the ones expected below can come from
    // game_reset_hook alone. The guard plugin was not switched on here at all, and the reset must
    // enable it too.
    gba_mod_enable_plugin_hooks(kHapticsPlugin, 1);
    gba_mod_disable_all_pc_hooks(); // what an activation does first
    // Values a fresh state would not hold, so that the reset has something to clear, and a line
    // counter it must leave alone.
    g_haptics.armed = true;
    g_haptics.damage_frame = 9;
    g_haptics.entry_lines = 5;
    game_reset_hook();
    EXPECT_EQ(gba_mod_plugin_hooks_enabled(kLzssGuardPlugin), 1);
    EXPECT_EQ(gba_mod_plugin_hooks_enabled(kHapticsPlugin), 1);
    EXPECT_FALSE(g_haptics.armed);
    EXPECT_EQ(g_haptics.damage_frame, 0u);
    EXPECT_EQ(g_haptics.entry_lines, 5) << "line counters outlive a reset";
}

class LzssGuard : public HookMachine {
protected:
    // The stored length, big-endian at R1; answers the hook's answer.
    int call(std::uint32_t length) {
        // The highest byte goes first: 0x00100001 is stored as 00, 10, 00, 01 from kSrc upward.
        for (int i = 0; i < 4; ++i)
            poke8(kSrc + i, static_cast<std::uint8_t>(length >> (24 - 8 * i)));
        // Each register gets a value of its own, so a test can tell which ones the hook changed.
        // R0, R1, R14 and R15 are then replaced by the real arguments.
        for (int r = 0; r < 16; ++r)
            g_cpu.R[r] = 0x1000 + r;
        g_cpu.R[0] = kDst;
        g_cpu.R[1] = kSrc;
        // Odd on purpose: bit 0 is the Thumb bit of a return address, and the skip has to clear it
        // before it lands in R15.
        g_cpu.R[14] = 0x08001235;
        g_cpu.R[15] = kLzssDecompressPc;
        return lzss_guard_hook(kLzssDecompressPc, 1, &g_cpu);
    }
};

// An answer of 0 leaves R15 at the routine, so the guest code runs as usual. 0x00100000 is the
// largest length let through; the next test starts one above it. A length of zero passes as well.
TEST_F(LzssGuard, PlausibleLengthsRunTheDecompressor) {
    for (std::uint32_t length : {0x00000000u, 0x00000100u, 0x00100000u}) {
        std::string err;
        // Starts at a value the hook does not give, so a call that never happened cannot pass for
        // an answer of 0.
        int answer = -1;
        err = stderr_of([&] { answer = call(length); });
        EXPECT_EQ(answer, 0) << std::hex << length;
        EXPECT_EQ(g_cpu.R[15], kLzssDecompressPc) << std::hex << length;
        EXPECT_EQ(err, "") << std::hex << length;
    }
}

// A skip imitates an immediate return: the hook answers 1 and moves R14 without its Thumb bit to
// R15, 0x08001235 becoming 0x08001234. The other registers keep what call() put there, so the
// caller sees no half-done work.
TEST_F(LzssGuard, ImplausibleLengthReturnsToTheCaller) {
    for (std::uint32_t length : {0x00100001u, 0x00200000u, 0xFFFFFFFFu}) {
        guest_hooks_reset_for_tests();
        int answer = -1;
        const std::string err = stderr_of([&] { answer = call(length); });
        EXPECT_EQ(answer, 1) << std::hex << length;
        char want[200];
        std::snprintf(want, sizeof want,
                      "[zeth] lzss-guard: implausible length=0x%08X src=0x02000101 "
                      "dst=0x02000200; skipping decompress\n",
                      length);
        EXPECT_EQ(err, want);
        EXPECT_EQ(g_cpu.R[15], 0x08001234u) << "R14 with bit 0 cleared";
        EXPECT_EQ(g_cpu.R[0], kDst);
        EXPECT_EQ(g_cpu.R[1], kSrc);
        // R2 to R13 still hold 0x1000 plus their own number, as filled in by call().
        for (int r = 2; r < 14; ++r)
            EXPECT_EQ(g_cpu.R[r], 0x1000u + r) << "R" << r;
        EXPECT_EQ(g_cpu.R[14], 0x08001235u);
    }
}

// The cap applies to the message and not to the guard: the 33rd call still answers 1 but writes
// nothing. No reset may come between the calls, as the count has to build up over them.
TEST_F(LzssGuard, LinesStopAfterThirtyTwoSkips) {
    for (int i = 1; i <= 33; ++i) {
        int answer = -1;
        const std::string err = stderr_of([&] { answer = call(0x00100001); });
        EXPECT_EQ(answer, 1) << "skip " << i;
        EXPECT_EQ(count_of(err, "lzss-guard"), i <= 32 ? 1 : 0) << "skip " << i;
    }
}

// Calls the three rumble hooks with the registers and unit fields they read. A hit or a store arms
// the state, and a popup then fires the pulse, so most tests call hit() before popup().
class Haptics : public HookMachine {
protected:
    void SetUp() override {
        HookMachine::SetUp();
        // The hooks read the gate from guest memory at each event, so a test can change it by
        // writing this word again.
        poke32(kBattleGateAddr, kGate);
        // 10.0005 seconds is 10000.5 milliseconds, which truncates to the 10000 expected in
        // last_arm_ms.
        clock.set(10.0005);
        set_frame(100);
    }
    // Enters the damage hook with the unit in R0 and the damage in the low half of R1. The upper
    // half holds junk that must be ignored, and the low half is signed: -1 arrives as 0xABCDFFFF
    // and is reported as delta=-1.
    int hit(int damage, unsigned max_hp, std::uint32_t lr = kLr) {
        poke16(kUnit + 26, static_cast<std::uint16_t>(max_hp));
        g_cpu.R[0] = kUnit;
        g_cpu.R[1] = 0xABCD0000u | (static_cast<std::uint32_t>(damage) & 0xFFFF);
        g_cpu.R[14] = lr;
        return haptics_damage_hook(kDamagePc, 1, &g_cpu);
    }
    // Enters the store hook, which is given the new hit points and works out the damage itself as
    // old minus new: 100 to 60 is 40. The old value is at offset 28 and the maximum at 30, not at
    // 26 as in hit(), and the unit is in R2.
    int store(unsigned hp, unsigned new_hp, unsigned max_hp) {
        poke16(kUnit + 28, static_cast<std::uint16_t>(hp));
        poke16(kUnit + 30, static_cast<std::uint16_t>(max_hp));
        g_cpu.R[1] = 0x55550000u | new_hp;
        g_cpu.R[2] = kUnit;
        return haptics_damage_store_hook(kDamageStorePc, 1, &g_cpu);
    }
    // Enters the popup hook with the value in the low half of R2 and the kind in the low bits of
    // R8. The 0x1200 above the kind has to be masked off, since the log must read kind=0 for it.
    int popup(int value, unsigned kind = 0) {
        g_cpu.R[2] = 0x77770000u | (static_cast<std::uint32_t>(value) & 0xFFFF);
        g_cpu.R[8] = 0x1200u | kind;
        return haptics_popup_hook(kDamagePopupPc, 1, &g_cpu);
    }
    // The time of the next hit, in milliseconds (half a millisecond in, so
    // truncation does not hang on the last bit of a double).
    void at_ms(double ms) { clock.set((ms + 0.5) / 1000.0); }
};

TEST_F(Haptics, StrengthFollowsTheShareOfMaximumHitPoints) {
    struct Case {
        int damage;
        unsigned max_hp;
        float strength;
    };
    const Case cases[] = {
        {50, 200, 0.5125f}, {200, 200, 1.0f}, {300, 200, 1.0f}, {1, 999, 0.35f + 0.65f / 999},
        {5, 0, 1.0f},       {5, 1000, 1.0f},  {1, 1, 1.0f},
    };
    for (const Case& c : cases) {
        guest_hooks_reset_for_tests();
        // The clock is put back after each reset, so the hit reads 10000 ms from it whatever the
        // reset left in the pointer.
        g_haptics_clock = &clock;
        std::string err = stderr_of([&] { EXPECT_EQ(hit(c.damage, c.max_hp), 0); });
        EXPECT_TRUE(g_haptics.armed) << c.damage << "/" << c.max_hp;
        EXPECT_FLOAT_EQ(g_haptics.strength, c.strength) << c.damage << "/" << c.max_hp;
        EXPECT_EQ(g_haptics.arm_frame, 100u);
        // The hit's frame plus the grace: 100 + 2400.
        EXPECT_EQ(g_haptics.grace_frame, 2500u);
        EXPECT_EQ(g_haptics.damage_frame, 100u);
        EXPECT_EQ(g_haptics.last_arm_ms, 10000);
        EXPECT_FALSE(g_haptics.popup_seen);
    }
    EXPECT_TRUE(g_pulses.empty()) << "arming alone rumbles nothing";
}

TEST_F(Haptics, DamageLinesAreExact) {
    const std::string err = stderr_of([&] { hit(50, 200); });
    EXPECT_EQ(err, "[zeth] haptics: entry delta=50 gate=0x02001000 lr=0x08001001 fire=1\n"
                   "[zeth] haptics: damage=50 max_hp=200 strength=0.51 gate=0x02001000 "
                   "fire=popup(+2400f grace)\n");
    // Starts the store unarmed. Left armed by the first hit, the state would hold 0.5125, and the
    // larger strength wins over the store's 0.48.
    guest_hooks_reset_for_tests();
    const std::string stored = stderr_of([&] { store(100, 60, 200); });
    EXPECT_EQ(stored, "[zeth] haptics: entry-store delta=40 gate=0x02001000 hp=100->60 fire=1\n"
                      "[zeth] haptics: damage=40 max_hp=200 strength=0.48 gate=0x02001000 "
                      "fire=popup(+2400f grace)\n");
    EXPECT_TRUE(g_haptics.armed);
    EXPECT_FLOAT_EQ(g_haptics.strength, 0.48f);
}

// Each case departs from an accepted hit in one input. The entry line is still written, with
// fire=0, but nothing is armed and damage_frame stays 0, so a later popup finds no hit to belong
// to. The return site is refused with and without its Thumb bit, and the two gate values are the
// nearest ones outside 0x02000000 to 0x0203FFFF.
TEST_F(Haptics, EventsOutsideTheGateArmNothing) {
    struct Case {
        const char* what;
        int damage;
        std::uint32_t lr;
        std::uint32_t gate;
        const char* line;
    };
    const Case cases[] = {
        {"return site", 30, 0x080A3383, kGate,
         "[zeth] haptics: entry delta=30 gate=0x02001000 lr=0x080A3383 fire=0\n"},
        {"return site, ARM", 30, 0x080A3382, kGate,
         "[zeth] haptics: entry delta=30 gate=0x02001000 lr=0x080A3382 fire=0\n"},
        {"gate past work RAM", 30, kLr, 0x02040000,
         "[zeth] haptics: entry delta=30 gate=0x02040000 lr=0x08001001 fire=0\n"},
        {"gate below work RAM", 30, kLr, 0x01FFFFFF,
         "[zeth] haptics: entry delta=30 gate=0x01FFFFFF lr=0x08001001 fire=0\n"},
        {"no damage", 0, kLr, kGate,
         "[zeth] haptics: entry delta=0 gate=0x02001000 lr=0x08001001 fire=0\n"},
        {"negative damage", -1, kLr, kGate,
         "[zeth] haptics: entry delta=-1 gate=0x02001000 lr=0x08001001 fire=0\n"},
    };
    for (const Case& c : cases) {
        guest_hooks_reset_for_tests();
        poke32(kBattleGateAddr, c.gate);
        const std::string err = stderr_of([&] { EXPECT_EQ(hit(c.damage, 200, c.lr), 0); });
        // Comparing the whole output also shows that no damage= line follows the entry line.
        EXPECT_EQ(err, c.line) << c.what;
        EXPECT_FALSE(g_haptics.armed) << c.what;
        EXPECT_EQ(g_haptics.damage_frame, 0u) << c.what;
    }
}

// A store that raises the hit points gives a negative delta, 100 - 120 = -20, and an unchanged
// value gives 0. Both are logged and arm nothing.
TEST_F(Haptics, HealingStoreArmsNothing) {
    const std::string err = stderr_of([&] { EXPECT_EQ(store(100, 120, 200), 0); });
    EXPECT_EQ(err, "[zeth] haptics: entry-store delta=-20 gate=0x02001000 hp=100->120 fire=0\n");
    EXPECT_FALSE(g_haptics.armed);
    const std::string same = stderr_of([&] { store(100, 100, 200); });
    EXPECT_EQ(same, "[zeth] haptics: entry-store delta=0 gate=0x02001000 hp=100->100 fire=0\n");
    EXPECT_FALSE(g_haptics.armed);
}

// Hits of 20 and 100 out of 200 have strengths 0.415 and 0.675, and 0.675 must remain in either
// order. The second hit moves damage_frame but neither the arm frame nor the arm time.
TEST_F(Haptics, HitsWhileArmedKeepTheLargerStrength) {
    for (bool larger_first : {false, true}) {
        guest_hooks_reset_for_tests();
        g_haptics_clock = &clock;
        at_ms(10000);
        hit(larger_first ? 100 : 20, 200);
        // 500 ms is well past the 120 ms in which a hit is swallowed, so the merging seen here is
        // due to the state still being armed.
        at_ms(10500);
        set_frame(130);
        const std::string err = stderr_of([&] { hit(larger_first ? 20 : 100, 200); });
        EXPECT_TRUE(g_haptics.armed);
        EXPECT_FLOAT_EQ(g_haptics.strength, 0.675f) << "larger first: " << larger_first;
        EXPECT_NE(err.find(" (coalesced)\n"), std::string::npos) << err;
        EXPECT_EQ(g_haptics.arm_frame, 100u) << "the first hit's arm stands";
        EXPECT_EQ(g_haptics.last_arm_ms, 10000);
        EXPECT_EQ(g_haptics.damage_frame, 130u);
        // Resetting the hooks does not touch the picture chip, so the frame goes back by hand for
        // the next round, which expects arm_frame 100.
        set_frame(100);
    }
}

// The popup disarms, yet a new hit less than 120 ms after the last arm does not arm again: 119 ms
// is swallowed, 120 ms arms. The wrap cases are 100 ms and 51 ms apart, so the difference has to
// be taken modulo 2^32; a plain signed subtraction would go wrong there.
TEST_F(Haptics, HitSoonAfterAFiredPopupIsSwallowed) {
    struct Case {
        double first_ms, second_ms;
        bool arms;
    };
    const Case cases[] = {
        {10000, 10119, false},
        {10000, 10120, true},
        {2147483647, 2147483747, false},          // across the signed wrap of the milliseconds
        {4294967295.0, 4294967296.0 + 50, false}, // across the wrap modulo 2^32
    };
    for (const Case& c : cases) {
        guest_hooks_reset_for_tests();
        g_haptics_clock = &clock;
        g_haptics_rumble = record_rumble;
        set_frame(100);
        at_ms(c.first_ms);
        hit(40, 200);
        set_frame(101);
        popup(40);
        ASSERT_FALSE(g_haptics.armed) << "the popup disarmed the hit";
        at_ms(c.second_ms);
        set_frame(102);
        const std::string err = stderr_of([&] { hit(40, 200); });
        EXPECT_EQ(g_haptics.armed, c.arms) << c.first_ms << " -> " << c.second_ms;
        EXPECT_EQ(err.find(" (coalesced)\n") != std::string::npos, !c.arms) << err;
        // Even a swallowed hit renews damage_frame, so the popup grace runs from frame 102.
        EXPECT_EQ(g_haptics.damage_frame, 102u);
    }
}

// The pulse takes its strength from the popup's value out of 100 and not from the armed hit: 50
// gives 0.35 + 0.325 = 0.675, where the hit of 40 from 200 had 0.48.
TEST_F(Haptics, PopupFiresItsOwnPulseAndDisarms) {
    hit(40, 200);
    set_frame(160);
    const std::string err = stderr_of([&] { EXPECT_EQ(popup(50), 0); });
    EXPECT_EQ(err, "[zeth] haptics: popup f=160 value=50 kind=0 armed=0 fire=1\n"
                   "[zeth] haptics: PULSE fire f=160 strength=0.67 ms=120 (popup)\n");
    ASSERT_EQ(g_pulses.size(), 1u);
    EXPECT_FLOAT_EQ(g_pulses[0].strength, 0.675f);
    EXPECT_EQ(g_pulses[0].ms, 120);
    EXPECT_FALSE(g_haptics.armed);
    EXPECT_TRUE(g_haptics.popup_seen) << "seen while the hit was armed";
    EXPECT_TRUE(g_haptics.popup_fired);
    EXPECT_EQ(g_haptics.last_popup_fire_frame, 160u);
    EXPECT_EQ(g_haptics.popup_frame, 160u);

    // Nothing is armed any more, but frame 170 is within the grace of the damage at frame 100 and
    // ten frames after the last pulse, so a popup of kind 1 fires too.
    set_frame(170);
    popup(250, 1);
    ASSERT_EQ(g_pulses.size(), 2u);
    EXPECT_FLOAT_EQ(g_pulses[1].strength, 1.0f) << "100 or more is full";
}

// The hit at frame 100 must stay armed and unseen through each of these, since the popup that does
// belong to it may still come. popup_frame is noted all the same.
TEST_F(Haptics, PopupsThatBelongToNoHitFireNothing) {
    struct Case {
        const char* what;
        std::uint64_t frame;
        int value;
        unsigned kind;
    };
    const Case cases[] = {
        {"2401 frames late", 100 + 2401, 40, 0},
        {"kind 2", 120, 40, 2},
        {"value 0", 120, 0, 0},
        {"negative value", 120, -5, 0},
        {"before the hit", 99, 40, 0},
    };
    for (const Case& c : cases) {
        guest_hooks_reset_for_tests();
        g_haptics_clock = &clock;
        g_haptics_rumble = record_rumble;
        g_pulses.clear();
        set_frame(100);
        hit(40, 200);
        set_frame(c.frame);
        const std::string err = stderr_of([&] { popup(c.value, c.kind); });
        EXPECT_TRUE(g_pulses.empty()) << c.what;
        EXPECT_TRUE(g_haptics.armed) << c.what;
        EXPECT_FALSE(g_haptics.popup_seen) << c.what;
        EXPECT_EQ(g_haptics.popup_frame, c.frame) << c.what;
        char want[120];
        std::snprintf(want, sizeof want,
                      "[zeth] haptics: popup f=%llu value=%d kind=%u armed=1 fire=0\n",
                      static_cast<unsigned long long>(c.frame), c.value, c.kind);
        EXPECT_EQ(err, want) << c.what;
    }
    // Without a hit, damage_frame is 0. Frame 100 would be within 2400 frames of that, so the zero
    // must not be taken for damage at frame 0.
    guest_hooks_reset_for_tests();
    g_haptics_rumble = record_rumble;
    set_frame(100);
    popup(40);
    EXPECT_TRUE(g_pulses.empty()) << "no damage seen yet";
}

// The grace includes its end: 2400 frames after the hit fires, 2401 does not.
TEST_F(Haptics, PopupOnTheLastGraceFrameStillFires) {
    hit(40, 200);
    set_frame(100 + 2400);
    popup(40);
    EXPECT_EQ(g_pulses.size(), 1u);
}

// The pulse comes at frame 110. At 117, seven frames on, a popup is noted as seen but stays
// silent; at 118, eight frames on, it fires.
TEST_F(Haptics, PopupWithinSevenFramesOfAPopupPulseFiresNothing) {
    hit(40, 200);
    set_frame(110);
    popup(40);
    ASSERT_EQ(g_pulses.size(), 1u);
    // Without this jump the second hit would fall at the same millisecond as the first arm and be
    // swallowed, leaving nothing armed.
    at_ms(20000);
    hit(60, 200); // armed again, long after the first arm
    ASSERT_TRUE(g_haptics.armed);
    set_frame(117);
    const std::string err = stderr_of([&] { popup(40); });
    EXPECT_EQ(g_pulses.size(), 1u);
    EXPECT_EQ(err, "[zeth] haptics: popup f=117 value=40 kind=0 armed=1 fire=0\n");
    EXPECT_TRUE(g_haptics.armed) << "left for the frame hook to release";
    EXPECT_TRUE(g_haptics.popup_seen);
    set_frame(118);
    popup(40);
    EXPECT_EQ(g_pulses.size(), 2u);
}

// A popup may come up to two frames ahead of its hit: 5 then 7 counts, 5 then 8 does not. Frame 0
// stands for no popup, so neither case with it counts, and a popup frame later than the hit's must
// not slip through an unsigned subtraction.
TEST_F(Haptics, PopupJustBeforeAHitMarksItSeen) {
    struct Case {
        std::uint64_t popup_frame, hit_frame;
        bool seen;
    };
    const Case cases[] = {
        {1, 1, true}, {0, 0, false}, {0, 1, false}, {5, 7, true}, {5, 8, false}, {9, 8, false},
    };
    for (const Case& c : cases) {
        guest_hooks_reset_for_tests();
        g_haptics_clock = &clock;
        set_frame(c.popup_frame);
        popup(40);
        set_frame(c.hit_frame);
        hit(40, 200);
        ASSERT_TRUE(g_haptics.armed);
        EXPECT_EQ(g_haptics.popup_seen, c.seen)
            << "popup at " << c.popup_frame << ", hit at " << c.hit_frame;
    }
}

// One hit and one popup write an entry line, a popup line and two lines under the shared counter,
// namely damage= and PULSE. Clearing must keep these counts, or the caps would start over.
TEST_F(Haptics, ClearingKeepsTheLineCounters) {
    hit(40, 200);
    popup(40);
    haptics_clear();
    EXPECT_FALSE(g_haptics.armed);
    EXPECT_FALSE(g_haptics.arm_ms_valid);
    EXPECT_EQ(g_haptics.damage_frame, 0u);
    EXPECT_EQ(g_haptics.entry_lines, 1);
    EXPECT_EQ(g_haptics.haptics_lines, 2);
    EXPECT_EQ(g_haptics.popup_lines, 1);
}

// Rounds are 10 frames and 1000 ms apart, beyond both the seven-frame and the 120 ms limits, so
// all 80 hits arm and all 80 popups fire. The damage= and PULSE lines share one cap of 64, used up
// after 32 rounds.
TEST_F(Haptics, LineCapsHoldWhilePulsesGoOn) {
    std::string err;
    err += stderr_of([&] {
        for (int i = 0; i < 80; ++i) {
            set_frame(100 + 10 * i);
            at_ms(10000 + 1000 * i);
            hit(40, 200);
            popup(40);
        }
    });
    EXPECT_EQ(count_of(err, "haptics: entry "), 64);
    EXPECT_EQ(count_of(err, "haptics: popup "), 24);
    EXPECT_EQ(count_of(err, "haptics: damage=") + count_of(err, "PULSE"), 64);
    EXPECT_EQ(g_pulses.size(), 80u);
}

// Gives these checks a suite name of their own on the plain machine.
class NoTwins : public HookMachine {};

TEST_F(NoTwins, RoutinesWithoutATranslatedTwinAreLeftToDispatch) {
    for (const RamCodeRow& row : kRamCodeRows) {
        // The two-early rule holds at one fixed address, with the routine two bytes behind the
        // jump target. The other rows match anywhere, so any free RAM address will do.
        const std::uint32_t pc = row.rule == RamCodeRule::kTwoEarly ? kTwoEarlyPc : 0x03001000;
        copy_from_rom(row.rule == RamCodeRule::kTwoEarly ? kTwoEarlyPc + 2 : pc, row.source,
                      row.length);
        // The bytes match the row, so an answer of 0 here comes from the missing twin and not from
        // a failed comparison.
        EXPECT_EQ(ram_code_hook(pc, row.thumb ? 1 : 0), 0) << row.label;
    }
}

} // namespace
} // namespace zeth::test
