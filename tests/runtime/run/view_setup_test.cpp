// The view a run starts with, and the BIOS boot decision.
#include <gtest/gtest.h>

#include "runtime/run/view_setup.hpp"

namespace halvane {
namespace {

// Joins the messages for failure output, marking those whose always flag is set.
std::string all_text(const ViewDecision& d) {
    std::string out;
    for (const RunMessage& m : d.messages)
        out += (m.always ? "[always] " : "") + m.text;
    return out;
}

// Compares whole messages, so a changed number or a lost line end counts as missing.
bool has_message(const ViewDecision& d, const std::string& text) {
    for (const RunMessage& m : d.messages)
        if (m.text == text)
            return true;
    return false;
}

// The members are the inputs of a decision, and decide() gathers them anew on each call. A test
// can change one and decide again, but earlier changes stay in force until they are undone.
class ViewSetup : public ::testing::Test {
protected:
    ViewSetup() {
        options.max_view_width = 448;
        options.max_resize_width = 448;
        options.extended_view_opt_in = 1;
    }
    ViewDecision decide() {
        ViewInputs in;
        in.config = &config;
        in.options = &options;
        in.settings = &settings;
        in.env_view_width = env_view_width;
        in.env_widescreen = env_widescreen;
        in.ws_wip = ws_wip;
        in.mods_widescreen = mods_widescreen;
        in.mods_view_width = mods_view_width;
        return decide_view(in);
    }
    LaunchConfig config;
    RunOptions options;
    UserSettings settings;
    // Null stands for a variable that is not set.
    const char* env_view_width = nullptr;
    const char* env_widescreen = nullptr;
    bool ws_wip = false;
    int mods_widescreen = 0;
    int mods_view_width = 0;
};

TEST_F(ViewSetup, WidthAndMarginsFollowTheRequestWithinTheGamesMaximum) {
    struct Case {
        std::uint16_t max;
        std::int32_t request;
        std::uint32_t width, left, right;
        const char* message; // expected besides the resize line; "" none
    };
    // Extra columns are halved and an odd one goes right, so 241 gives 0 and 1. A request below
    // 240 is raised without a message. A maximum of 240 counts as not opted in, and even a maximum
    // of 2000 is held to 896, which leaves (896 - 240) / 2 = 328 on each side.
    const Case cases[] = {
        {448, 240, 240, 0, 0, ""},
        {448, 241, 241, 0, 1, ""},
        {448, 448, 448, 104, 104, ""},
        {448, 1000, 448, 104, 104,
         "[halvane:runtime] requested view 1000x160 exceeds this game's validated maximum; "
         "clamping to 448x160\n"},
        {448, 100, 240, 0, 0, ""},
        {240, 300, 240, 0, 0,
         "[halvane:runtime] extended view requested at 300x160, but this game has not opted in; "
         "rendering faithful 240x160\n"},
        {2000, 2000, 896, 328, 328,
         "[halvane:runtime] requested view 2000x160 exceeds this game's validated maximum; "
         "clamping to 896x160\n"},
    };
    for (const Case& c : cases) {
        options.max_view_width = c.max;
        config.view_width = c.request;
        const ViewDecision d = decide();
        const std::string where =
            "max " + std::to_string(c.max) + " request " + std::to_string(c.request);
        EXPECT_EQ(d.width, c.width) << where;
        EXPECT_EQ(d.left, c.left) << where;
        EXPECT_EQ(d.right, c.right) << where;
        // The resize line comes first in every decision, so a message about the width is at index
        // 1. The fatal check on the count protects that access.
        ASSERT_EQ(d.messages.size(), c.message[0] ? 2u : 1u) << where << "\n" << all_text(d);
        if (c.message[0]) {
            EXPECT_EQ(d.messages[1].text, c.message) << where;
            EXPECT_FALSE(d.messages[1].always) << where;
        }
    }
}

TEST_F(ViewSetup, EnvironmentWidths) {
    // 200 is below 240 and is dropped with a message. The margin of 8 per side then decides: 240 +
    // 2 x 8 = 256.
    env_view_width = "200";
    env_widescreen = "8";
    ViewDecision d = decide();
    EXPECT_TRUE(has_message(d, "[halvane:runtime] ignoring invalid HALVANE_VIEW_WIDTH='200' "
                               "(expected >= 240)\n"))
        << all_text(d);
    EXPECT_EQ(d.width, 256u);
    EXPECT_EQ(d.left, 8u);
    EXPECT_EQ(d.right, 8u);

    env_view_width = "300";
    d = decide();
    EXPECT_EQ(d.width, 300u) << "a valid HALVANE_VIEW_WIDTH beats HALVANE_WIDESCREEN";

    env_view_width = nullptr;
    env_widescreen = "-1";
    EXPECT_EQ(decide().width, 240u) << "a negative margin is no request";
}

TEST_F(ViewSetup, WorkInProgressWidescreenCapsAt896) {
    ws_wip = true;
    // A maximum of 240 would normally refuse any wider view. The work-in-progress switch puts 896
    // in its place, and the request for 2000 is cut to that.
    options.max_view_width = 240;
    env_view_width = "2000";
    const ViewDecision d = decide();
    EXPECT_EQ(d.width, 896u);
    EXPECT_EQ(d.left, 328u);
    EXPECT_EQ(d.right, 328u);
    EXPECT_TRUE(has_message(d, "[halvane:runtime] requested view 2000x160 exceeds this game's "
                               "validated maximum; clamping to 896x160\n"))
        << all_text(d);
}

TEST_F(ViewSetup, ModsGovernTheRequestWhenTheGameSaysSo) {
    // The configured 300 counts only once the mods ask for widescreen. A mod width of 0 means they
    // name none, so 300 stands, and 400 replaces it.
    options.view_from_mods = 1;
    config.view_width = 300;
    EXPECT_EQ(decide().width, 240u) << "no widescreen request from the mods";
    mods_widescreen = 1;
    EXPECT_EQ(decide().width, 300u) << "the request stands";
    mods_view_width = 400;
    EXPECT_EQ(decide().width, 400u) << "the mods' width";
}

TEST_F(ViewSetup, ResizeDrivenFlagAndItsMessages) {
    const std::string line_off = "[halvane:runtime] resize-driven view: off (resize_view=0 "
                                 "opts=1 max=448 window=0)\n";
    ViewDecision d = decide();
    EXPECT_FALSE(d.resize_driven);
    ASSERT_EQ(d.messages.size(), 1u) << all_text(d);
    EXPECT_EQ(d.messages[0].text, line_off);
    EXPECT_TRUE(d.messages[0].always);

    // Both values are needed: the request alone, without a window to follow, leaves the view
    // fixed, as the later step shows.
    config.resize_view = 1;
    config.window = 1;
    d = decide();
    EXPECT_TRUE(d.resize_driven);
    EXPECT_EQ(d.view_mode, 1);
    EXPECT_EQ(d.adaptive_width, 285);
    EXPECT_TRUE(has_message(d, "[halvane:runtime] resize-driven request: capability=yes "
                               "window=yes max=448 enabled=yes\n"))
        << all_text(d);

    config.fullscreen = 1;
    config.view_width = 400;
    EXPECT_EQ(decide().width, 240u) << "fullscreen asks for the native width";

    // Turns fullscreen off again, so that the missing window is the only reason for the refusal.
    config.fullscreen = 0;
    config.window = 0;
    d = decide();
    EXPECT_FALSE(d.resize_driven);
    EXPECT_TRUE(has_message(d, "[halvane:runtime] resize-driven view requires a host window; "
                               "rendering the configured fixed view\n"))
        << all_text(d);

    config.window = 1;
    // A resize maximum equal to the native width leaves no room to grow and is treated as not
    // opted in, even with a window present.
    options.max_resize_width = 240;
    d = decide();
    EXPECT_FALSE(d.resize_driven);
    EXPECT_TRUE(has_message(d, "[halvane:runtime] resize-driven view requested, but this game "
                               "has not opted in; rendering faithful/fixed view\n"))
        << all_text(d);
}

TEST_F(ViewSetup, ViewModeAndAdaptiveWidth) {
    struct Case {
        const char* name;
        std::uint8_t width_set;
        std::int32_t width;
        std::int32_t settings_mode, settings_width;
        std::int32_t mode, adaptive;
    };
    // A width given on the command line beats the stored mode: 320 becomes a fixed view, while 240
    // becomes the native one. Otherwise the stored mode applies, with an unknown one such as 7
    // falling back to 0, and a stored width of 0 replaced by 285.
    const Case cases[] = {
        {"settings default", 0, 240, 0, 0, 0, 285},
        {"settings adaptive", 0, 240, 1, 300, 1, 300},
        {"settings fixed", 0, 240, 2, 0, 2, 285},
        {"settings unknown mode", 0, 240, 7, 0, 0, 285},
        {"--view-width 320", 1, 320, 1, 300, 2, 320},
        {"--view-width 240", 1, 240, 2, 300, 0, 240},
    };
    // All four inputs are assigned for every case, so none carries over from the one before.
    for (const Case& c : cases) {
        config.view_width_set = c.width_set;
        config.view_width = c.width;
        settings.view_mode = c.settings_mode;
        settings.view_width = c.settings_width;
        const ViewDecision d = decide();
        EXPECT_EQ(d.view_mode, c.mode) << c.name;
        EXPECT_EQ(d.adaptive_width, c.adaptive) << c.name;
    }
}

TEST(IntroDecision, SkipFollowsTheSwitchesAndTheBackend) {
    struct Case {
        std::int32_t skip_intro;
        bool hle, keep_intro;
        bool skip;
    };
    // -1 leaves the choice open: the intro is then skipped only with the HLE backend and without
    // keep_intro. 0 plays it and 1 skips it, whatever the other two say.
    const Case cases[] = {
        {-1, false, false, false}, {-1, false, true, false}, {-1, true, false, true},
        {-1, true, true, false},   {0, false, false, false}, {0, true, false, false},
        {0, true, true, false},    {1, false, false, true},  {1, true, true, true},
    };
    for (const Case& c : cases) {
        const std::string where = "skip_intro " + std::to_string(c.skip_intro) +
                                  (c.hle ? " HLE" : " LLE") + (c.keep_intro ? " keep" : "");
        const IntroDecision d = decide_intro(c.skip_intro, c.hle, c.keep_intro, false);
        EXPECT_EQ(d.skip, c.skip) << where;
        // Skipping the intro also skips the register setup it would have done, so the two flags
        // agree unless a state is loaded.
        EXPECT_EQ(d.reset_registers, c.skip) << where;
        EXPECT_TRUE(d.print_line) << where;
        EXPECT_EQ(d.line, std::string("bios_boot=") + (c.hle ? "HLE" : "LLE") +
                              (c.skip ? " (intro skipped)\n" : " (real intro)\n"))
            << where;

        // Loading a state does not alter the skip decision. It does turn off the register reset,
        // which would compete with the registers the state brings, and the boot line.
        const IntroDecision loaded = decide_intro(c.skip_intro, c.hle, c.keep_intro, true);
        EXPECT_EQ(loaded.skip, c.skip) << where << " with a state";
        EXPECT_FALSE(loaded.reset_registers) << where << " with a state";
        EXPECT_FALSE(loaded.print_line) << where << " with a state";
    }
}

} // namespace
} // namespace halvane
