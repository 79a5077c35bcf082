/*
 * Writes small configuration files into a temporary directory, reads them through
 * locate_game_config and compares the resulting record and message with the expected ones. The
 * GameConfig tests run twice, once for each line ending, and reach the reader through load, which
 * stores the text as game.toml and points config_path at it. Region overlays have to be written
 * before load, because they are read during that same call.
 */
#include "runtime/config/game_config.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "launch_config_diff.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

namespace fs = std::filesystem;

// Case files are written at run time, once with LF and once with CRLF endings.
class GameConfig : public testing::TestWithParam<const char*> {
protected:
    // Replaces each newline with the line ending under test, creates the directories that a name
    // such as config/eu.toml needs, and returns the full path.
    std::string write(const std::string& name, const std::string& text) const {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += GetParam();
            else
                out += c;
        }
        const std::string path = dir_.file(name);
        fs::create_directories(fs::path(path).parent_path());
        test::write_file(path, std::vector<std::uint8_t>(out.begin(), out.end()));
        return path;
    }

    // Loads `text` as dir/game.toml into a default record.
    bool load(const std::string& text, LaunchConfig& config, std::string* error = nullptr) {
        config.config_path = write("game.toml", text);
        return locate_game_config(config, error);
    }

    // Gives the form in which the reader stores paths. The dots are resolved by text alone, so the
    // file need not exist.
    std::string in_dir(const std::string& rel) const {
        return fs::path(dir_.path() + "/" + rel).lexically_normal().string();
    }

    test::TempDir dir_;
};

// A raw line break cannot appear in a test name, so a readable suffix is chosen from the first
// character.
INSTANTIATE_TEST_SUITE_P(LineEndings, GameConfig, testing::Values("\n", "\r\n"),
                         [](const auto& info) { return info.param[0] == '\r' ? "crlf" : "lf"; });

TEST_P(GameConfig, EveryKeyReachesItsField) {
    LaunchConfig got;
    ASSERT_TRUE(load(R"([game]
short_name = "Zeth"
[bios]
path = bios/gba.bin
sha1 = ABCDEF
crc32 = 0x81977335
hle = true
hle_keep_intro = 1
skip_intro = true
[rom]
path = "rom.gba"
sha1 = "0123ABCD"
crc32 = DEADBEEF
[save]
path = saves/zeth.sav
type = eeprom
size = 512
[video]
screen = 1
view_width = 300
resize_view = true
sharp_filter = 1
affine_filter = true
[touch]
pad_scale = 1.25
[audio]
shadow = true
)",
                     got));
    LaunchConfig want;
    // The path depends on the temporary directory, so it is copied from the result instead of
    // being checked.
    want.config_path = got.config_path;
    want.title = "Zeth";
    want.bios_path = in_dir("bios/gba.bin");
    want.bios_sha1 = "abcdef";
    want.bios_crc32 = 0x81977335;
    want.bios_hle = 1;
    want.bios_hle_keep_intro = 1;
    want.bios_skip_intro = 1;
    want.rom_path = in_dir("rom.gba");
    want.rom_sha1 = "0123abcd";
    want.rom_crc32 = 0xDEADBEEF;
    want.save_path = in_dir("saves/zeth.sav");
    want.save_type = gba::kSaveEeprom;
    want.save_type_set = 1;
    want.save_size = 512;
    want.screen = "1";
    want.view_width = 300;
    want.resize_view = 1;
    want.sharp_filter = 1;
    want.affine_filter = 1;
    want.touch_pad_scale = 1.25f;
    want.audio_shadow = 1;
    EXPECT_EQ(test::launch_config_diff(want, got), "");
}

// Unlike the command line, the file may hold a view_width of 200 or a negative widescreen: the
// value is ignored and the read succeeds. Section names are case-sensitive but may have blanks
// inside the brackets, and a key before the first header has no effect. A # starts a comment
// except inside closed quotes; without the closing quote the whole text is kept, # included.
TEST_P(GameConfig, ValueForms) {
    struct Row {
        const char* text;
        void (*expect)(LaunchConfig&);
    };
    const Row rows[] = {
        // "TBD" empties the digest the game's run options gave.
        {"[rom]\nsha1 = \"TBD\"\n", [](LaunchConfig& c) { c.rom_sha1 = ""; }},
        {"[rom]\nsha1 = TBD\n", [](LaunchConfig& c) { c.rom_sha1 = ""; }},
        {"[game]\nshort_name = \"A # B\" # the name\n", [](LaunchConfig& c) { c.title = "A # B"; }},
        {"[game]\nshort_name = Zeth # the name\n", [](LaunchConfig& c) { c.title = "Zeth"; }},
        {"[game]\nshort_name = \"Zeth # open\n",
         [](LaunchConfig& c) { c.title = "\"Zeth # open"; }},
        {"[video]\nscreen = a=b\n", [](LaunchConfig& c) { c.screen = "a=b"; }},
        {"[video]\nscreen = [1, 2]\n", [](LaunchConfig& c) { c.screen = "[1, 2]"; }},
        {"[Video]\nview_width = 300\n", [](LaunchConfig&) {}},
        {"view_width = 300\n[video]\n", [](LaunchConfig&) {}},
        {"[ video ]\nview_width = 300\n", [](LaunchConfig& c) { c.view_width = 300; }},
        {"[video]\nview_width = 200\n", [](LaunchConfig&) {}},
        {"[video]\nwidescreen = 8\n", [](LaunchConfig& c) { c.view_width = 256; }},
        {"[video]\nwidescreen = -1\n", [](LaunchConfig&) {}},
        {"[video]\nsharp_filter = True\nresize_view = yes\n", [](LaunchConfig&) {}},
        {"[touch]\npad_scale = 2\n", [](LaunchConfig&) {}},
        {"[touch]\npad_scale = 0.75mm\n", [](LaunchConfig& c) { c.touch_pad_scale = 0.75f; }},
        {"[save]\ntype = FLASH1M\n",
         [](LaunchConfig& c) {
             c.save_type = gba::kSaveFlash128;
             c.save_type_set = 1;
         }},
        {"[save]\nsize = 0x8000\n", [](LaunchConfig& c) { c.save_size = 32768; }},
        {"[save]\nsize = 0100\ntype =\n", [](LaunchConfig& c) { c.save_size = 64; }},
        {"[bios]\nsha1 =\ncrc32 = zz\npath =\n",
         [](LaunchConfig& c) {
             // An empty sha1 clears the digest and an unreadable crc32 replaces the 7 with 0,
             // while an empty path changes nothing.
             c.bios_sha1 = "";
             c.bios_crc32 = 0;
         }},
        // A byte-order mark hides the first header.
        {"\xEF\xBB\xBF[rom]\nsha1 = abc\n", [](LaunchConfig&) {}},
    };
    for (const Row& row : rows) {
        LaunchConfig got;
        // These starting values are not empty or zero, so the rows can tell a cleared field from
        // an untouched one.
        got.rom_sha1 = "from-run-options";
        got.bios_sha1 = "built-in";
        got.bios_crc32 = 7;
        std::string error;
        EXPECT_TRUE(load(row.text, got, &error)) << "file:\n" << row.text << "error: " << error;
        LaunchConfig want;
        want.config_path = got.config_path;
        want.rom_sha1 = "from-run-options";
        want.bios_sha1 = "built-in";
        want.bios_crc32 = 7;
        row.expect(want);
        EXPECT_EQ(test::launch_config_diff(want, got), "") << "file:\n" << row.text;
    }
}

TEST_P(GameConfig, PathsAreTakenAgainstTheFileDirectory) {
    LaunchConfig got;
    ASSERT_TRUE(
        load("[rom]\npath = ../roms/./a/../zeth.gba\n[save]\npath = /var/x/../zeth.sav\n", got));
    // In ../roms/./a/../zeth.gba the ./ and a/../ cancel out, and the first .. climbs out of the
    // test directory. An absolute path is tidied but not joined to anything.
    EXPECT_EQ(got.rom_path, fs::path(dir_.path()).parent_path().string() + "/roms/zeth.gba");
    EXPECT_EQ(got.save_path, "/var/zeth.sav");
}

TEST_P(GameConfig, RefusedSaveValuesEndTheRead) {
    struct Row {
        const char* text;
        const char* message; // followed by the file path and the tail
        const char* tail;
    };
    const Row rows[] = {
        {"[game]\nshort_name = Zeth\n[save]\ntype = flash\nsize = 512\n",
         "invalid [save].type value \"flash\" in ", " (expected sram|eeprom|flash512|flash1m)"},
        {"[game]\nshort_name = Zeth\n[save]\nsize = 32k\ntype = sram\n",
         "invalid [save].size value in ", ""},
        {"[game]\nshort_name = Zeth\n[save]\nsize = -1\n", "invalid [save].size value in ", ""},
        {"[game]\nshort_name = Zeth\n[save]\nsize = 0x10000000000000000\n",
         "invalid [save].size value in ", ""},
    };
    for (const Row& row : rows) {
        LaunchConfig got;
        std::string error;
        EXPECT_FALSE(load(row.text, got, &error)) << "file:\n" << row.text;
        EXPECT_EQ(error, row.message + got.config_path + row.tail) << "file:\n" << row.text;
        // What came before the refused line stays; what follows is not read.
        EXPECT_EQ(got.title, "Zeth");
        // In the second row 32k is refused before the valid type line is reached, so the mark is
        // still 0.
        EXPECT_EQ(got.save_type_set, 0);
        EXPECT_EQ(got.save_size, 0u);
    }
}

// For region eu and title Zeth_Port the order is eu.toml, Zeth_Port_eu.toml, then
// ZethPort_eu.toml, whose name drops the underscore. So screen goes from main to eu, title and
// finally joined, while pad_scale stays 0.5 because the last file does not set it.
TEST_P(GameConfig, RegionOverlaysAreReadInOrderLaterWinning) {
    write("config/eu.toml", "[game]\ndefault_region = us\n[video]\nscreen = eu\n"
                            "[bios]\nsha1 = from-eu\n[rom]\npath = zeth_eu.gba\n");
    write("config/Zeth_Port_eu.toml", "[video]\nscreen = title\n[touch]\npad_scale = 0.5\n");
    write("config/ZethPort_eu.toml", "[video]\nscreen = joined\nview_width = 320\n");
    write("config/Zeth_Port_us.toml", "[video]\nview_width = 400\n");
    LaunchConfig got;
    std::string error;
    ASSERT_TRUE(
        load("[game]\nshort_name = Zeth_Port\ndefault_region = eu\n[video]\nscreen = main\n", got,
             &error))
        << error;
    EXPECT_EQ(got.screen, "joined");
    EXPECT_EQ(got.bios_sha1, "from-eu");
    EXPECT_EQ(got.touch_pad_scale, 0.5f);
    EXPECT_EQ(got.view_width, 320) << "an overlay's default_region must not chain";
    // The path is taken against config/, where the overlay lies, not against the directory of
    // game.toml.
    EXPECT_EQ(got.rom_path, in_dir("config/zeth_eu.gba"));
}

// There is no config/eu.toml, which is fine. Zeth_eu.toml exists but has a bad type, so the whole
// load fails, and the message names the overlay instead of game.toml.
TEST_P(GameConfig, MissingOverlaysAreSkippedAndAFailingOneStops) {
    write("config/Zeth_eu.toml", "[save]\ntype = tape\n");
    LaunchConfig got;
    std::string error;
    EXPECT_FALSE(load("[game]\nshort_name = Zeth\ndefault_region = eu\n", got, &error));
    EXPECT_EQ(error, "invalid [save].type value \"tape\" in " + in_dir("config/Zeth_eu.toml") +
                         " (expected sram|eeprom|flash512|flash1m)");
}

// The default name is looked for in the working directory.
class WorkingDir {
public:
    explicit WorkingDir(const std::string& dir) : old_(fs::current_path()) {
        fs::current_path(dir);
    }
    // The working directory belongs to the whole process, so it is put back even when a test
    // returns early. As a local object this ends before the fixture and its TempDir are destroyed.
    ~WorkingDir() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST_P(GameConfig, MissingFilesAndDirectories) {
    WorkingDir cwd(dir_.path());
    LaunchConfig got;
    std::string error;
    // The default name may be absent without an error, whereas other.toml, set by hand below, is
    // refused when it does not exist.
    EXPECT_TRUE(locate_game_config(got, &error)) << "missing game.toml must be fine: " << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(test::launch_config_diff(LaunchConfig{}, got), "");

    got.config_path = "other.toml";
    EXPECT_FALSE(locate_game_config(got, &error));
    EXPECT_EQ(error, "config file does not exist: other.toml");

    fs::create_directories(dir_.file("cfgdir"));
    // A directory passes the existence check but cannot be read as a file, so it gets the other
    // message, which shows the full path and not the name as given.
    got.config_path = "cfgdir";
    EXPECT_FALSE(locate_game_config(got, &error));
    EXPECT_EQ(error, "could not open config " + in_dir("cfgdir"));

    got.config_path = "";
    EXPECT_TRUE(locate_game_config(got, &error));

    write("sub/rel.toml", "[rom]\npath = r.gba\n");
    // This path is relative to the working directory and contains .., yet r.gba is stored under
    // the full, tidied directory of the file.
    got.config_path = "sub/../sub/rel.toml";
    EXPECT_TRUE(locate_game_config(got, &error)) << error;
    EXPECT_EQ(got.rom_path, in_dir("sub/r.gba"));
}

TEST(GameConfigFile, LoadReportsAFileItCannotOpen) {
    LaunchConfig got;
    std::string error;
    // The null argument is the region output, which a caller may do without.
    EXPECT_FALSE(load_game_config("/nonexistent/game.toml", got, nullptr, &error));
    EXPECT_EQ(error, "could not open config /nonexistent/game.toml");
}

} // namespace
} // namespace halvane
