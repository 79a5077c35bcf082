/*
 * Compares whole files written by the settings writer with expected text, down to blank lines and
 * section order. One test lets the settings and touch writers take turns on a single file in two
 * locales and reads the touch values back. The others check what survives of a hand-edited file,
 * that a second save changes nothing, and what happens without a file or a directory. Since texts
 * are compared exactly, a change of a default, a key or the key order must be made in the expected
 * strings too.
 */
#include "host/ini/settings_ini.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/ini/touch_ini.hpp"
#include "ini_test_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

// The [video] section as written for a default `UserSettings`. Values must follow the defaults of
// that record.
const char* const kDefaultVideo = "[video]\n"
                                  "lcd_shader = 0\n"
                                  "lcd_boost = 1\n"
                                  "lcd_dither = 1\n"
                                  "lcd_deband = 0\n"
                                  "lcd_border = 0\n"
                                  "lcd_grid_alpha = 0.4\n"
                                  "edge_smoothing = 0\n"
                                  "sharp_filter = 0\n";

// View mode 2 is the one that writes `view_width`, and a multiplier of 1 writes no fast-forward
// line, which is why `kFixedViewMenu` has none.
UserSettings fixed_view_settings() {
    UserSettings s;
    s.view_mode = 2;
    s.view_width = 300;
    s.fast_forward_multiplier = 1;
    return s;
}

const std::string kFixedViewMenu = "[Menu]\n"
                                   "fullscreen = 0\n"
                                   "scale = 3\n"
                                   "linear_filter = 0\n"
                                   "show_fps = 0\n"
                                   "view = fixed\n"
                                   "view_width = 300\n"
                                   "audio_enabled = 1\n"
                                   "volume = 100\n"
                                   "state_slot = 1\n"
                                   "frame_interp = 0\n"
                                   "frame_blend = 0\n"
                                   "\n" +
                                   std::string(kDefaultVideo);

// The writers and the [Touch] reader in the classic locale and in one that
// writes a decimal comma.
class IniWriterLocale : public testing::TestWithParam<const char*> {};

TEST_P(IniWriterLocale, TouchSectionMovesBetweenTheWriters) {
    // The locale has to be switched before the first save, so that writing and reading both happen
    // under the decimal comma.
    test::GlobalLocale locale(GetParam());
    if (!locale.installed())
        GTEST_SKIP() << GetParam() << " is not installed (tools/install-deps.sh generates it)";
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    test::write_text(path, "[Touch]\npad_visible = 1\n");

    ASSERT_TRUE(save_settings_ini(dir.path().c_str(), fixed_view_settings()));
    // The touch section was not the writer's own, so it stays in front, and the new sections
    // follow after one blank line.
    EXPECT_EQ(test::read_text(path), "[Touch]\npad_visible = 1\n\n" + kFixedViewMenu);

    TouchIniValues touch;
    touch.pad_visible = false;
    touch.toggle_x = 0.25f;
    touch.toggle_y = 0.4f;
    ASSERT_TRUE(save_touch_ini(dir.path(), touch));
    // The touch writer removes its old section and appends the new one, so [Touch] moves from the
    // top of the file to its end.
    EXPECT_EQ(test::read_text(path),
              kFixedViewMenu + "\n[Touch]\npad_visible = 0\ntoggle_x = 0.25\ntoggle_y = 0.4\n");

    TouchIniValues back;
    read_touch_ini(path, "Touch", back);
    EXPECT_EQ(back.pad_visible, false);
    // Exact comparison is right here: 0.25 has an exact binary form, and the text "0.4" reads back
    // as the nearest float, which is 0.4f.
    EXPECT_EQ(back.toggle_x, 0.25f);
    EXPECT_EQ(back.toggle_y, 0.4f);

    // Numbers are written with six significant digits and no trailing zeros: 0.123456789 becomes
    // 0.123457, 12.0 becomes 12 and 1e-7 becomes 1e-07.
    UserSettings floats;
    floats.lcd_boost = 2.5f;
    floats.lcd_dither = 1e-7f;
    floats.lcd_deband = 12.0f;
    floats.lcd_grid_alpha = 0.123456789f;
    EXPECT_NE(compose_settings_ini("", floats)
                  .find("lcd_boost = 2.5\nlcd_dither = 1e-07\nlcd_deband = 12\nlcd_border = 0\n"
                        "lcd_grid_alpha = 0.123457\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Locales, IniWriterLocale, testing::Values("", "de_DE.UTF-8"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // locale name itself cannot be used. An empty parameter starts with
                             // the terminating zero and gives "classic".
                             return std::string(*info.param ? "de_DE" : "classic");
                         });

TEST(SettingsIni, KeepsForeignLinesAndIsStable) {
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    // The [Menu] section is replaced whole, so its scale of 5 is lost to the record's 3. In
    // [video] only known keys are replaced: `LCD_Boost` goes in spite of its case, while the note
    // and `custom` stay. The blanks around the header do not hide it.
    test::write_text(path, "; top comment\r\n"
                           "[Launcher]\r\n"
                           "assist_tools = 1\r\n"
                           "\r\n"
                           "assist_fast_key = F2\r\n"
                           "[Menu]\r\n"
                           "scale = 5\r\n"
                           "\r\n"
                           " [Video] \r\n"
                           "# my note\r\n"
                           "\r\n"
                           "LCD_Boost = 2\r\n"
                           "custom = x\r\n"
                           "\r\n"
                           "[KeyMap]\r\n"
                           "Rewind = F1\r\n"
                           "  \r\n"
                           "\r\n");
    UserSettings s;
    s.fullscreen = 2;
    s.view_mode = 1;
    s.view_width = 300; // written only for the fixed view
    s.fast_forward_multiplier = 4;
    s.frame_blend = 1.0f;
    s.lcd_shader = 1;
    s.sharp_filter = 3; // any non-zero flag is on
    s.volume = 55;
    ASSERT_TRUE(save_settings_ini(dir.path().c_str(), s));
    const std::string once = test::read_text(path);
    // Line ends become plain line feeds. [KeyMap] already ends in a blank line, so no second one
    // is put before [Menu]. The foreign lines of [video] come first under a normalised header,
    // then the known keys.
    EXPECT_EQ(once, "; top comment\n"
                    "[Launcher]\n"
                    "assist_tools = 1\n"
                    "\n"
                    "assist_fast_key = F2\n"
                    "[KeyMap]\n"
                    "Rewind = F1\n"
                    "  \n"
                    "\n"
                    "[Menu]\n"
                    "fullscreen = 2\n"
                    "scale = 3\n"
                    "linear_filter = 0\n"
                    "show_fps = 0\n"
                    "view = adaptive\n"
                    "audio_enabled = 1\n"
                    "volume = 55\n"
                    "state_slot = 1\n"
                    "fast_forward_multiplier = 4\n"
                    "frame_interp = 0\n"
                    "frame_blend = 1\n"
                    "\n"
                    "[video]\n"
                    "# my note\n"
                    "\n"
                    "custom = x\n"
                    "lcd_shader = 1\n"
                    "lcd_boost = 1\n"
                    "lcd_dither = 1\n"
                    "lcd_deband = 0\n"
                    "lcd_border = 0\n"
                    "lcd_grid_alpha = 0.4\n"
                    "edge_smoothing = 0\n"
                    "sharp_filter = 1\n");
    // The second save reads the output of the first, so a separator added on every save or a
    // growing section would show here.
    ASSERT_TRUE(save_settings_ini(dir.path().c_str(), s));
    EXPECT_EQ(test::read_text(path), once);
    EXPECT_TRUE(test::temporaries_of(path).empty());
}

TEST(SettingsIni, MissingFileAndNoDirectory) {
    test::TempDir dir;
    UserSettings s;
    ASSERT_TRUE(save_settings_ini(dir.path().c_str(), s));
    const std::string text = test::read_text(dir.file("config.ini"));
    EXPECT_EQ(text.substr(0, 7), "[Menu]\n");
    // The two lines being neighbours shows that the native view writes no `view_width`.
    EXPECT_NE(text.find("view = native\naudio_enabled"), std::string::npos) << text;

    // Without a directory there is no path to write to, so both writers report failure.
    EXPECT_FALSE(save_settings_ini(nullptr, s));
    EXPECT_FALSE(save_settings_ini("", s));
    EXPECT_FALSE(save_touch_ini("", TouchIniValues{}));
}

} // namespace
} // namespace halvane
