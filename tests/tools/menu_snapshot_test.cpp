// The sample menu drawn by the real window library in a virtual X server: the
// panel, the backdrop and the selection accent land where the layout puts them.
#include "host/overlay/menu_engines.hpp"
#include "menu_snapshot/menu_snapshot.hpp"

#include <gtest/gtest.h>

#include <array>

namespace halvane {
namespace {

std::array<int, 3> pixel(const MenuSnapshot& s, int x, int y) {
    const std::uint8_t* p = &s.rgb[(std::size_t(y) * s.width + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST(MenuSnapshot, PanelBackdropAndAccent) {
    const MenuModel model = sample_menu();
    MenuSnapshot shot;
    ASSERT_TRUE(draw_menu_snapshot(model, 640, 480, &shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const MenuLayout l = menu_layout(640, 480, model);
    // Inside the panel below its last row.
    EXPECT_EQ(pixel(shot, l.x + 3, l.y + l.ph - 4), (std::array<int, 3>{18, 20, 30}));
    // The backdrop: the background at 0.6 dim (153 of 255 black over it).
    const std::array<int, 3> dimmed = pixel(shot, 5, 470);
    EXPECT_NEAR(dimmed[0], 90 * 102 / 255, 2);
    EXPECT_NEAR(dimmed[1], 140 * 102 / 255, 2);
    // The accent beside the second visible row (the cursor is on it).
    const int accent_top = l.y + l.p + 24 + l.r;
    EXPECT_EQ(pixel(shot, l.x + l.p / 4 + 1, accent_top + l.r / 2),
              (std::array<int, 3>{60, 90, 160}));
}

} // namespace
} // namespace halvane
