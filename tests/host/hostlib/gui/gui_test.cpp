// The control set on the recording table: the style table, the lock, alpha and
// state, and which controls react to the mouse.
#include "host/hostlib/gui/gui.hpp"
#include "host/hostlib/testing.hpp"
#include "support/fake_raylib.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvane::gui {
namespace {

// The style table, lock, alpha and state belong to the GUI as a whole, not to a control, so SetUp
// puts each back to a known value before every test. The table handed to GuiSetApi is a member
// here, so TearDown takes it out before the fixture is destroyed.
class Gui : public ::testing::Test {
protected:
    void SetUp() override {
        GuiSetApi(&api);
        GuiLoadStyleDefault();
        GuiUnlock();
        GuiSetAlpha(1.0f);
        GuiSetState(STATE_NORMAL);
    }
    void TearDown() override { GuiSetApi(nullptr); }

    // A left click at (x, y) as the table reports it.
    void click_at(int x, int y) {
        api.set_answer("GetMouseX", x);
        api.set_answer("GetMouseY", y);
        // Pressed and down are both true, as on the frame in which a button goes down.
        api.set_answer("IsMouseButtonPressed", true);
        api.set_answer("IsMouseButtonDown", true);
    }

    test::FakeRaylibApi api;
};

TEST_F(Gui, DefaultPropertiesBelowTextSizeReachEveryControl) {
    GuiSetStyle(DEFAULT, BASE_COLOR_NORMAL, 0x11223344);
    // Valid control ids run from 0 to kGuiControls - 1, and each must read back the value written
    // to DEFAULT.
    for (int c = 0; c < kGuiControls; ++c)
        EXPECT_EQ(GuiGetStyle(c, BASE_COLOR_NORMAL), 0x11223344) << c;
    GuiSetStyle(DEFAULT, TEXT_SIZE, 31);
    EXPECT_EQ(GuiGetStyle(DEFAULT, TEXT_SIZE), 31);
    // TEXT_SIZE is the first property that is not passed on: DEFAULT keeps the 31 and the button's
    // own slot stays as it was.
    EXPECT_NE(GuiGetStyle(BUTTON, TEXT_SIZE), 31);
    GuiSetStyle(BUTTON, TEXT_COLOR_NORMAL, 7);
    EXPECT_EQ(GuiGetStyle(BUTTON, TEXT_COLOR_NORMAL), 7);
    EXPECT_NE(GuiGetStyle(LABEL, TEXT_COLOR_NORMAL), 7);
    // Loading the defaults must also undo values set on a single control, so the button's 7 has to
    // go.
    GuiLoadStyleDefault();
    EXPECT_NE(GuiGetStyle(BUTTON, TEXT_COLOR_NORMAL), 7);
}

TEST_F(Gui, OutOfRangeStyleReadsZeroAndIgnoresWrites) {
    // Each pair puts one index just past an end of its range and keeps the other valid. Reading 0
    // after writing 5 shows that the write was dropped.
    for (auto [control, property] :
         {std::pair{-1, 0}, {kGuiControls, 0}, {0, -1}, {0, kGuiProperties}}) {
        GuiSetStyle(control, property, 5);
        EXPECT_EQ(GuiGetStyle(control, property), 0);
    }
}

TEST_F(Gui, CheckBoxTogglesOnlyOnAnUnlockedEnabledClickInside) {
    struct Case {
        const char* name;
        bool locked;
        int state;
        int x, y;
        bool flips;
    };
    // The box spans x from 10 up to but not including 30, so a click at 15 is inside and one at
    // exactly 30 is outside.
    const Case cases[] = {
        {"unlocked inside", false, STATE_NORMAL, 15, 15, true},
        {"locked inside", true, STATE_NORMAL, 15, 15, false},
        {"disabled inside", false, STATE_DISABLED, 15, 15, false},
        {"outside", false, STATE_NORMAL, 40, 15, false},
        {"right edge is outside", false, STATE_NORMAL, 30, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lock and state outlast a case, so both are set again each time round.
        c.locked ? GuiLock() : GuiUnlock();
        GuiSetState(c.state);
        click_at(c.x, c.y);
        bool checked = false;
        EXPECT_EQ(GuiCheckBox({10, 10, 20, 20}, "x", &checked), c.flips ? 1 : 0);
        EXPECT_EQ(checked, c.flips);
    }
}

TEST_F(Gui, OtherControlsOnlyDrawEvenWhenClicked) {
    // The click lies inside the one rectangle that all the controls below share, so a control that
    // reacted to the mouse would have its chance.
    click_at(15, 15);
    const Rectangle r{10, 10, 100, 20};
    bool on = false;
    int spin = 3, combo = 1;
    // A bar that followed the mouse would move to about (15 - 10) / 100 = 0.05, well away from
    // 0.25.
    float slide = 0.25f;
    EXPECT_EQ(GuiButton(r, "b"), 0);
    EXPECT_EQ(GuiToggle(r, "t", &on), 0);
    EXPECT_EQ(GuiSpinner(r, nullptr, &spin, 0, 10, false), 0);
    EXPECT_EQ(GuiSliderBar(r, "l", "r", &slide, 0.0f, 1.0f), 0);
    EXPECT_EQ(GuiComboBox(r, "a;b", &combo), 0);
    EXPECT_EQ(GuiLabel(r, "l"), 0);
    EXPECT_EQ(GuiPanel(r, "p"), 0);
    EXPECT_EQ(GuiStatusBar(r, "s"), 0);
    EXPECT_FALSE(on);
    EXPECT_EQ(spin, 3);
    EXPECT_EQ(slide, 0.25f);
    EXPECT_EQ(combo, 1);
    // This is stricter than the unchanged values above: the controls must not even ask for the
    // button.
    EXPECT_EQ(api.count("IsMouseButtonPressed"), 0u);
}

TEST_F(Gui, AlphaScalesEveryColour) {
    // Colours are packed as red, green, blue, alpha from the top byte down, so this is 16, 32, 48,
    // 64. Half alpha turns the 64 into 32 and leaves the other three alone.
    GuiSetStyle(BUTTON, BASE_COLOR_NORMAL, int(0x10203040));
    GuiSetAlpha(0.5f);
    GuiButton({0, 0, 10, 10}, nullptr);
    EXPECT_EQ(api.last("DrawRectangleRec").args[1], "Color{16, 32, 48, 32}");
    GuiSetAlpha(7.0f); // clamped to 1
    GuiButton({0, 0, 10, 10}, nullptr);
    EXPECT_EQ(api.last("DrawRectangleRec").args[1], "Color{16, 32, 48, 64}");
}

TEST_F(Gui, DisabledStateDrawsTheDisabledTextColour) {
    GuiSetStyle(LABEL, TEXT_COLOR_NORMAL, int(0x010203FF));
    // The literal does not fit a signed int, but the cast keeps its bits, and the bytes 82 82 8C
    // FF come back as 130, 130, 140, 255.
    GuiSetStyle(LABEL, TEXT_COLOR_DISABLED, int(0x82828CFF));
    GuiLabel({0, 0, 50, 10}, "a");
    EXPECT_EQ(api.last("DrawText").args[4], "Color{1, 2, 3, 255}");
    GuiSetState(STATE_DISABLED);
    GuiLabel({0, 0, 50, 10}, "a");
    EXPECT_EQ(api.last("DrawText").args[4], "Color{130, 130, 140, 255}");
}

TEST_F(Gui, LabelPlacesTextByAlignmentAtTheDefaultSize) {
    GuiSetStyle(DEFAULT, TEXT_SIZE, 16);
    GuiSetStyle(LABEL, TEXT_PADDING, 0);
    // With a text width of 40 in a label 100 wide, 60 pixels are free: left starts at 100, centre
    // at 100 + 30 = 130 and right at 100 + 60 = 160.
    api.set_answer("MeasureText", 40);
    struct Case {
        int align;
        double x;
    } cases[] = {{TEXT_ALIGN_LEFT, 100}, {TEXT_ALIGN_CENTER, 130}, {TEXT_ALIGN_RIGHT, 160}};
    for (const Case& c : cases) {
        GuiSetStyle(LABEL, TEXT_ALIGNMENT, c.align);
        GuiLabel({100, 20, 100, 30}, "text");
        const test::FakeCall call = api.last("DrawText");
        EXPECT_EQ(call.number(1), c.x) << c.align;
        // The text is centred vertically: 20 + (30 - 16) / 2 = 27.
        EXPECT_EQ(call.number(2), 27);
        EXPECT_EQ(call.number(3), 16);
    }
}

TEST_F(Gui, ComboBoxShowsTheActiveOption) {
    // An empty entry still counts, so index 2 of "a;;c" is "c". An index past the end or below
    // zero selects nothing.
    struct Case {
        const char* options;
        int active;
        const char* shown; // null: no option text
    } cases[] = {{"a;bb;c", 1, "bb"},
                 {"a;bb;c", 0, "a"},
                 {"a;;c", 2, "c"},
                 {"a;b", 5, nullptr},
                 {"a;b", -1, nullptr}};
    for (const Case& c : cases) {
        api.clear_log();
        int active = c.active;
        GuiComboBox({0, 0, 100, 20}, c.options, &active);
        bool found = false;
        // The recorder keeps string arguments with their quotes, so the expected option is wrapped
        // in quotes before comparing.
        for (const test::FakeCall& call : api.calls_named("DrawText"))
            found = found || (c.shown && call.args[0] == std::string("\"") + c.shown + "\"");
        EXPECT_EQ(found, c.shown != nullptr) << c.options << " " << c.active;
        // A valid index gives two text calls, the option being one of them; an invalid one gives
        // no text at all.
        EXPECT_EQ(api.count("DrawText"), c.shown ? 2u : 0u) << c.options << " " << c.active;
    }
}

TEST_F(Gui, DrawsOnlyThroughTheInstalledTable) {
    // The library counts its own calls, so an unchanged count shows that the controls drew through
    // the table and never called the library directly.
    const std::uint64_t before = hostlib::library_call_count();
    GuiPanel({0, 0, 100, 100}, "title");
    GuiButton({0, 0, 10, 10}, "b");
    EXPECT_GT(api.calls().size(), 0u);
    EXPECT_EQ(hostlib::library_call_count(), before);

    GuiSetApi(nullptr);
    bool checked = false;
    // The click is scripted on a table that is no longer installed. With no table the check box
    // must answer 0 and leave the flag alone, even though (5, 5) is inside it.
    click_at(5, 5);
    EXPECT_EQ(GuiCheckBox({0, 0, 10, 10}, "c", &checked), 0);
    EXPECT_FALSE(checked);
}

} // namespace
} // namespace halvane::gui
