// The game's frame hook over hand-made IO images, on a real bus with the
// game's rumble hooks armed as the runtime would arm them. The UI gate is read
// once per process: its cases run in child processes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "game/game_addresses.hpp"
#include "game/game_frame.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "hook_machine.hpp"

namespace zeth::test {
namespace {

using ::testing::Eq;

// Drives game_frame_hook with a hand-filled register image and checks its effect on three things:
// the wide-picture globals, the no-laws words and the release of rumble pulses. Hits and popups go
// through the haptics hooks with guest registers set by hand; the frame hook then decides at which
// frame an armed pulse fires. All of this lives in process-wide globals, so the fixture resets
// them before and after each test. The frame number exists twice, in the context and on the
// machine, and the two have to agree for the arm and grace frames to add up.
constexpr std::uint32_t kUnit = 0x02002000;
constexpr std::uint32_t kGate = 0x02001000;

// The threadsafe style starts the test program again for each death test, so a child has not yet
// read the gate. Clearing the variable keeps the caller's environment from deciding the other
// tests.
class GateUnset : public ::testing::Environment {
public:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        unsetenv("HALVANE_ZETH_UI_GATE");
    }
};
// The initialiser registers the environment during static initialisation, before the tests run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GateUnset);

// A policy that is neither null nor the game's own, so a test can tell by address whether the hook
// left the pointer alone, cleared it or replaced it.
int other_policy(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t*) {
    return 1;
}

class FrameHook : public HookMachine {
protected:
    void SetUp() override {
        HookMachine::SetUp();
        // The reset comes before the rumble sink and the clock are set; a test that resets in its
        // middle has to set both again.
        game_layer_reset_for_tests();
        g_haptics_rumble = record_rumble;
        g_haptics_clock = &clock;
        gba::ppu_reset_wide_hooks();
        io.fill(0);
        ctx = {};
        ctx.frame = 100;
        // With the 240 columns of the picture, margins of 104 on both sides make a line of 448
        // columns.
        ctx.left_margin = 104;
        ctx.right_margin = 104;
        ctx.io_regs = io.data();
        ctx.io_size = io.size();
        poke32(kBattleGateAddr, kGate);
        clock.set(10.0005);
        set_frame(100);
    }
    void TearDown() override {
        game_layer_reset_for_tests();
        gba::ppu_reset_wide_hooks();
        HookMachine::TearDown();
    }

    void set_io16(std::uint32_t offset, std::uint16_t v) {
        // Registers are little-endian: 0x0F00 puts 0x00 at the offset and 0x0F in the byte after
        // it.
        io[offset] = static_cast<std::uint8_t>(v);
        io[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // BGnCNT with only its screen-size field.
    void set_size(std::uint32_t bg, std::uint16_t size) { set_io16(8 + 2 * bg, size << 14); }
    // Sets the frame in both places before the call and returns what the hook wrote to stderr, so
    // a test can compare a frame's log exactly.
    std::string frame(std::uint64_t f) {
        ctx.frame = f;
        set_frame(f);
        return stderr_of([&] { game_frame_hook(&ctx); });
    }
    // A hit that arms a pulse at the current frame.
    void hit(int damage, unsigned max_hp) {
        // The damage hook finds the unit through R0 and its maximum HP as a halfword at offset 26.
        // Only the low 16 bits of the damage go into R1. The hook's log is captured and dropped
        // here, but the line still counts towards the shared line cap.
        poke16(kUnit + 26, static_cast<std::uint16_t>(max_hp));
        g_cpu.R[0] = kUnit;
        g_cpu.R[1] = static_cast<std::uint32_t>(damage) & 0xFFFF;
        g_cpu.R[14] = 0x08001001;
        stderr_of([] { haptics_damage_hook(kDamagePc, 1, &g_cpu); });
    }
    // Reports a popup while no pulse is armed. The haptics state remembers its frame, and a hit
    // that follows closely can then count the popup as already seen.
    void popup_without_hit() {
        g_cpu.R[2] = 40;
        g_cpu.R[8] = 0;
        stderr_of([] { haptics_popup_hook(kDamagePopupPc, 1, &g_cpu); });
    }

    std::array<std::uint8_t, 1024> io{};
    halvane::GameFrameContext ctx{};
};

TEST_F(FrameHook, ContextsItCannotReadChangeNothing) {
    struct Case {
        const char* what;
        bool null_context;
        bool null_io;
        std::uint64_t io_size;
    };
    const Case cases[] = {
        {"null context", true, false, 1024},
        {"null registers", false, true, 1024},
        {"15 register bytes", false, false, 15},
        {"no register bytes", false, false, 0},
    };
    for (const Case& c : cases) {
        // Each value set here differs from what a normal frame would leave, so a context that was
        // wrongly accepted shows up in at least one check.
        g_game_layer.margin_left = 7;
        g_game_layer.no_laws = true;
        poke16(kNoLawsWords[0], 0x1234);
        gba::g_ppu_pillarbox = 0;
        gba::g_ppu_bg_column_policy = nullptr;
        gba::g_ppu_bg_column_policy_mask = 15;
        set_size(0, 2);
        set_size(1, 2);
        hit(50, 200);
        // The copy is damaged, not the fixture's context, so the next case starts from a good one.
        halvane::GameFrameContext bad = ctx;
        bad.frame = 5000; // past the grace frame
        bad.io_regs = c.null_io ? nullptr : io.data();
        bad.io_size = c.io_size;
        // The epoch differs from the stored 0. An accepted context would store 9 and clear the
        // armed pulse.
        bad.state_epoch = 9;
        const std::string err =
            stderr_of([&] { game_frame_hook(c.null_context ? nullptr : &bad); });
        EXPECT_EQ(err, "") << c.what;
        EXPECT_EQ(g_game_layer.margin_left, 7) << c.what;
        EXPECT_EQ(g_game_layer.last_state_epoch, 0u) << c.what;
        EXPECT_TRUE(g_haptics.armed) << c.what;
        EXPECT_TRUE(g_pulses.empty()) << c.what;
        EXPECT_EQ(bus_read_u16(kNoLawsWords[0]), 0x1234u) << c.what;
        EXPECT_EQ(gba::g_ppu_pillarbox, 0) << c.what;
        EXPECT_EQ(gba::g_ppu_bg_column_policy, nullptr) << c.what;
        EXPECT_EQ(gba::g_ppu_bg_column_policy_mask, 15u) << c.what;
        // The pulse is still armed after a refused context, so it must be cleared before the next
        // case arms its own.
        game_layer_reset_for_tests();
        g_haptics_rumble = record_rumble;
        g_haptics_clock = &clock;
        clock.advance(1.0);
    }
}

TEST_F(FrameHook, BackgroundLayersSteerThePictureChip) {
    struct Case {
        const char* what;
        std::uint16_t dispcnt;
        std::array<std::uint16_t, 4> sizes;
        int pillarbox;
        std::uint32_t mask;
    };
    // A mask bit is set for a background that is switched on in DISPCNT bits 8 to 11 and has size
    // 0. With 0x0F00 and sizes 0, 0, 1, 0, BG2 drops out and 1011 remains. The pillarbox is
    // expected only where BG0 and BG1 both have size 2. The 7 in the last case fills the mode
    // bits, which must not matter.
    const Case cases[] = {
        {"BG0 and BG1 of size 2", 0x0300, {2, 2, 1, 1}, 1, 0},
        {"BG1 of size 3", 0x0300, {2, 3, 1, 1}, 0, 0},
        {"BG0 of size 3", 0x0300, {3, 2, 1, 1}, 0, 0},
        {"all on, BG2 of size 1", 0x0F00, {0, 0, 1, 0}, 0, 0b1011},
        {"all on, none of size 0", 0x0F00, {1, 2, 3, 1}, 0, 0},
        {"size 0 but off", 0x0000, {0, 0, 0, 0}, 0, 0},
        {"only BG3 on", 0x0800 | 0x0007, {0, 0, 0, 0}, 0, 0b1000},
    };
    for (const Case& c : cases) {
        // Seed 1 starts from values that are set, so the hook must also clear what no longer
        // applies and not only set what does.
        for (int seed : {0, 1}) { // what an earlier frame left
            gba::g_ppu_pillarbox = seed;
            gba::g_ppu_bg_column_policy = seed ? other_policy : nullptr;
            gba::g_ppu_bg_column_policy_mask = seed ? 15 : 0;
            set_io16(0, c.dispcnt);
            for (std::uint32_t bg = 0; bg < 4; ++bg)
                set_size(bg, c.sizes[bg]);
            frame(100);
            EXPECT_EQ(gba::g_ppu_pillarbox, c.pillarbox) << c.what << " seed " << seed;
            EXPECT_EQ(gba::g_ppu_bg_column_policy_mask, c.mask) << c.what << " seed " << seed;
            // The policy is installed only together with a nonzero mask; with mask 0 even a
            // foreign policy gives way to null.
            EXPECT_EQ(gba::g_ppu_bg_column_policy, c.mask ? &ws_margin_policy : nullptr)
                << c.what << " seed " << seed;
        }
    }
}

TEST_F(FrameHook, WithoutMarginsThePictureChipKeepsItsHooksButTheRestRuns) {
    gba::g_ppu_pillarbox = 1;
    gba::g_ppu_bg_column_policy = other_policy;
    gba::g_ppu_bg_column_policy_mask = 6;
    g_game_layer.margin_left = 50;
    g_game_layer.no_laws = true;
    poke16(kNoLawsWords[2], 0x7777);
    set_io16(0, 0x0F00); // would give mask 15 and no pillarbox
    ctx.left_margin = 0;
    ctx.right_margin = 0;
    hit(50, 200);
    const std::string err = frame(2500);
    // The hit was at frame 100 and no frame ran in between, so frame 2500 is both the first check
    // and the grace frame, and both lines come from one call.
    EXPECT_EQ(err, "[zeth] haptics: release-check f=2500 arm=100 grace=2500 popup=0\n"
                   "[zeth] haptics: PULSE fire f=2500 strength=0.51 ms=120 (grace)\n");
    EXPECT_EQ(g_pulses.size(), 1u);
    EXPECT_EQ(bus_read_u16(kNoLawsWords[2]), 0u);
    // The stored margin follows the context even when both margins are 0, while the picture chip's
    // globals are not touched.
    EXPECT_EQ(g_game_layer.margin_left, 0);
    EXPECT_EQ(gba::g_ppu_pillarbox, 1);
    EXPECT_EQ(gba::g_ppu_bg_column_policy, &other_policy);
    EXPECT_EQ(gba::g_ppu_bg_column_policy_mask, 6u);
}

TEST_F(FrameHook, MarginPolicyHidesColumnsOutsideThePicture) {
    // BG0 is on and has size 0, which gives mask 1 and so gets the policy installed.
    set_io16(0, 0x0100);
    ctx.left_margin = 104;
    frame(100);
    ASSERT_EQ(gba::g_ppu_bg_column_policy, &ws_margin_policy);
    struct Case {
        std::uint32_t column;
        int answer;
    };
    // The picture covers columns 104 to 104 + 240 - 1 = 343. The cases take both sides of each
    // edge: 103 and 344 are hidden with -1, 104 and 343 get 0.
    const Case cases[] = {{0, -1}, {103, -1}, {104, 0}, {200, 0}, {343, 0}, {344, -1}, {447, -1}};
    for (const Case& c : cases) {
        std::int32_t x = 77;
        EXPECT_EQ(gba::g_ppu_bg_column_policy(0, c.column, 12, &x), c.answer) << c.column;
        EXPECT_EQ(x, 77) << "the position is left alone";
    }
    // The policy works from the left margin that the latest frame stored. With 0 on the left the
    // picture moves to columns 0 to 239, so 240 is the first hidden one. The null position shows
    // that the policy does not write through it.
    ctx.left_margin = 0;
    ctx.right_margin = 208;
    frame(101);
    EXPECT_EQ(ws_margin_policy(1, 0, 0, nullptr), 0);
    EXPECT_EQ(ws_margin_policy(1, 239, 0, nullptr), 0);
    EXPECT_EQ(ws_margin_policy(1, 240, 0, nullptr), -1);
}

TEST_F(FrameHook, NoLawsZeroesItsWordsEveryFrame) {
    // The halfwords just before the first word and just after the last one catch a write that is
    // too wide or one step too far.
    const std::uint32_t neighbours[] = {kNoLawsWords[0] - 2, kNoLawsWords[3] + 2};
    auto fill = [&] {
        for (std::uint32_t a : kNoLawsWords)
            poke16(a, 0xBEEF);
        for (std::uint32_t a : neighbours)
            poke16(a, 0xCAFE);
    };
    fill();
    frame(100);
    for (std::uint32_t a : kNoLawsWords)
        EXPECT_EQ(bus_read_u16(a), 0xBEEFu) << "cheat off, " << std::hex << a;

    g_game_layer.no_laws = true;
    // The words are filled again before each frame, as a running game could do, so clearing them
    // once would fail at frame 102.
    for (std::uint64_t f = 101; f <= 103; ++f) {
        fill();
        frame(f);
        for (std::uint32_t a : kNoLawsWords)
            EXPECT_EQ(bus_read_u16(a), 0u) << "frame " << f << ", " << std::hex << a;
        for (std::uint32_t a : neighbours)
            EXPECT_EQ(bus_read_u16(a), 0xCAFEu) << "frame " << f << ", " << std::hex << a;
    }
}

TEST_F(FrameHook, UnclaimedPulseFiresAtTheGraceFrame) {
    hit(50, 200);
    ASSERT_TRUE(g_haptics.armed);
    EXPECT_EQ(frame(101), "[zeth] haptics: release-check f=101 arm=100 grace=2500 popup=0\n");
    EXPECT_EQ(frame(2499), "") << "one release-check line per arm";
    EXPECT_TRUE(g_pulses.empty());
    // The grace frame is the arm frame plus 2400, here 100 + 2400 = 2500; frame 2499 is the last
    // one that still waits. The strength of 0.5125 is printed with two decimals.
    EXPECT_EQ(frame(2500), "[zeth] haptics: PULSE fire f=2500 strength=0.51 ms=120 (grace)\n");
    ASSERT_EQ(g_pulses.size(), 1u);
    EXPECT_FLOAT_EQ(g_pulses[0].strength, 0.5125f);
    EXPECT_EQ(g_pulses[0].ms, 120);
    EXPECT_FALSE(g_haptics.armed);
    EXPECT_EQ(frame(2501), "");
    EXPECT_EQ(g_pulses.size(), 1u);

    // The next arm writes its own release-check line.
    clock.advance(1.0);
    // The arm takes its frame from the machine, so this must come before the hit; the grace frame
    // then is 3000 + 2400 = 5400.
    set_frame(3000);
    hit(200, 200);
    EXPECT_EQ(frame(3001), "[zeth] haptics: release-check f=3001 arm=3000 grace=5400 popup=0\n");
}

TEST_F(FrameHook, PopupSeenReleasesAtTheNextFrame) {
    // The popup comes one frame before the hit. The hit still accepts it, so the pulse leaves at
    // frame 101 and its line carries no grace mark.
    set_frame(99);
    popup_without_hit();
    set_frame(100);
    hit(50, 200);
    ASSERT_TRUE(g_haptics.popup_seen);
    EXPECT_EQ(frame(101), "[zeth] haptics: release-check f=101 arm=100 grace=2500 popup=99\n"
                          "[zeth] haptics: PULSE fire f=101 strength=0.51 ms=120\n");
    ASSERT_EQ(g_pulses.size(), 1u);
    EXPECT_EQ(g_pulses[0].ms, 120);
    EXPECT_FALSE(g_haptics.armed);
}

TEST_F(FrameHook, NewLoadGenerationClearsRumbleButKeepsTheCheat) {
    g_game_layer.no_laws = true;
    // The hit below adds one entry line, which makes the 10 checked after the clearing.
    g_haptics.entry_lines = 9;
    hit(50, 200);
    // The epoch changes from 0 to 1 while a pulse is armed. Frame 5000 is past the grace frame
    // 2500, so the pulse would fire if the hook looked at it before clearing the rumble state.
    ctx.state_epoch = 1;
    EXPECT_EQ(frame(5000), "") << "no release for a pulse of another timeline";
    EXPECT_TRUE(g_pulses.empty());
    EXPECT_FALSE(g_haptics.armed);
    EXPECT_EQ(g_haptics.damage_frame, 0u);
    EXPECT_EQ(g_haptics.entry_lines, 10) << "the counters stay";
    EXPECT_EQ(g_game_layer.last_state_epoch, 1u);
    EXPECT_TRUE(g_game_layer.no_laws);
    EXPECT_EQ(bus_read_u16(kNoLawsWords[1]), 0u);

    set_frame(5000);
    hit(50, 200);
    EXPECT_NE(frame(5001), "") << "same generation again: the pulse is watched";
}

TEST_F(FrameHook, LineCapIsSharedWithTheHooksButPulsesGoOn) {
    // The damage line is number 63 and the release-check line number 64, which reaches the cap.
    // The fire line at frame 2500 is then dropped, but the pulse itself still goes out.
    g_haptics.haptics_lines = 62;
    hit(50, 200); // its damage line is the 63rd
    EXPECT_EQ(frame(101), "[zeth] haptics: release-check f=101 arm=100 grace=2500 popup=0\n");
    EXPECT_EQ(g_haptics.haptics_lines, 64);
    EXPECT_EQ(frame(2500), "");
    EXPECT_EQ(g_pulses.size(), 1u);
    EXPECT_FALSE(g_haptics.armed);
}

// The gate's cases: each child reads the switch at its first frame with margins.
TEST_F(FrameHook, UiGateIsReadOnceFromTheEnvironment) {
    set_io16(0, 0x0100);
    struct Case {
        const char* value; // null: unset
        bool policy;
    };
    // A value that begins with 0 closes the gate, whatever follows it. An empty or unset variable
    // leaves it open, just like 1.
    const Case cases[] = {{"0", false}, {"0abc", false}, {"1", true}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        // The child calls the hook twice with opposite settings and exits with 0 only if both
        // calls match the first setting, otherwise with 2. The empty matcher also demands that it
        // writes nothing to stderr. Changes to the environment end with the child, so the cases do
        // not affect each other.
        EXPECT_EXIT(
            {
                if (c.value != nullptr)
                    setenv("HALVANE_ZETH_UI_GATE", c.value, 1);
                else
                    unsetenv("HALVANE_ZETH_UI_GATE");
                game_frame_hook(&ctx);
                const bool on = gba::g_ppu_bg_column_policy == &ws_margin_policy &&
                                gba::g_ppu_bg_column_policy_mask == 1;
                const bool off =
                    gba::g_ppu_bg_column_policy == nullptr && gba::g_ppu_bg_column_policy_mask == 0;
                // A later change does nothing.
                if (c.value != nullptr && c.value[0] == '0')
                    setenv("HALVANE_ZETH_UI_GATE", "1", 1);
                else
                    setenv("HALVANE_ZETH_UI_GATE", "0", 1);
                game_frame_hook(&ctx);
                const bool same = gba::g_ppu_bg_column_policy_mask == (c.policy ? 1u : 0u);
                std::exit(same && (c.policy ? on : off) ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), Eq(""))
            << (c.value ? c.value : "(unset)");
    }
}

} // namespace
} // namespace zeth::test
