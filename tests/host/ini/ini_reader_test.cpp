/*
 * Checks which key and value pairs the section reader hands out for given file texts, and which
 * files it passes over in silence. Each text is written to a real file, read through `read_pairs`,
 * and compared as an ordered list, so order and repeated keys count. The last test needs no files:
 * it checks boolean words and the recognition of video key lines directly on strings.
 */
#include "host/ini/ini_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "host/ini/ini_text.hpp"
#include "ini_test_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using namespace std::string_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Collects the handler's calls in order, copying both strings into the list. An unreadable file
// and a section without keys both give an empty list, so callers cannot tell them apart here.
Pairs read_pairs(const std::string& path, const char* section) {
    Pairs seen;
    read_ini_section(path, section, [&seen](const char* key, const char* value) {
        seen.emplace_back(key, value);
    });
    return seen;
}

struct ReadCase {
    const char* name;
    std::string text;
    Pairs want; // of section "Menu"
};

// The keys come back with their case kept, while section names match in any case. A line such as
// "=3" still counts and yields an empty key. The text with a NUL byte needs the `s` suffix, or the
// string would end at that byte and the case would test nothing.
std::vector<ReadCase> read_cases() {
    // A comment whose bytes from 511 on read like a key line.
    const std::string long_comment =
        "#" + std::string(510, 'x') + "scale=9#" + std::string(82, 'z');
    return {
        {"mixed-case key, blanks and a comment under a capital header",
         "[MENU]\n  Scale = 4 # c\n",
         {{"Scale", "4"}}},
        {"a semicolon inside a value stays", "[Menu]\nvolume=50;loud\n", {{"volume", "50;loud"}}},
        {"blanks inside the brackets do not match", "[ Menu ]\nscale=4\n", {}},
        {"keys before any header belong to no section",
         "scale=1\n[Menu]\nvolume=2\n",
         {{"volume", "2"}}},
        {"every occurrence of a section is read, in order",
         "[Menu]\nscale=2\n[video]\nlcd=1\n[menu]\nscale=5\n",
         {{"scale", "2"}, {"scale", "5"}}},
        {"CRLF line ends",
         "[Menu]\r\nscale = 4\r\nvolume=\t7 \r\n",
         {{"scale", "4"}, {"volume", "7"}}},
        {"comment lines and lines without an equals sign",
         "[Menu]\n; a\n# b\nscale\n=3\n",
         {{"", "3"}}},
        {"value blanks trimmed around a comment",
         "[Menu]\nkey =\t a b \t# c d\n",
         {{"key", "a b"}}},
        {"a long comment is skipped whole",
         "[Menu]\n" + long_comment + "\nvolume=7\n",
         {{"volume", "7"}}},
        {"a line over 64 KiB is skipped, the next one read",
         "[Menu]\nbig=" + std::string(100 << 10, '1') + "\nnext=1\n",
         {{"next", "1"}}},
        {"a line with a NUL byte is skipped", "[Menu]\nsca\0le=1\nvolume=3\n"s, {{"volume", "3"}}},
        {"no final line feed", "[Menu]\nscale=6", {{"scale", "6"}}},
    };
}

TEST(IniReader, SectionKeysReachTheHandler) {
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    for (const ReadCase& c : read_cases()) {
        // The same path is overwritten for each case, so nothing of an earlier text can leak into
        // the next.
        test::write_text(path, c.text);
        EXPECT_EQ(read_pairs(path, "Menu"), c.want) << c.name;
    }
}

TEST(IniReader, FilesThatCannotBeReadAreSkipped) {
    test::TempDir dir;
    EXPECT_TRUE(read_pairs(dir.file("missing.ini"), "Menu").empty());

    // The directory must really exist, otherwise this would only repeat the missing-file case.
    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0755), 0);
    EXPECT_TRUE(read_pairs(dir.file("folder.ini"), "Menu").empty());

    // Over 1 MiB: not read at all, although it starts with a good key.
    std::string big = "[Menu]\nscale=4\n";
    // Pads the text to 1048577 bytes, one over the limit. The good key at the front would show up
    // if the reader took in a part of the file.
    big.resize((std::size_t{1} << 20) + 1, '#');
    test::write_text(dir.file("big.ini"), big);
    EXPECT_TRUE(read_pairs(dir.file("big.ini"), "Menu").empty());

    // A link is followed.
    test::write_text(dir.file("real.ini"), "[Menu]\nscale=4\n");
    ASSERT_EQ(::symlink(dir.file("real.ini").c_str(), dir.file("link.ini").c_str()), 0);
    EXPECT_EQ(read_pairs(dir.file("link.ini"), "Menu"), (Pairs{{"scale", "4"}}));
}

TEST(IniText, BooleansAndVideoKeys) {
    struct BoolCase {
        const char* text;
        bool recognised;
        bool value;
    };
    const BoolCase bools[] = {
        {"YES", true, true}, {"On", true, true},   {"1", true, true},      {"true", true, true},
        {"no", true, false}, {"OFF", true, false}, {"0", true, false},     {"False", true, false},
        {"2", false, false}, {"", false, false},   {"yes ", false, false}, {"y", false, false},
    };
    for (const BoolCase& c : bools) {
        // Running each text from both starting values proves that an unrecognised one leaves `out`
        // alone. With a single start, a wrongly stored value could match by chance.
        for (bool before : {false, true}) {
            bool out = before;
            EXPECT_EQ(parse_bool_text(c.text, &out), c.recognised) << '"' << c.text << '"';
            EXPECT_EQ(out, c.recognised ? c.value : before) << '"' << c.text << '"';
        }
    }
    bool out = true;
    // A null text or a null target is reported as not recognised instead of being dereferenced.
    EXPECT_FALSE(parse_bool_text(nullptr, &out));
    EXPECT_FALSE(parse_bool_text("1", nullptr));

    struct VideoCase {
        const char* line;
        bool video;
    };
    // A line counts when the text before its equals sign, trimmed and in any case, is exactly a
    // video key. So "lcd_boost" without the sign, a longer key, a comment and a key named only in
    // the value are all refused.
    const VideoCase lines[] = {
        {" LCD_Boost =1", true},
        {"\tsharp_filter\t= 0", true},
        {"edge_smoothing=", true},
        {"lcd_boost", false},
        {"= 1", false},
        {"lcd_boosts = 1", false},
        {"# lcd_boost = 1", false},
        {"custom = lcd_boost", false},
    };
    for (const VideoCase& c : lines)
        EXPECT_EQ(is_video_ini_key(c.line), c.video) << '"' << c.line << '"';
}

} // namespace
} // namespace halvane
