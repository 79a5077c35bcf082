// Records written wrongly by other code: counts out of range, a section or
// cursor that names nothing, rows with impossible sections, option counts and
// steps. Each case checks its documented answer, then every operation runs on
// it with a spread of arguments (the sanitizer build watches the reads).
#include <climits>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/menu/menu_model.hpp"
#include "menu_builder.hpp"

namespace halvane::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rows: 0 A toggle, 1 A int 0..10 at 5, 2 B choice of three at 1, 3 B action,
// 4 C float 0..1 at 0.5.
MenuModel base() {
    // The builder puts each row in the section added last and numbers rows in call order, so the
    // indices used throughout the case table depend on this order. Inserting a row here shifts
    // them.
    return MenuBuilder()
        .section("A")
        .row(toggle_row())
        .row(int_row(0, 10, 1, 5))
        .section("B")
        .row(choice_row(3, 1))
        .row(action_row())
        .section("C")
        .row(float_row(0, 1, 0.1f, 0.5f))
        .build();
}

// Every code on a copy of the model changes nothing and reports nothing.
void expect_inert(const MenuModel& model, std::initializer_list<MenuNav> codes) {
    // Each code gets a fresh copy, so a change made by one code cannot hide or cause a difference
    // seen for the next. The snapshot is taken from the copy and not from the argument, because
    // copying a struct need not preserve its padding bytes and the comparison is bytewise.
    for (MenuNav code : codes) {
        MenuModel m = model;
        const Snapshot before(m);
        const MenuNavResult r = menu_navigate(&m, code);
        EXPECT_TRUE(is_empty(r)) << "code " << static_cast<int>(code) << ": " << describe(r);
        EXPECT_TRUE(before.unchanged(m))
            << "code " << static_cast<int>(code) << " changed the model";
    }
}

// Inside a section whose cursor names no row: no row is selected and no code
// but Back acts.
void expect_nothing_selected(const MenuModel& model) {
    expect_inert(model,
                 {MenuNav::Up, MenuNav::Down, MenuNav::Left, MenuNav::Right, MenuNav::Activate});
    // A valid current_section is not enough for a selection: the query must also turn down a
    // cursor with no row behind it.
    EXPECT_EQ(menu_selected_item(&model), -1);
}

// The upper bound is the table's capacity and not item_count, because item_count is itself one of
// the corrupted fields and may be 70 or -1.
bool row_or_none(std::int32_t row) {
    return row == -1 || (row >= 0 && row < kMenuMaxItems);
}

void expect_sane(const MenuNavResult& r, const char* what) {
    EXPECT_TRUE(row_or_none(r.changed)) << what << ": " << describe(r);
    EXPECT_TRUE(row_or_none(r.activated)) << what << ": " << describe(r);
}

// Every operation with arguments in and around the valid ranges; answers stay
// in their ranges.
void sweep(const MenuModel& model) {
    // The range runs past the eight usable sections and includes 12, the number that one case
    // stores in a row, so a row's own bad section is also queried.
    for (std::int32_t s = -2; s <= 12; ++s) {
        const std::int32_t count = menu_section_item_count(&model, s);
        EXPECT_TRUE(count >= 0 && count <= kMenuMaxItems) << "section " << s;
        EXPECT_TRUE(row_or_none(menu_first_item(&model, s))) << "section " << s;
        for (std::int32_t n = -2; n <= 70; ++n)
            EXPECT_TRUE(row_or_none(menu_section_item(&model, s, n))) << s << " " << n;
    }
    for (std::int32_t row = -2; row <= 70; ++row) {
        // The setters and taps below write to the record, so every row index starts again from the
        // record under test.
        MenuModel m = model;
        // The two results are dropped: with an index such as -2 or 70 the point is that the read
        // itself stays inside the table.
        menu_item_value(&m, row);
        menu_item_float(&m, row);
        menu_set_item_value(&m, row, 1);
        menu_set_item_float(&m, row, 1.0f);
        // Both limits matter. With item_count 70, row 64 is below the count but past the table, so
        // it must be invalid; with item_count -1 no row is valid.
        EXPECT_EQ(menu_item_valid(&m, row), row >= 0 && row < kMenuMaxItems && row < m.item_count);
        const MenuPick pick{row, 1};
        // The same pick is sent twice because a first tap selects a row and a second one steps it,
        // which are separate paths.
        expect_sane(menu_pointer_select(&m, &pick), "first tap");
        expect_sane(menu_pointer_select(&m, &pick), "second tap");
    }
    EXPECT_TRUE(row_or_none(menu_selected_item(&model)));
    // Codes -1 and 6 lie just outside the known ones and must be tolerated as well.
    for (std::int32_t code = -1; code <= 6; ++code) {
        // One copy serves all the calls for a code, so the later steps run on whatever state the
        // three navigations left behind.
        MenuModel m = model;
        for (int i = 0; i < 3; ++i)
            expect_sane(menu_navigate(&m, static_cast<MenuNav>(code)), "navigate");
        // The extreme directions would overflow if they were multiplied into a step. The activate
        // flag alternates with the code: it is set for -1, 1, 3 and 5 and clear for 0, 2, 4 and 6.
        for (std::int32_t direction : {-1, 1, INT_MIN, INT_MAX})
            expect_sane(menu_step_item(&m, direction, code & 1), "step");
    }
    MenuModel m = model;
    const MenuItem item = toggle_row();
    EXPECT_TRUE(row_or_none(menu_add_item(&m, &item)));
    // Two toggles bring the menu back to the open or closed state it started in, which the check
    // on menu_open below relies on.
    menu_toggle(&m);
    menu_toggle(&m);
    const MenuNavResult opened = menu_open(&m);
    // A record that was closed must report an opening here. One that was already open is still
    // open after the two toggles, and opening it again reports nothing.
    EXPECT_TRUE(opened.opened == 1 || model.open != 0);
    // This is the highest section that opening may land on: 7 for a count of 9, 2 for a count of
    // 3. A count of -1 gives -2, which leaves section 0 as the one accepted answer.
    const std::int32_t last = model.section_count > 8 ? 7 : model.section_count - 1;
    EXPECT_TRUE(m.current_section == 0 || (m.current_section > 0 && m.current_section <= last))
        << "opened at " << m.current_section;
    // Where a usable section exists, this enters it, moves and steps, then backs out and closes,
    // so the menu_close after it also meets a menu that is already closed.
    for (MenuNav code : {MenuNav::Activate, MenuNav::Down, MenuNav::Right, MenuNav::Up,
                         MenuNav::Left, MenuNav::Activate, MenuNav::Back, MenuNav::Back})
        expect_sane(menu_navigate(&m, code), "session");
    menu_close(&m);
}

// corrupt edits a fresh base() in place. check receives the result as const, so a case that needs
// to operate on the record makes its own copy.
struct Case {
    const char* name;
    std::function<void(MenuModel&)> corrupt;
    std::function<void(const MenuModel&)> check;
};

// The table is built on the first call and lives until the program ends, so both tests can iterate
// over the returned reference.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"section_count 9 counts as 8",
         [](MenuModel& m) {
             // Moving row 4 to section 8 leaves C empty and gives the ninth section a usable row.
             // Any walk that trusted the raw count would therefore stop at 8 and be noticed.
             m.section_count = 9;
             m.items[4].section = 8;
         },
         [](const MenuModel& model) {
             EXPECT_EQ(menu_section_item_count(&model, 8), 0);
             EXPECT_EQ(menu_first_item(&model, 8), -1);
             MenuModel m = model;
             m.current_section = 8;
             menu_open(&m);
             EXPECT_EQ(m.current_section, 0) << "clamped to 7, walked on to A";
             // Going up from 0 wraps to 7, passes the empty sections 7 to 2 and stops at B, which
             // is 1.
             menu_navigate(&m, MenuNav::Up);
             EXPECT_EQ(m.current_section, 1) << "the walk went past the eighth section";
         }},
        {"section_count -1 counts as none", [](MenuModel& m) { m.section_count = -1; },
         [](const MenuModel& model) {
             MenuModel m = model;
             m.current_section = 2;
             menu_open(&m);
             EXPECT_EQ(m.current_section, 0);
             expect_inert(m, {MenuNav::Up, MenuNav::Down, MenuNav::Activate});
             // Rows 0 and 1 still name section 0, but with no sections that number is out of
             // range, so they are not counted.
             EXPECT_EQ(menu_section_item_count(&m, 0), 0);
             // Row 0 itself is valid, so the tap goes as far as setting in_section, yet no section
             // exists to hold a selection.
             const MenuPick pick{0, 1};
             EXPECT_TRUE(is_empty(menu_pointer_select(&m, &pick)));
             EXPECT_EQ(m.in_section, 1);
             EXPECT_EQ(m.cursor, 0);
             EXPECT_EQ(menu_selected_item(&m), -1);
         }},
        {"item_count 70 counts as 64", [](MenuModel& m) { m.item_count = 70; },
         [](const MenuModel& model) {
             // Rows 5..63 are empty rows of section 0.
             EXPECT_EQ(menu_section_item_count(&model, 0), 61);
             // Section 0 holds rows 0 and 1 plus the 59 rows from 5 to 63, 61 in all, so position
             // 60 is the last and maps to row 63.
             EXPECT_EQ(menu_section_item(&model, 0, 60), 63);
             EXPECT_EQ(menu_section_item(&model, 0, 61), -1);
             EXPECT_TRUE(menu_item_valid(&model, 63));
             EXPECT_FALSE(menu_item_valid(&model, 64));
             EXPECT_EQ(menu_item_value(&model, 65), 0);
             MenuModel m = model;
             const Snapshot before(m);
             const MenuItem item = toggle_row();
             // The table already counts as full, so the add is refused. The snapshot shows that
             // item_count is also left at 70 and not corrected on the way.
             EXPECT_EQ(menu_add_item(&m, &item), -1);
             EXPECT_TRUE(before.unchanged(m));
         }},
        {"item_count -1 counts as none", [](MenuModel& m) { m.item_count = -1; },
         [](const MenuModel& model) {
             EXPECT_EQ(menu_section_item_count(&model, 0), 0);
             EXPECT_FALSE(menu_item_valid(&model, 0));
             MenuModel m = model;
             const MenuItem item = action_row();
             // The negative count is taken as 0 before adding, so the new row gets index 0 and the
             // count becomes 1; incrementing the raw -1 would have left 0.
             EXPECT_EQ(menu_add_item(&m, &item), 0);
             EXPECT_EQ(m.item_count, 1);
         }},
        {"current_section -5 and 20 at the list",
         [](MenuModel& m) {
             m.open = 1;
             m.current_section = -5;
         },
         [](const MenuModel& model) {
             // Walking the list does not repair a bad current_section; the field keeps its value
             // until the menu is opened again.
             expect_inert(model, {MenuNav::Up, MenuNav::Down, MenuNav::Activate, MenuNav::Left});
             EXPECT_EQ(menu_selected_item(&model), -1);
             MenuModel high = model;
             high.current_section = 20;
             expect_inert(high, {MenuNav::Up, MenuNav::Down, MenuNav::Activate});
             MenuModel m = model;
             // Back needs no valid section to close the menu. Closing has to come before
             // menu_open, which does nothing to an open menu and so would not clamp -5 to 0.
             EXPECT_EQ(menu_navigate(&m, MenuNav::Back).closed, 1);
             menu_open(&m);
             EXPECT_EQ(m.current_section, 0);
         }},
        {"current_section 20 inside", [](MenuModel& m) { m = entered(m, 20, 0); },
         [](const MenuModel& model) {
             expect_nothing_selected(model);
             MenuModel m = model;
             // The close is what lets the next open act. It keeps current_section at 20, which
             // opening then clamps to 2, where C has a usable row.
             menu_close(&m);
             menu_open(&m);
             EXPECT_EQ(m.current_section, 2);
         }},
        {"cursor 99", [](MenuModel& m) { m = entered(m, 0, 99); },
         [](const MenuModel& model) {
             expect_nothing_selected(model);
             MenuModel m = model;
             const MenuPick pick{1, 1};
             // Row 1 is not the selected row while the cursor is 99, so this counts as a first
             // tap: it moves the cursor and steps nothing.
             EXPECT_TRUE(is_empty(menu_pointer_select(&m, &pick)));
             EXPECT_EQ(m.cursor, 1) << "a tap puts the cursor back on a row";
         }},
        {"cursor -7", [](MenuModel& m) { m = entered(m, 1, -7); },
         [](const MenuModel& model) { expect_nothing_selected(model); }},
        {"row of section 12",
         [](MenuModel& m) {
             m = entered(m, 0, 0);
             m.items[1].section = 12;
         },
         [](const MenuModel& model) {
             EXPECT_EQ(menu_section_item_count(&model, 0), 1);
             EXPECT_EQ(menu_section_item_count(&model, 12), 0);
             MenuModel m = model;
             // Row 0 is now the only row of A, so Down wraps round to it.
             menu_navigate(&m, MenuNav::Down);
             EXPECT_EQ(m.cursor, 0);
             const MenuPick pick{1, 1};
             // The tap clamps section 12 to 2, then looks for row 1 among C's rows. It is not
             // there, so the cursor falls back to 0 and the int row keeps its 5.
             EXPECT_TRUE(is_empty(menu_pointer_select(&m, &pick)));
             EXPECT_EQ(m.current_section, 2) << "the row's section clamped";
             EXPECT_EQ(m.cursor, 0) << "the row is not among section 2's";
             EXPECT_EQ(m.items[1].value, 5);
         }},
        {"option_count -3",
         [](MenuModel& m) {
             m = entered(m, 1, 0);
             m.items[2].option_count = -3;
         },
         [](const MenuModel& model) {
             // A negative count behaves like a choice without options: there is nothing to step to
             // and value stays as it is.
             expect_inert(model, {MenuNav::Left, MenuNav::Right, MenuNav::Activate});
         }},
        {"option_count INT_MAX near the top",
         [](MenuModel& m) {
             m = entered(m, 1, 0);
             m.items[2].option_count = INT_MAX;
             // Valid options run from 0 to INT_MAX - 1, so this is the last one. Adding the count
             // to it before taking a remainder would overflow a 32-bit int.
             m.items[2].value = INT_MAX - 1;
         },
         [](const MenuModel& model) {
             MenuModel m = model;
             EXPECT_EQ(menu_navigate(&m, MenuNav::Left).changed, 2);
             EXPECT_EQ(m.items[2].value, INT_MAX - 2);
             m.items[2].value = INT_MAX - 1;
             menu_navigate(&m, MenuNav::Right);
             EXPECT_EQ(m.items[2].value, 0);
             // INT_MIN is -1 times INT_MAX with -1 left over, and wrapping that -1 gives INT_MAX -
             // 1. One step left from there is INT_MAX - 2.
             m.items[2].value = INT_MIN;
             menu_navigate(&m, MenuNav::Left);
             EXPECT_EQ(m.items[2].value, INT_MAX - 2) << "INT_MIN counts as INT_MAX - 1";
         }},
        {"int step 1e30 at INT_MAX",
         [](MenuModel& m) {
             m = entered(m, 0, 1);
             // The replacement row has section 0 by default, which is A, so it needs no section of
             // its own here.
             m.items[1] = int_row(-3e9f, 3e9f, 1e30f, INT_MAX);
         },
         [](const MenuModel& model) {
             MenuModel m = model;
             EXPECT_EQ(menu_navigate(&m, MenuNav::Right).changed, -1);
             EXPECT_EQ(m.items[1].value, INT_MAX);
             // The step of 1e30 is limited to INT_MAX, so one step down from INT_MAX lands exactly
             // on 0. The bounds of 3e9 either way are likewise held to the int range.
             EXPECT_EQ(menu_navigate(&m, MenuNav::Left).changed, 1);
             EXPECT_EQ(m.items[1].value, 0);
             m.items[1].value = INT_MIN;
             EXPECT_EQ(menu_navigate(&m, MenuNav::Left).changed, -1);
             EXPECT_EQ(m.items[1].value, INT_MIN);
         }},
        {"int NaN step and bounds read 1, 0 and 0",
         [](MenuModel& m) {
             m = entered(m, 0, 1);
             m.items[1] = int_row(kNaN, kNaN, kNaN, 5);
         },
         [](const MenuModel& model) {
             MenuModel m = model;
             // With a step of 1 and both bounds 0, 5 steps to 6 and is limited to 0, which counts
             // as a change.
             EXPECT_EQ(menu_navigate(&m, MenuNav::Right).changed, 1);
             EXPECT_EQ(m.items[1].value, 0);
         }},
        {"float NaN value lands on a bound",
         [](MenuModel& m) {
             m = entered(m, 2, 0);
             m.items[4].fvalue = kNaN;
         },
         [](const MenuModel& model) {
             MenuModel m = model;
             // NaN plus a step is still NaN, so it is the limiting that brings the value back into
             // 0..1, here to the minimum.
             EXPECT_EQ(menu_navigate(&m, MenuNav::Right).changed, 4);
             EXPECT_EQ(m.items[4].fvalue, 0.0f);
         }},
        {"float NaN bounds and step",
         [](MenuModel& m) {
             m = entered(m, 2, 0);
             m.items[4] = float_row(kNaN, kNaN, kNaN, 0.5f);
             // float_row leaves the section at 0. Without this line the row would belong to A and
             // section 2 would have nothing under the cursor.
             m.items[4].section = 2;
         },
         [](const MenuModel& model) {
             MenuModel m = model;
             // NaN bounds limit nothing, so 0.5 plus the fallback step of 1.0 stays 1.5.
             EXPECT_EQ(menu_navigate(&m, MenuNav::Right).changed, 4);
             EXPECT_EQ(m.items[4].fvalue, 1.5f) << "a NaN step steps by 1.0";
         }},
        {"unknown kinds do nothing",
         [](MenuModel& m) {
             m = entered(m, 0, 0);
             m.items[0].kind = static_cast<MenuItemKind>(99);
             m.items[1].kind = static_cast<MenuItemKind>(-1);
         },
         [](const MenuModel& model) {
             // Both rows are still visible and enabled, so they can be selected; it is the kind
             // alone that makes stepping them a no-op.
             expect_inert(model, {MenuNav::Left, MenuNav::Right, MenuNav::Activate});
             MenuModel m = model;
             m.cursor = 1;
             expect_inert(m, {MenuNav::Left, MenuNav::Right, MenuNav::Activate});
         }},
        {"flags other than 1 count as set",
         [](MenuModel& m) {
             m = entered(m, 0, 0);
             m.open = 7;
             m.in_section = 2;
             m.items[0].visible = 0x80;
             m.items[0].enabled = 3;
         },
         [](const MenuModel& model) {
             MenuModel m = model;
             // changed carries a row index, so 0 means that row 0 was toggled; -1 would mean no
             // change.
             EXPECT_EQ(menu_navigate(&m, MenuNav::Activate).changed, 0);
             EXPECT_EQ(menu_close(&m).closed, 1);
         }},
    };
    return table;
}

TEST(MenuCorrupt, EachCaseGivesItsDocumentedAnswer) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        MenuModel m = base();
        c.corrupt(m);
        c.check(m);
    }
}

TEST(MenuCorrupt, EveryOperationStaysInsideTheRecord) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        MenuModel m = base();
        c.corrupt(m);
        sweep(m);
        // Navigation returns early on a closed menu, so the record is swept as corrupted, then
        // forced open, then forced inside a section, to reach the code behind each state. sweep
        // takes it as const, so the passes do not affect one another.
        m.open = 1;
        sweep(m);
        m.in_section = 1;
        sweep(m);
    }
}

} // namespace
} // namespace halvane::test
