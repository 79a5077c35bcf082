// The "Cheats" section on a menu model as the pause menu builds it.
#include <gtest/gtest.h>

#include <cstring>

#include "game/cheats_menu.hpp"
#include "game/game_frame.hpp"
#include "host/menu/menu_model.hpp"

namespace zeth::test {
namespace {

using halvane::MenuItem;
using halvane::MenuModel;

// The flag under test sits in the global g_game_layer, so the layer is reset both before and after
// each test to keep a set flag from reaching the next one.
class CheatsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        game_layer_reset_for_tests();
        model = MenuModel{};
    }
    void TearDown() override { game_layer_reset_for_tests(); }

    // Writes straight into the array with no bounds check, so the caller must keep the total
    // within what the model holds.
    void add_sections(int n) {
        for (int i = 0; i < n; ++i)
            model.sections[model.section_count++] = "Other";
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which then goes on with
    // fewer rows.
    void add_rows(int n, const char* label = "Row", std::int32_t value = 0) {
        for (int i = 0; i < n; ++i) {
            MenuItem item{};
            item.kind = halvane::MenuItemKind::Toggle;
            item.label = label;
            item.value = value;
            ASSERT_GE(halvane::menu_add_item(&model, &item), 0);
        }
    }

    MenuModel model{};
};

TEST_F(CheatsMenu, ExtendAddsTheSectionWithTheToggle) {
    // Both flag values are tried because the new row must start out showing the current one. With
    // 3 sections and 2 rows already there, the section lands at index 3 and the row at index 2.
    for (bool flag : {false, true}) {
        model = MenuModel{};
        add_sections(3);
        add_rows(2);
        g_game_layer.no_laws = flag;
        cheats_menu_extend(nullptr, &model);
        ASSERT_EQ(model.section_count, 4);
        EXPECT_STREQ(model.sections[3], "Cheats");
        ASSERT_EQ(model.item_count, 3);
        const MenuItem& item = model.items[2];
        EXPECT_EQ(item.kind, halvane::MenuItemKind::Toggle);
        EXPECT_STREQ(item.label, "No Laws");
        EXPECT_EQ(item.visible, 1);
        EXPECT_EQ(item.enabled, 1);
        EXPECT_EQ(item.min, 0.0f);
        EXPECT_EQ(item.max, 0.0f);
        EXPECT_EQ(item.step, 1.0f);
        EXPECT_EQ(item.options, nullptr);
        EXPECT_EQ(item.option_count, 0);
        EXPECT_EQ(item.value, flag ? 1 : 0);
        EXPECT_EQ(item.fvalue, 0.0f);
        EXPECT_EQ(item.section, 3);
    }
}

// The two limits act differently. Without room for a section nothing is added at all; without room
// for a row the section is still added, but stays empty.
TEST_F(CheatsMenu, ExtendOnAFullModel) {
    add_sections(8);
    add_rows(1);
    // A copy of the whole model lets the comparison catch a change in any member, not just in the
    // counts.
    const MenuModel before = model;
    cheats_menu_extend(nullptr, &model);
    EXPECT_EQ(std::memcmp(&before, &model, sizeof model), 0) << "eight sections: unchanged";

    model = MenuModel{};
    add_sections(2);
    add_rows(halvane::kMenuMaxItems);
    cheats_menu_extend(nullptr, &model);
    EXPECT_EQ(model.section_count, 3) << "the section stays";
    EXPECT_STREQ(model.sections[2], "Cheats");
    EXPECT_EQ(model.item_count, halvane::kMenuMaxItems);
}

TEST_F(CheatsMenu, ApplyReadsTheFirstToggleBack) {
    cheats_menu_extend(nullptr, &model);
    // The toggle is the row added last, so its index is one below the count.
    const std::int32_t row = model.item_count - 1;
    halvane::menu_set_item_value(&model, row, 1);
    EXPECT_EQ(cheats_menu_apply(nullptr, &model, nullptr), 0);
    EXPECT_TRUE(g_game_layer.no_laws);
    halvane::menu_set_item_value(&model, row, 0);
    cheats_menu_apply(nullptr, &model, nullptr);
    EXPECT_FALSE(g_game_layer.no_laws);

    // A null label has to be passed over, and "No Laws!" must not match although it begins with
    // the right text. Of the two exact rows the first holds 0 and the second 1, so a search that
    // ran on to the last match would leave the flag on.
    model = MenuModel{};
    add_rows(1, nullptr, 1);
    add_rows(1, "No Laws!", 1);
    add_rows(1, "No Laws", 0);
    add_rows(1, "No Laws", 1);
    // Starts on, so that only the row holding 0 can explain the flag being off afterwards.
    g_game_layer.no_laws = true;
    cheats_menu_apply(nullptr, &model, nullptr);
    EXPECT_FALSE(g_game_layer.no_laws) << "the first exact match decides";
}

TEST_F(CheatsMenu, ApplyWithoutTheToggleKeepsTheFlag) {
    // The rows hold 1: a flag that starts off would show a value taken from the wrong row, and one
    // that starts on would show a missing toggle being read as off.
    add_rows(3, "Other", 1);
    for (bool flag : {false, true}) {
        g_game_layer.no_laws = flag;
        cheats_menu_apply(nullptr, &model, nullptr);
        EXPECT_EQ(g_game_layer.no_laws, flag);
    }
}

} // namespace
} // namespace zeth::test
