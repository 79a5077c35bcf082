/*
 * Checks how the touch values are read from a file and written back to it. Reading is lenient:
 * names match in any case, numbers are clamped to 0..1, and later lines win. Writing is stricter
 * about which section it owns: it drops each one headed exactly [Touch] and appends a single new
 * one at the end. The tests pin down how the two fit together, since the appended section has to
 * win over older ones that were kept.
 */
#include "host/ini/touch_ini.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ini_test_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

TEST(TouchIni, ReadsClampedValuesLaterWinning) {
    // An empty optional means the file gave no usable value, which is different from a stored zero
    // or false.
    struct Case {
        const char* name;
        const char* text;
        std::optional<bool> pad;
        std::optional<float> x;
        std::optional<float> y;
    };
    // Clamping follows the number parsing: 1e999 overflows to infinity and ends as 1, and the
    // hexadecimal 0x1p-2 is 0.25. Text without a leading number reads as 0, so "left" gives a
    // present 0 and not an absent value. For the pad, any non-zero integer is true.
    const Case cases[] = {
        {"plain values", "[Touch]\npad_visible = 1\ntoggle_x = 0.5\ntoggle_y = 0.75\n", true, 0.5f,
         0.75f},
        {"keys in any case, header in any case", "[touch]\nPAD_VISIBLE=0\nToggle_X=0.125\n", false,
         0.125f, std::nullopt},
        {"clamped to 0..1", "[Touch]\ntoggle_x = 1.5\ntoggle_y = -3\n", std::nullopt, 1.0f, 0.0f},
        {"NaN is ignored, infinity clamped", "[Touch]\ntoggle_x = nan\ntoggle_y = -inf\n",
         std::nullopt, std::nullopt, 0.0f},
        {"out of range clamped", "[Touch]\ntoggle_x = 1e999\ntoggle_y = 0x1p-2\n", std::nullopt,
         1.0f, 0.25f},
        {"leading numbers only, as the C functions read them",
         "[Touch]\npad_visible = 2 please\ntoggle_x = +0.25cm\ntoggle_y = left\n", true, 0.25f,
         0.0f},
        {"pad_visible zero in any spelling", "[Touch]\npad_visible = -0\n", false, std::nullopt,
         std::nullopt},
        {"later sections win", "[Touch]\npad_visible=0\ntoggle_x=0.1\n[touch]\npad_visible=1\n",
         true, 0.1f, std::nullopt},
        {"other sections are not read", "[Menu]\ntoggle_x = 0.5\n", std::nullopt, std::nullopt,
         std::nullopt},
    };
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    for (const Case& c : cases) {
        test::write_text(path, c.text);
        // A fresh record for each case, since a key missing from the file leaves its field as it
        // was.
        TouchIniValues v;
        read_touch_ini(path, "Touch", v);
        EXPECT_EQ(v.pad_visible, c.pad) << c.name;
        EXPECT_EQ(v.toggle_x, c.x) << c.name;
        EXPECT_EQ(v.toggle_y, c.y) << c.name;
    }
}

TEST(TouchIni, LowerCaseHeaderIsKeptAndANewSectionAppended) {
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    test::write_text(path, "[touch]\npad_visible = 0\n");
    TouchIniValues shown;
    shown.pad_visible = true;
    ASSERT_TRUE(save_touch_ini(dir.path(), shown));
    // The writer does not treat the lower-case header as its own, but the reader does. That works
    // only because the new section comes later: 0 is read first, then 1 replaces it.
    EXPECT_EQ(test::read_text(path), "[touch]\npad_visible = 0\n\n[Touch]\npad_visible = 1\n");

    TouchIniValues back;
    read_touch_ini(path, "Touch", back);
    EXPECT_EQ(back.pad_visible, true);
}

TEST(TouchIni, EveryTouchSectionIsReplaced) {
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    // Blanks before the header and a comment after it still make it a [Touch] section, while
    // [TouchPad] is a different name and keeps its keys.
    test::write_text(path, "  [Touch] # old\r\n"
                           "toggle_x = 0.1\r\n"
                           "\r\n"
                           "[Menu]\r\n"
                           "scale = 2\r\n"
                           "\r\n"
                           "[Touch]\n"
                           "pad_visible = 1\n"
                           "[TouchPad]\n"
                           "size = 3\n");
    ASSERT_TRUE(save_touch_ini(dir.path(), TouchIniValues{}));
    const std::string once = test::read_text(path);
    // With no value set, the writer still leaves a bare header. Both old sections are gone, and so
    // are their keys.
    EXPECT_EQ(once, "[Menu]\nscale = 2\n\n[TouchPad]\nsize = 3\n\n[Touch]\n");
    ASSERT_TRUE(save_touch_ini(dir.path(), TouchIniValues{}));
    EXPECT_EQ(test::read_text(path), once);

    test::TempDir empty;
    TouchIniValues toggle;
    toggle.toggle_x = 1.0f;
    toggle.toggle_y = 0.0f;
    ASSERT_TRUE(save_touch_ini(empty.path(), toggle));
    // In a new file the section starts at the first byte, with no blank line before it. A value of
    // zero is written, because it is present.
    EXPECT_EQ(test::read_text(empty.file("config.ini")), "[Touch]\ntoggle_x = 1\ntoggle_y = 0\n");
}

} // namespace
} // namespace halvane
