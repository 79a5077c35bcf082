// The menu model on well-formed records: opening, the two walks, stepping each
// kind of row, leaving and closing, taps, the texts, the fade and the key map.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/menu/menu_model.hpp"
#include "menu_builder.hpp"

namespace halvane::test {
namespace {

// Each case sets current_section after building, since the builder leaves it at 0. Opening first
// clamps that number to the existing sections and then walks forward from it, wrapping at the end,
// until a section has a visible and enabled row.
TEST(MenuOpen, LandsOnTheFirstSectionWithAUsableRowFromTheCurrentOneAndWraps) {
    struct Case {
        const char* name;
        MenuModel model;
        std::int32_t current_before;
        std::int32_t current_after;
    };
    // In the wrapping case the walk starts at B, which is empty, passes C, whose row is disabled,
    // and wraps to A at 0. With nothing usable the clamped start is kept, so 5 becomes 1 of two
    // sections and -4 becomes 0. A start of -1 clamps to 0, finds A empty and goes on to 1.
    const Case cases[] = {
        {"no sections", MenuBuilder().build(), 3, 0},
        {"current usable stays",
         MenuBuilder().section("A").row(toggle_row()).section("B").row(toggle_row()).build(), 1, 1},
        {"skips a section of hidden rows",
         MenuBuilder()
             .section("A")
             .row(hidden(toggle_row()))
             .section("B")
             .row(toggle_row())
             .build(),
         0, 1},
        {"skips an empty and a disabled section, wrapping to 0",
         MenuBuilder()
             .section("A")
             .row(toggle_row())
             .section("B")
             .section("C")
             .row(disabled(toggle_row()))
             .build(),
         1, 0},
        {"nothing usable: clamped high",
         MenuBuilder().section("A").section("B").row(hidden(action_row())).build(), 5, 1},
        {"nothing usable: clamped low", MenuBuilder().section("A").section("B").build(), -4, 0},
        {"negative clamped then walked",
         MenuBuilder().section("A").section("B").row(action_row()).build(), -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuModel m = c.model;
        m.current_section = c.current_before;
        // These leftovers from an earlier session are put in so that the checks below prove that
        // opening resets both.
        m.in_section = 1;
        m.cursor = 4;
        const MenuNavResult r = menu_open(&m);
        EXPECT_EQ(r.opened, 1) << describe(r);
        EXPECT_EQ(r.changed, -1);
        EXPECT_EQ(m.current_section, c.current_after);
        EXPECT_EQ(m.open, 1);
        EXPECT_EQ(m.in_section, 0);
        EXPECT_EQ(m.cursor, 0);

        // A second open must not restart the walk or reset anything, so the whole record is
        // compared and not just the result.
        const Snapshot open(m);
        EXPECT_TRUE(is_empty(menu_open(&m))) << "opening an open menu";
        EXPECT_TRUE(open.unchanged(m));
    }
}

TEST(MenuOpen, WithoutSectionsUpDownAndActivateChangeNothing) {
    MenuModel m = MenuBuilder().build();
    // The builder has no section here, and the new row's section number stays at its default of 0,
    // so the row refers to a section that is not there.
    MenuItem orphan = toggle_row();
    menu_add_item(&m, &orphan); // a row of section 0, which does not exist
    menu_open(&m);
    // The snapshot comes after opening because opening writes to the record itself.
    const Snapshot before(m);
    for (MenuNav code : {MenuNav::Up, MenuNav::Down, MenuNav::Activate, MenuNav::Left}) {
        EXPECT_TRUE(is_empty(menu_navigate(&m, code)));
        EXPECT_TRUE(before.unchanged(m)) << "code " << static_cast<int>(code);
    }
}

TEST(MenuAddItem, FillsSixtyFourRowsAndRefusesTheNext) {
    MenuModel m = MenuBuilder().section("A").build();
    for (std::int32_t i = 0; i < kMenuMaxItems; ++i) {
        // Each row's value is its own index, so the check on row 63 shows that the last row was
        // stored in the last slot.
        MenuItem item = int_row(0, 100, 1, i);
        // The test stops at the first wrong index, because the checks after the loop make sense
        // only for a full table.
        ASSERT_EQ(menu_add_item(&m, &item), i);
    }
    EXPECT_EQ(m.item_count, 64);
    EXPECT_EQ(m.items[63].value, 63);
    // The refused add has to leave item_count alone too, or a later loop over the rows would run
    // past the table.
    const Snapshot full(m);
    MenuItem extra = toggle_row(1);
    EXPECT_EQ(menu_add_item(&m, &extra), -1);
    EXPECT_TRUE(full.unchanged(m));
}

// One row in one entered section, then one navigation code.
TEST(MenuStep, EachKindOfRow) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Both value and fvalue are checked for each row. An int, toggle or choice row must leave
    // fvalue at 0, and a float row must leave value at 0.
    struct Case {
        const char* name;
        MenuItem item;
        MenuNav code;
        std::int32_t value;
        float fvalue;
        bool changed;
        bool activated;
    };
    // Int steps are truncated and anything below 1 becomes 1: 5.9 moves 10 to 15, while 0.5 and -7
    // move by 1. Int bounds are truncated too, so a maximum of 7.9 holds 7. Results are limited
    // after stepping: -5 + 1 is -4 and comes up to 0, and 3e38 + 3e38 overflows to infinity and
    // comes down to 5. A toggle treats any nonzero value as on, so 7 goes to 0. A choice is first
    // wrapped into range: 5 of three options counts as 2, and -1 also counts as 2.
    const Case cases[] = {
        {"int step 0.5 steps by 1", int_row(0, 10, 0.5f, 3), MenuNav::Right, 4, 0, true, false},
        {"int negative step steps by 1", int_row(0, 10, -7, 3), MenuNav::Left, 2, 0, true, false},
        {"int step truncated", int_row(0, 100, 5.9f, 10), MenuNav::Right, 15, 0, true, false},
        {"int at max stays", int_row(1, 8, 1, 8), MenuNav::Right, 8, 0, false, false},
        {"int at min stays", int_row(1, 8, 1, 1), MenuNav::Left, 1, 0, false, false},
        {"int limited to max", int_row(0, 100, 5, 98), MenuNav::Right, 100, 0, true, false},
        {"int bounds truncated", int_row(0.9f, 7.9f, 1, 7), MenuNav::Right, 7, 0, false, false},
        {"int below min comes up to min", int_row(0, 10, 1, -5), MenuNav::Right, 0, 0, true, false},
        {"int activate steps forward", int_row(0, 10, 2, 3), MenuNav::Activate, 5, 0, true, false},
        {"float step 0 steps by 1", float_row(0, 10, 0, 2), MenuNav::Right, 0, 3.0f, true, false},
        {"float 0.98 + 0.05 reaches exactly 1", float_row(0, 1, 0.05f, 0.98f), MenuNav::Right, 0,
         1.0f, true, false},
        {"float down to min", float_row(0, 1, 0.05f, 0.02f), MenuNav::Left, 0, 0.0f, true, false},
        {"float at max stays", float_row(0, 1, 0.05f, 1.0f), MenuNav::Right, 0, 1.0f, false, false},
        {"float not snapped", float_row(0, 16, 1, 0.25f), MenuNav::Right, 0, 1.25f, true, false},
        {"float huge step clamps", float_row(-kInf, 5, 3e38f, 3e38f), MenuNav::Right, 0, 5.0f, true,
         false},
        {"toggle on Right", toggle_row(0), MenuNav::Right, 1, 0, true, false},
        {"toggle on Left", toggle_row(1), MenuNav::Left, 0, 0, true, false},
        {"toggle on Activate", toggle_row(0), MenuNav::Activate, 1, 0, true, false},
        {"toggle from 7", toggle_row(7), MenuNav::Right, 0, 0, true, false},
        {"choice 0 Left wraps to 2", choice_row(3, 0), MenuNav::Left, 2, 0, true, false},
        {"choice 2 Right wraps to 0", choice_row(3, 2), MenuNav::Right, 0, 0, true, false},
        {"choice 5 Right gives 0", choice_row(3, 5), MenuNav::Right, 0, 0, true, false},
        {"choice -1 Left gives 1", choice_row(3, -1), MenuNav::Left, 1, 0, true, false},
        {"choice Activate steps forward", choice_row(3, 1), MenuNav::Activate, 2, 0, true, false},
        {"choice of one stays", choice_row(1, 0), MenuNav::Right, 0, 0, false, false},
        {"choice without options", choice_row(0, 1), MenuNav::Right, 1, 0, false, false},
        {"action activates", action_row(), MenuNav::Activate, 0, 0, false, true},
        {"action ignores Right", action_row(), MenuNav::Right, 0, 0, false, false},
        {"action ignores Left", action_row(), MenuNav::Left, 0, 0, false, false},
        {"disabled row", disabled(toggle_row(0)), MenuNav::Right, 0, 0, false, false},
        {"hidden row", hidden(int_row(0, 9, 1, 3)), MenuNav::Right, 3, 0, false, false},
        {"empty row", row_of(MenuItemKind::None), MenuNav::Activate, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is placed under the cursor directly instead of through menu_open, which would
        // not enter a section whose one row is hidden or disabled.
        MenuModel m = entered(MenuBuilder().section("S").row(c.item).build());
        const MenuNavResult r = menu_navigate(&m, c.code);
        // The model has a single row, so a reported change or activation is always index 0, and -1
        // stands for none.
        EXPECT_EQ(r.changed, c.changed ? 0 : -1) << describe(r);
        EXPECT_EQ(r.activated, c.activated ? 0 : -1) << describe(r);
        EXPECT_EQ(m.items[0].value, c.value);
        // Exact comparison works here because each expected float is a bound or a sum that binary
        // floats hold exactly, such as 0.25 + 1 = 1.25.
        EXPECT_EQ(m.items[0].fvalue, c.fvalue);
        EXPECT_EQ(m.open, 1);
    }
}

TEST(MenuStep, OnlyMinusOneStepsBackward) {
    // The size of the direction does not scale the step: 0, 2 and -2 each move 5 to 6, as 1 does.
    // A caller that passes -2 to go back two steps would go forward by one.
    for (std::int32_t direction : {-1, 0, 1, 2, -2}) {
        MenuModel m = entered(MenuBuilder().section("S").row(int_row(0, 10, 1, 5)).build());
        menu_step_item(&m, direction, false);
        EXPECT_EQ(m.items[0].value, direction == -1 ? 4 : 6) << "direction " << direction;
    }
}

TEST(MenuStep, ActionNeedsTheActivateFlagWhateverTheDirection) {
    MenuModel m = entered(MenuBuilder().section("S").row(action_row()).build());
    // The 0 is the index of the activated row. An action row has no direction, so -1 with the flag
    // set still activates it, while a plain step does not.
    EXPECT_EQ(menu_step_item(&m, -1, true).activated, 0);
    EXPECT_EQ(menu_step_item(&m, 1, false).activated, -1);
}

// Rows of section 1 as a pattern: U usable, H hidden, D disabled; section 0
// holds rows in between so that positions differ from row indices.
MenuModel pattern_section(const std::string& pattern) {
    // Both sections are created before any row, and the rows are added with an explicit section,
    // because the builder's own row call can only fill the section added last.
    MenuModel m = MenuBuilder().section("Other").section("S").build();
    for (char p : pattern) {
        // This filler row comes before each row of the pattern, so position p in section 1 is row
        // 2p + 1: position 2 is row 5. Code that mixes up positions and row indices then gives a
        // visibly different number.
        MenuItem other = toggle_row();
        other.section = 0;
        menu_add_item(&m, &other);
        MenuItem item = p == 'H'   ? hidden(toggle_row())
                        : p == 'D' ? disabled(toggle_row())
                                   : toggle_row();
        item.section = 1;
        menu_add_item(&m, &item);
    }
    return m;
}

TEST(MenuNavigate, UpAndDownInsideASectionSkipUnusableRowsAndWrap) {
    // cursor and after are positions within the section. Hidden and disabled rows take up
    // positions too, so they are stepped over but still counted.
    struct Case {
        const char* pattern;
        std::int32_t cursor;
        MenuNav code;
        std::int32_t after;
    };
    // In UHDU, Down from 0 passes positions 1 and 2 and stops at 3. In UHD and HUH the walk goes
    // all the way round and returns to the single usable row. HDH has no usable row, so the cursor
    // stays where it was.
    const Case cases[] = {
        {"UHDU", 0, MenuNav::Down, 3}, {"UHDU", 3, MenuNav::Down, 0}, {"UHDU", 0, MenuNav::Up, 3},
        {"UHDU", 3, MenuNav::Up, 0},   {"UUU", 1, MenuNav::Down, 2},  {"UUU", 1, MenuNav::Up, 0},
        {"UHD", 0, MenuNav::Up, 0},    {"UHD", 0, MenuNav::Down, 0},  {"HUH", 1, MenuNav::Up, 1},
        {"HDH", 1, MenuNav::Down, 1},  {"U", 0, MenuNav::Down, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.cursor));
        MenuModel m = entered(pattern_section(c.pattern), 1, c.cursor);
        const MenuNavResult r = menu_navigate(&m, c.code);
        // Moving the cursor is not a change in the sense of the result, which reports row values,
        // activations, opening and closing.
        EXPECT_TRUE(is_empty(r)) << describe(r);
        EXPECT_EQ(m.cursor, c.after) << "code " << static_cast<int>(c.code);
        EXPECT_EQ(m.current_section, 1);
    }
}

TEST(MenuNavigate, UpAndDownAtTheSectionListWalkToSectionsWithUsableRows) {
    // Sections: 0 usable, 1 only hidden, 2 empty, 3 usable.
    const MenuModel four = MenuBuilder()
                               .section("A")
                               .row(toggle_row())
                               .section("B")
                               .row(hidden(toggle_row()))
                               .section("C")
                               .section("D")
                               .row(action_row())
                               .build();
    // A has no rows here, so B is the only section the walk can stop at, and leaving it leads back
    // to it.
    const MenuModel lone = MenuBuilder().section("A").section("B").row(toggle_row()).build();
    const MenuModel bare = MenuBuilder().section("A").section("B").build();
    struct Case {
        const char* name;
        // The cases point to the three models above, which outlive the table. The loop works on
        // copies, so several cases can share one model.
        const MenuModel* model;
        std::int32_t from;
        MenuNav code;
        std::int32_t to;
    };
    // Up from C at 2 passes B, whose one row is hidden, and reaches A. Without any usable section
    // the walk ends where it began, so current_section stays at 1.
    const Case cases[] = {
        {"down skips two", &four, 0, MenuNav::Down, 3},
        {"down wraps", &four, 3, MenuNav::Down, 0},
        {"up wraps", &four, 0, MenuNav::Up, 3},
        {"up from an unusable section", &four, 2, MenuNav::Up, 0},
        {"only usable section comes back", &lone, 1, MenuNav::Down, 1},
        {"no rows anywhere", &bare, 1, MenuNav::Up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuModel m = *c.model;
        // The flag is set by hand because menu_open would move on from an unusable section, and
        // some cases have to start in one.
        m.open = 1;
        m.current_section = c.from;
        EXPECT_TRUE(is_empty(menu_navigate(&m, c.code)));
        EXPECT_EQ(m.current_section, c.to);
        EXPECT_EQ(m.in_section, 0);
    }
}

TEST(MenuNavigate, ActivateAtTheSectionListEntersAtTheFirstUsableRow) {
    MenuModel m = pattern_section("HDUU");
    m.open = 1;
    m.current_section = 1;
    EXPECT_TRUE(is_empty(menu_navigate(&m, MenuNav::Activate)));
    EXPECT_EQ(m.in_section, 1);
    // The hidden and the disabled row take positions 0 and 1, so the first usable position is 2,
    // which is row 2 * 2 + 1 = 5 in the table.
    EXPECT_EQ(m.cursor, 2);
    EXPECT_EQ(menu_selected_item(&m), 5);

    MenuModel none = pattern_section("HD");
    none.open = 1;
    none.current_section = 1;
    // Entering must be refused as a whole. Setting in_section and then finding no row would leave
    // the user in a section where nothing is selected.
    const Snapshot before(none);
    menu_navigate(&none, MenuNav::Activate);
    EXPECT_TRUE(before.unchanged(none)) << "entered a section without usable rows";

    MenuModel list = pattern_section("UU");
    list.open = 1;
    list.current_section = 1;
    const Snapshot at_list(list);
    // Left and Right step a row's value, so they have no meaning while a section and not a row is
    // chosen. Codes 6 and -1 are outside the known range and must be ignored in the same way.
    for (MenuNav code :
         {MenuNav::Left, MenuNav::Right, static_cast<MenuNav>(6), static_cast<MenuNav>(-1)})
        EXPECT_TRUE(is_empty(menu_navigate(&list, code)));
    EXPECT_TRUE(at_list.unchanged(list)) << "Left, Right or an unknown code acted at the list";
}

TEST(MenuNavigate, BackLeavesTheSectionThenClosesTheMenu) {
    MenuModel m = entered(pattern_section("UUU"), 1, 2);
    MenuNavResult r = menu_navigate(&m, MenuNav::Back);
    // Leaving a section is not reported as closing, so a caller can tell the two effects of Back
    // apart by closed.
    EXPECT_TRUE(is_empty(r)) << describe(r);
    EXPECT_EQ(m.open, 1);
    EXPECT_EQ(m.in_section, 0);
    EXPECT_EQ(m.cursor, 0);
    // The section is kept, so the list comes back at the entry the user had gone into.
    EXPECT_EQ(m.current_section, 1);

    r = menu_navigate(&m, MenuNav::Back);
    EXPECT_EQ(r.closed, 1) << describe(r);
    EXPECT_EQ(m.open, 0);

    // Once closed, Back and Activate do nothing either: navigation cannot open the menu, and a
    // second close reports nothing.
    const Snapshot closed(m);
    for (MenuNav code : {MenuNav::Up, MenuNav::Activate, MenuNav::Back, MenuNav::Right})
        EXPECT_TRUE(is_empty(menu_navigate(&m, code)));
    EXPECT_TRUE(is_empty(menu_close(&m)));
    EXPECT_TRUE(closed.unchanged(m)) << "a closed menu changed";
}

TEST(MenuClose, CloseAndToggle) {
    MenuModel m = entered(pattern_section("UU"), 1, 1);
    // Toggling closes the menu in one call even from inside a section, where Back would need two.
    MenuNavResult r = menu_toggle(&m);
    EXPECT_EQ(r.closed, 1);
    EXPECT_EQ(r.opened, 0);
    EXPECT_EQ(m.open, 0);
    EXPECT_EQ(m.in_section, 0);
    EXPECT_EQ(m.cursor, 0);
    EXPECT_EQ(m.current_section, 1) << "closing keeps the section";

    // Since the section was kept and still has usable rows, this open stays at section 1 and does
    // not start again from 0.
    r = menu_toggle(&m);
    EXPECT_EQ(r.opened, 1);
    EXPECT_EQ(m.open, 1);
    EXPECT_EQ(menu_close(&m).closed, 1);
}

TEST(MenuPointer, FirstTapSelectsSecondTapSteps) {
    // The rows are numbered across sections: 0 is in A, then 1 (hidden), 2 (int) and 3 (action)
    // are in B.
    MenuModel m = MenuBuilder()
                      .section("A")
                      .row(toggle_row())
                      .section("B")
                      .row(hidden(toggle_row()))
                      .row(int_row(0, 9, 1, 4))
                      .row(action_row())
                      .build();
    menu_open(&m);
    EXPECT_EQ(m.current_section, 0);

    // The hidden row occupies position 0 of B, so row 2 is at position 1, which is the cursor
    // expected below. The tap needs no prior Activate: it changes section and enters it in one
    // step.
    MenuPick pick{2, 1};
    MenuNavResult r = menu_pointer_select(&m, &pick);
    EXPECT_TRUE(is_empty(r)) << describe(r);
    EXPECT_EQ(m.current_section, 1);
    EXPECT_EQ(m.in_section, 1);
    EXPECT_EQ(m.cursor, 1);
    EXPECT_EQ(m.items[2].value, 4);

    // The row is already selected, so the same pick now steps it forward from 4 to 5.
    r = menu_pointer_select(&m, &pick);
    EXPECT_EQ(r.changed, 2) << describe(r);
    EXPECT_EQ(m.items[2].value, 5);

    // A pick of another row starts over with a selecting tap, so moving from one row to the next
    // cannot step or activate by accident.
    pick.item = 3;
    EXPECT_TRUE(is_empty(menu_pointer_select(&m, &pick)));
    EXPECT_EQ(menu_pointer_select(&m, &pick).activated, 3);

    const Snapshot before(m);
    // Row 3 is selected at this point, so {3, 0} would activate it if the missing tap were not
    // respected. Row 1 is hidden, and -1, 4 and 64 name none of the four rows.
    const MenuPick ignored[] = {{3, 0}, {1, 1}, {-1, 1}, {4, 1}, {64, 1}};
    for (const MenuPick& p : ignored)
        EXPECT_TRUE(is_empty(menu_pointer_select(&m, &p))) << "item " << p.item;
    EXPECT_TRUE(before.unchanged(m)) << "an untapped, hidden or missing row was taken";

    menu_close(&m);
    const Snapshot closed(m);
    // The pick still names row 3, a visible and enabled row, so the closed menu is the one reason
    // for it to be ignored.
    menu_pointer_select(&m, &pick);
    EXPECT_TRUE(closed.unchanged(m)) << "a tap on a closed menu";
}

TEST(MenuTexts, NoteAndMessage) {
    MenuModel m = MenuBuilder().build();
    // The note is cut to 47 characters. Reading it back as a C string also shows that a terminator
    // follows the cut text.
    const std::string sixty(60, 'n');
    menu_set_note(&m, sixty.c_str());
    EXPECT_EQ(std::string(m.note), sixty.substr(0, 47));
    EXPECT_EQ(m.note_frames, 90);
    menu_set_note(&m, "short");
    EXPECT_STREQ(m.note, "short");
    // An empty text and a null pointer both mean hide. A visible note is set first each time, so
    // the cleared text and the zero frame count must come from the hiding call.
    for (const char* hide : {"", static_cast<const char*>(nullptr)}) {
        menu_set_note(&m, "shown");
        menu_set_note(&m, hide);
        EXPECT_STREQ(m.note, "");
        EXPECT_EQ(m.note_frames, 0);
    }

    // One text is enough to show a message: the null title is stored as empty and the timer still
    // starts at 180 frames.
    menu_set_message(&m, nullptr, "x");
    EXPECT_STREQ(m.message_title, "");
    EXPECT_STREQ(m.message_detail, "x");
    EXPECT_EQ(m.message_frames, 180);

    // The two limits differ: the title is cut to 47 characters and the detail to 95.
    const std::string long_title(50, 't');
    const std::string long_detail(120, 'd');
    menu_set_message(&m, long_title.c_str(), long_detail.c_str());
    EXPECT_EQ(std::string(m.message_title), long_title.substr(0, 47));
    EXPECT_EQ(std::string(m.message_detail), long_detail.substr(0, 95));
    // The null detail has to clear the long one stored just before, or the old text would appear
    // under the new title.
    menu_set_message(&m, "title", nullptr);
    EXPECT_STREQ(m.message_title, "title");
    EXPECT_STREQ(m.message_detail, "");
    EXPECT_EQ(m.message_frames, 180);

    // With both texts empty there is nothing to show, so the timer goes to 0 and does not restart
    // at 180.
    menu_set_message(&m, "", nullptr);
    EXPECT_STREQ(m.message_title, "");
    EXPECT_STREQ(m.message_detail, "");
    EXPECT_EQ(m.message_frames, 0);
}

TEST(MenuFade, ClampsToTheUnitRangeAndNaNGivesZero) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {{0.5f, 0.5f},  {1.0f, 1.0f}, {2.0f, 1.0f}, {0.0f, 0.0f},
                          {-0.1f, 0.0f}, {kNaN, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f}};
    for (const Case& c : cases) {
        MenuModel m = MenuBuilder().build();
        // The builder starts backdrop_dim at 0 and menu_alpha at 1. Sending the same input to both
        // means that a missing write shows up in one of them, whether the expected result is 0 or
        // 1.
        menu_set_fade(&m, c.in, c.in);
        EXPECT_EQ(m.backdrop_dim, c.out) << "in " << c.in;
        EXPECT_EQ(m.menu_alpha, c.out) << "in " << c.in;
    }
    MenuModel m = MenuBuilder().build();
    // The two values are limited separately: NaN in the second gives 0 there and leaves the first
    // at 0.25. The different results also pin down the order of the arguments.
    menu_set_fade(&m, 0.25f, kNaN);
    EXPECT_EQ(m.backdrop_dim, 0.25f);
    EXPECT_EQ(m.menu_alpha, 0.0f);
}

TEST(MenuNavCode, NewlyPressedKeysInPriorityOrder) {
    constexpr std::uint32_t kA = 1u << 0, kB = 1u << 1, kSelect = 1u << 2, kStart = 1u << 3,
                            kRight = 1u << 4, kLeft = 1u << 5, kUp = 1u << 6, kDown = 1u << 7,
                            kR = 1u << 8, kL = 1u << 9;
    struct Case {
        const char* name;
        std::uint32_t pressed; // active-high here; the call gets the active-low form
        bool found;
        MenuNav code;
    };
    // When several keys are newly pressed, one code is chosen in the order B, A, Up, Down, Left,
    // Right. Select, Start, R and L give no code of their own and do not block one, as A with Up
    // and Start shows. The code named in the rows without a result is a filler that is not
    // compared.
    const Case cases[] = {
        {"nothing", 0, false, MenuNav::Up},
        {"A and B", kA | kB, true, MenuNav::Back},
        {"A", kA, true, MenuNav::Activate},
        {"Start alone", kStart, false, MenuNav::Up},
        {"Select, R, L", kSelect | kR | kL, false, MenuNav::Up},
        {"Up", kUp, true, MenuNav::Up},
        {"Down", kDown, true, MenuNav::Down},
        {"Left", kLeft, true, MenuNav::Left},
        {"Right", kRight, true, MenuNav::Right},
        {"A before Up", kA | kUp | kStart, true, MenuNav::Activate},
        {"Up before Down", kUp | kDown, true, MenuNav::Up},
        {"Down before Left", kDown | kLeft | kRight, true, MenuNav::Down},
        {"Left before Right", kLeft | kRight, true, MenuNav::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key bits are 0 when pressed, so the mask is inverted within the ten key bits: A and B
        // together are 3 and become 0x3FC, and no key at all becomes 0x3FF.
        const std::uint32_t edges = ~c.pressed & 0x3FFu;
        // 42 is not a navigation code, so finding it afterwards proves that the output is left
        // untouched when no key matches.
        MenuNav out = static_cast<MenuNav>(42);
        EXPECT_EQ(menu_nav_code(edges, &out), c.found);
        EXPECT_EQ(static_cast<int>(out), c.found ? static_cast<int>(c.code) : 42);
        // A null output pointer is allowed and gives the same answer, for callers that only need
        // to know whether a code exists.
        EXPECT_EQ(menu_nav_code(edges, nullptr), c.found);
    }
}

TEST(MenuRows, AccessorsAndSectionQueries) {
    MenuModel m =
        pattern_section("UHD"); // rows: 0 s0, 1 s1, 2 s0, 3 s1 hidden, 4 s0, 5 s1 disabled
    m.items[4].value = 7;
    m.items[4].fvalue = 2.5f;
    EXPECT_EQ(menu_item_value(&m, 4), 7);
    EXPECT_EQ(menu_item_float(&m, 4), 2.5f);
    // The setters store the number as given. Row 1 is a toggle and still takes 9, because limiting
    // to a row's range belongs to stepping and not to direct writes.
    menu_set_item_value(&m, 1, 9);
    menu_set_item_float(&m, 1, 0.5f);
    EXPECT_EQ(m.items[1].value, 9);
    EXPECT_EQ(m.items[1].fvalue, 0.5f);

    // Slot 6 lies inside the array but past the six rows in use. Its 11 makes the zero read below
    // meaningful: it shows that access is checked against item_count and not just against the
    // array size.
    m.items[6].value = 11; // beyond item_count
    const Snapshot before(m);
    for (std::int32_t row : {-1, 6, 63, 64, 1000}) {
        EXPECT_FALSE(menu_item_valid(&m, row)) << row;
        EXPECT_EQ(menu_item_value(&m, row), 0) << row;
        EXPECT_EQ(menu_item_float(&m, row), 0.0f) << row;
        menu_set_item_value(&m, row, 5);
        menu_set_item_float(&m, row, 5.0f);
    }
    EXPECT_TRUE(before.unchanged(m)) << "a write outside the table landed";
    EXPECT_TRUE(menu_item_valid(&m, 0));
    EXPECT_TRUE(menu_item_valid(&m, 5));

    EXPECT_EQ(menu_section_item_count(&m, 0), 3);
    EXPECT_EQ(menu_section_item_count(&m, 1), 3);
    EXPECT_EQ(menu_section_item_count(&m, 2), 0) << "no such section";
    EXPECT_EQ(menu_section_item(&m, 1, 0), 1);
    // Positions count hidden and disabled rows, so the third row of section 1 is row 5 although it
    // is disabled.
    EXPECT_EQ(menu_section_item(&m, 1, 2), 5);
    EXPECT_EQ(menu_section_item(&m, 1, 3), -1);
    EXPECT_EQ(menu_section_item(&m, 1, -1), -1);
    EXPECT_EQ(menu_first_item(&m, 1), 1);
    // Row 1 was the one usable row of section 1, so disabling it leaves menu_first_item without an
    // answer even though the section still has three rows.
    m.items[1].enabled = 0;
    EXPECT_EQ(menu_first_item(&m, 1), -1) << "rows 3 and 5 are hidden and disabled";
    EXPECT_EQ(menu_first_item(&m, 0), 0);

    EXPECT_EQ(menu_selected_item(&m), -1) << "closed";
    m = entered(m, 1, 2);
    // Position 2 is row 5, which is disabled. The query names the row under the cursor whether or
    // not it can be used, so a caller has to check that separately.
    EXPECT_EQ(menu_selected_item(&m), 5);
    // The cursor still holds 2, but it means nothing outside a section, so the selection is gone
    // as soon as the flag is cleared.
    m.in_section = 0;
    EXPECT_EQ(menu_selected_item(&m), -1) << "at the section list";
}

} // namespace
} // namespace halvane::test
