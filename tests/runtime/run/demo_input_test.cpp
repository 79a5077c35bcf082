// The demo keys: the pattern each mode and boss strategy presses at a frame,
// and the keypad step that applies it once per frame.
#include <gtest/gtest.h>

#include <string>

#include "runtime/run/demo_input.hpp"

namespace halvane {
namespace {

using namespace keys;

// Names the set bits from bit 0 up, joined with "+", so Right | A reads "A+Right" whichever way
// the mask was written. A mask of 0 becomes "none", which keeps a failure message from showing a
// blank.
std::string key_names(std::uint16_t pressed) {
    static const char* const kNames[10] = {"A",    "B",  "Select", "Start", "Right",
                                           "Left", "Up", "Down",   "R",     "L"};
    std::string s;
    for (int i = 0; i < 10; ++i)
        if (pressed & (1u << i))
            s += std::string(s.empty() ? "" : "+") + kNames[i];
    return s.empty() ? "none" : s;
}

// Each row is computed on its own from frame, mode and strategy, with no state carried between
// rows. That is why the frames may jump about and need not rise.
TEST(DemoInput, PressesThePatternOfTheModeAtEachFrame) {
    struct Case {
        const char* mode;
        const char* strategy;
        std::uint64_t frame;
        std::uint16_t pressed;
    };
    // Walking turns Right, Down, Left, Up. Frame 181 is in block 181 / 180 = 1, so Down, and 181
    // mod 60 = 1 still holds A, while 183 mod 60 = 3 does not. Frame 9000 is block 50, and 50 mod
    // 4 = 2 gives Left. In the menus, frame 8988 is slot 8988 / 12 = 749, and 749 mod 12 = 5
    // presses Right; frame 8999 is in the same slot but 11 frames in, so nothing is down. For the
    // boss, frame 14500 + 121 wraps to p = 1.
    const Case cases[] = {
        // Walking: a direction each 180 frames, A at the start of each second.
        {"walk", "", 0, Right | A},
        {"walk", "", 181, Down | A},
        {"walk", "", 183, Down},
        {"walk", "", 540, Up | A},
        {"walk", "", 720, Right | A},
        {"walk", "", 9000, Left | A}, // walking never turns into the campaign
        // Through the menus: on for six frames, off for six.
        {"campaign", "", 0, Start},
        {"campaign", "", 5, Start},
        {"campaign", "", 6, 0},
        {"campaign", "", 12, A},
        {"campaign", "", 8999, 0},
        {"campaign", "", 8988, Right},
        {"no such mode", "", 9000, B}, // menus for ever: (9000 / 12) mod 12 = 6
        {"no such mode", "", 20004 * 12, Start},
        // The campaign from frame 9000 on (g = f - 9000).
        {"campaign", "", 9000, Right | A},
        {"campaign", "", 9000 + 181, Down | A},
        {"campaign-combat", "", 9000, Right | B | L},
        {"campaign-combat", "", 9000 + 30, Right | L | A},
        {"campaign-combat", "", 9000 + 40, Right | L},
        {"campaign-combat", "", 9000 + 51, Right},
        {"campaign-combat", "", 9000 + 183, Right | L},
        {"campaign-combat", "", 9000 + 230, Right | B},
        {"campaign-traverse", "", 9000 + 18, Right | L | A},
        {"campaign-traverse", "", 9000 + 74, Right | L},
        {"campaign-traverse", "", 9000 + 75, Right},
        {"campaign-traverse", "", 9000 + 120, Right | B | L},
        {"campaign-safe", "", 9000 + 20, Right | B | A},
        {"campaign-safe", "", 9000 + 50, Right | B},
        {"campaign-safe", "", 14500, Right | B},
        {"campaign-clear", "", 9000 + 49, Right | A},
        // The boss from frame 14500 on (b = f - 14500, p = b mod 120).
        {"campaign-clear", "golem_attempt", 14500, 0},
        {"campaign-clear", "golem_attempt", 14500 + 18, A},
        {"campaign-clear", "golem_attempt", 14500 + 30, A | R},
        {"campaign-clear", "golem_attempt", 20000, Right},
        {"campaign-clear", "golem_attempt", 20053, Right},
        {"campaign-clear", "golem_attempt", 20054, A},
        {"campaign-clear", "golem_attempt", 20058, 0},
        {"campaign-clear", "golem_attempt", 20700 + 30, A | R},
        {"campaign-clear", "golem_attempt", 20700 + 40, A},
        {"campaign-clear", "golem_attempt", 24200, A},
        {"campaign-clear", "golem_attempt", 24200 + 116, 0},
        {"campaign-clear", "golem_attempt", 24320, Right},
        {"campaign-clear", "golem_attempt", 24320 + 50, Right | B},
        {"campaign-clear", "golem_attempt", 24320 + 70, 0},
        {"campaign-clear", "golem_attempt", 24320 + 120 + 20, A},
        {"campaign-clear", "stand_fire", 14500 + 2, B},
        {"campaign-clear", "stand_fire", 14500 + 25, 0},
        {"campaign-clear", "jump_fire", 14500 + 20, B | A},
        {"campaign-clear", "retreat_jump_fire", 14500, Left | B},
        {"campaign-clear", "retreat_jump_fire", 14500 + 180, B},
        {"campaign-clear", "jump_slash", 14500 + 30, A | B},
        {"campaign-clear", "jump_slash", 14500 + 36, A},
        {"campaign-clear", "charge_jump", 14500, B},
        {"campaign-clear", "charge_jump", 14500 + 30, B | A},
        {"campaign-clear", "charge_jump", 14500 + 72, 0},
        {"campaign-clear", "saber_jump", 14500 + 37, A | R},
        {"campaign-clear", "saber_charge_jump", 14500 + 65, R | A},
        {"campaign-clear", "saber_charge_jump", 14500 + 66, R},
        {"campaign-clear", "anything else", 14500 + 25, Right | A},
        {"campaign-clear", "anything else", 14500 + 121, Right | B},
    };
    for (const Case& c : cases) {
        // Both names go through their lookups, so the rows also cover names that match nothing: an
        // unknown mode stays in the menus and an unknown strategy still presses keys.
        const std::uint16_t got = demo_pressed_keys(c.frame, demo_mode_from_name(c.mode),
                                                    boss_strategy_from_name(c.strategy));
        EXPECT_EQ(key_names(got), key_names(c.pressed))
            << c.mode << " " << c.strategy << " at frame " << c.frame;
    }
}

// The key register is active low: a pressed key is a 0 among ten 1 bits. Frame 181 of walking
// presses Down and A, bits 7 and 0, so the register becomes 0x3FF & ~0x081 = 0x37E.
TEST(DemoInput, StepWritesKeyinputOncePerFrame) {
    DemoInput demo;
    demo.active = true;
    demo.mode = DemoMode::Walk;
    gba::GbaIo io;
    demo_input_step(demo, io, 181);
    EXPECT_EQ(io.host_keys, 0x3FF & ~(Down | A));
    // Within the frame the keys it set stay whatever else touched them.
    io.set_host_keys(0x3FF);
    demo_input_step(demo, io, 181);
    EXPECT_EQ(io.host_keys, 0x3FF);
    // A new frame number makes the step write again. At 183 A has been let go and Down is still
    // held, which gives 0x37F.
    demo_input_step(demo, io, 183);
    EXPECT_EQ(io.host_keys, 0x3FF & ~Down);
    // An inactive demo leaves the register alone. It neither releases the Down of frame 183 nor
    // presses the Right and A that frame 0 would give.
    demo.active = false;
    demo_input_step(demo, io, 0);
    EXPECT_EQ(io.host_keys, 0x3FF & ~Down);
}

} // namespace
} // namespace halvane
