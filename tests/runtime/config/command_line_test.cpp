/*
 * Feeds tables of arguments and texts to the command-line parser, the configuration path scan and
 * the number parsers, and checks result, message and record. For parser rows both sides start from
 * a default LaunchConfig: the parser fills one, the row's function edits the other, and
 * launch_config_diff names the fields that differ. One test ties the option list to
 * kCliValueFlags, since an option that takes its value from the next argument must have a row
 * there before cli_option_value will read it.
 */
#include "runtime/config/command_line.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch_config_diff.hpp"
#include "runtime/config/value_parse.hpp"

namespace halvane {
namespace {

using Expect = void (*)(LaunchConfig&);

// Expect is a plain function pointer, so a row's lambda must capture nothing. The strings are
// literals, which stay alive as long as the static table that points at them.
struct CliCase {
    std::vector<const char*> args; // without the program name
    bool ok;
    const char* message; // "" when accepted
    Expect expect;       // turns the defaults into the expected record
};

// Quotes each argument and joins them with spaces, so --rom and --bios print as '--rom' '--bios'
// and an empty argument still shows as ''.
std::string show_args(const std::vector<const char*>& args) {
    std::string out;
    for (const char* a : args) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back('\'');
        out.append(a);
        out.push_back('\'');
    }
    return out.empty() ? "(none)" : out;
}

void nothing(LaunchConfig&) {}

// Absent values are answered in different ways: --rom reports a missing value, --lcd-boost gives
// its range message, and --touch-pad-scale accepts the absence and keeps its default.
const CliCase kCliCases[] = {
    {{}, true, "", nothing},
    {{""}, false, "unknown argument ", nothing},
    {{"-x"}, false, "unknown argument -x", nothing},
    {{"--Quiet"}, false, "unknown argument --Quiet", nothing},
    {{"--rom"}, false, "missing value for --rom", nothing},
    {{"--bios", "b.bin", "--scale", "4", "--rom"},
     false,
     "missing value for --rom",
     [](LaunchConfig& c) {
         // The row ends in an error, yet --bios and --scale were stored before --rom ran out of
         // arguments. The parser does not roll the record back.
         c.bios_path = "b.bin";
         c.scale = 4;
         c.scale_set = 1;
     }},
    {{"--rom", "--bios"}, true, "", [](LaunchConfig& c) { c.rom_path = "--bios"; }},
    {{"--lcd-boost"}, false, "invalid --lcd-boost value (expected 1.0..3.0)", nothing},
    {{"--lcd-dither"}, false, "invalid --lcd-dither value (expected 0.0..2.0)", nothing},
    {{"--gyro-sensitivity"},
     false,
     "invalid --gyro-sensitivity value (expected 0.25..4.00)",
     nothing},
    {{"--fullscreen=7"},
     true,
     "",
     [](LaunchConfig& c) {
         // A number outside 0..2 after the equals sign is clamped, not refused: 7 becomes 2 and -3
         // becomes 0. An empty value is still an error.
         c.fullscreen = 2;
         c.fullscreen_set = 1;
     }},
    {{"--fullscreen", "--fullscreen=-3"},
     true,
     "",
     [](LaunchConfig& c) {
         c.fullscreen = 0;
         c.fullscreen_set = 1;
     }},
    {{"--fullscreen="}, false, "invalid --fullscreen value (expected 0..2)", nothing},
    {{"--fullscreen"},
     true,
     "",
     [](LaunchConfig& c) {
         c.fullscreen = 1;
         c.fullscreen_set = 1;
     }},
    {{"--volume", "-1"}, false, "invalid --volume value (expected 0..100)", nothing},
    {{"--volume", "101"}, false, "invalid --volume value (expected 0..100)", nothing},
    {{"--volume", "0x64"},
     true,
     "",
     [](LaunchConfig& c) {
         c.volume = 100;
         c.volume_set = 1;
     }},
    {{"--linear-filter", "5"},
     true,
     "",
     [](LaunchConfig& c) {
         c.linear_filter = 1;
         c.linear_filter_set = 1;
     }},
    {{"--frame-blend", "0"}, true, "", [](LaunchConfig& c) { c.frame_blend_set = 1; }},
    {{"--lcd-shader", "on"}, false, "invalid --lcd-shader value (expected 0 or 1)", nothing},
    {{"--sharp-filter", "5"}, false, "invalid --sharp-filter value (expected 0 or 1)", nothing},
    {{"--sharp-filter", "1", "--affine-filter", "1"},
     true,
     "",
     [](LaunchConfig& c) {
         c.sharp_filter = 1;
         c.sharp_filter_set = 1;
         c.affine_filter = 1;
     }},
    {{"--widescreen", "8"}, true, "", [](LaunchConfig& c) { c.view_width = 256; }},
    {{"--widescreen", "1073741703"}, true, "", [](LaunchConfig& c) { c.view_width = 2147483646; }},
    {{"--widescreen", "1073741704"}, false, "invalid --widescreen value (expected >= 0)", nothing},
    {{"--widescreen", "-1"}, false, "invalid --widescreen value (expected >= 0)", nothing},
    {{"--view-width", "239"}, false, "invalid --view-width value (expected >= 240)", nothing},
    {{"--view-width", "240"},
     true,
     "",
     [](LaunchConfig& c) {
         // 240 is the smallest width taken. --widescreen adds its number to both sides of 240 and
         // leaves view_width_set alone: 8 gives 240 + 2 * 8 = 256. The largest accepted is
         // 1073741703, giving 2147483646; one more would give 2147483648, past the signed 32-bit
         // maximum.
         c.view_width = 240;
         c.view_width_set = 1;
     }},
    {{"--tcp", "0"}, true, "", [](LaunchConfig& c) { c.quiet = 1; }},
    {{"--tcp", "65535"},
     true,
     "",
     [](LaunchConfig& c) {
         // An accepted --tcp port also turns quiet on, even port 0, which leaves tcp_port at its
         // default. --tcp-observe refuses 0 and does not touch quiet.
         c.tcp_port = 65535;
         c.quiet = 1;
     }},
    {{"--tcp", "70000"}, false, "invalid --tcp value", nothing},
    {{"--tcp", "-1"}, false, "invalid --tcp value", nothing},
    {{"--tcp-observe", "0"}, false, "invalid --tcp-observe port", nothing},
    {{"--tcp-observe", "8123"}, true, "", [](LaunchConfig& c) { c.observe_port = 8123; }},
    {{"--scale", "0"}, false, "invalid --scale value", nothing},
    {{"--scale", "9"}, false, "invalid --scale value", nothing},
    {{"--frames", "-2"}, false, "invalid --frames value", nothing},
    {{"--frames", "-1"}, true, "", [](LaunchConfig& c) { c.frames_set = 1; }},
    {{"--touch-pad-scale", "1.2abc"}, true, "", [](LaunchConfig& c) { c.touch_pad_scale = 1.2f; }},
    {{"--touch-pad-scale", "abc"}, true, "", nothing},
    {{"--touch-pad-scale", "2"}, true, "", nothing},
    {{"--touch-pad-scale"}, true, "", nothing},
    {{"--lcd-boost", "nan"}, false, "invalid --lcd-boost value (expected 1.0..3.0)", nothing},
    {{"--lcd-boost", "1e40"}, false, "invalid --lcd-boost value (expected 1.0..3.0)", nothing},
    {{"--lcd-boost", "3"},
     true,
     "",
     [](LaunchConfig& c) {
         c.lcd_boost = 3.0f;
         c.lcd_boost_set = 1;
     }},
    {{"--lcd-deband", "16.5"}, false, "invalid --lcd-deband value (expected 0.0..16.0)", nothing},
    {{"--gyro-sensitivity", "4.00"}, true, "", [](LaunchConfig& c) { c.gyro_sensitivity = 4.0f; }},
    {{"--steps", "010"},
     true,
     "",
     [](LaunchConfig& c) {
         // A leading zero selects octal, so 010 is 8, not 10. Trailing letters spoil the whole
         // value here, while --touch-pad-scale reads 1.2 from 1.2abc.
         c.steps = 8;
         c.steps_set = 1;
     }},
    {{"--steps", "8x"}, false, "invalid --steps value", nothing},
    {{"--rom-crc32", "zz"}, true, "", nothing},
    {{"--rom-crc32", "0xDEADBEEF"}, true, "", [](LaunchConfig& c) { c.rom_crc32 = 0xDEADBEEF; }},
    {{"--rom-sha1", "ABCdef", "--bios-sha1", "F00"},
     true,
     "",
     [](LaunchConfig& c) {
         c.rom_sha1 = "abcdef";
         c.bios_sha1 = "f00";
     }},
    {{"game.toml", "other-word"}, true, "", nothing},
    {{"--config", "x.toml"}, true, "", nothing},
    {{"--help", "-h", "--launcher", "--no-launcher"}, true, "", nothing},
    {{"--window"},
     true,
     "",
     [](LaunchConfig& c) {
         c.window = 1;
         c.window_explicit = 1;
         c.quiet = 1;
     }},
    {{"--window", "--no-window"},
     true,
     "",
     [](LaunchConfig& c) {
         // window is back at 0 after --no-window, so it needs no line here, but the explicit mark
         // and quiet are still set.
         c.window_explicit = 1;
         c.quiet = 1;
     }},
    {{"--bios-hle", "--bios-skip-intro", "--bios-hle-keep-intro"},
     true,
     "",
     [](LaunchConfig& c) {
         c.bios_hle = 1;
         c.bios_skip_intro = 1;
         c.bios_hle_keep_intro = 1;
     }},
    {{"--save", "a.sav", "--save-path", "b.sav", "--state-dir", "st", "--screen", "hdmi"},
     true,
     "",
     [](LaunchConfig& c) {
         c.save_path = "b.sav";
         c.state_dir = "st";
         c.screen = "hdmi";
     }},
};

TEST(CommandLine, CasesGiveTheirMessageAndFields) {
    for (const CliCase& row : kCliCases) {
        std::vector<const char*> argv{"zethport"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        LaunchConfig got;
        std::string error;
        bool ok = parse_command_line(static_cast<int>(argv.size()), argv.data(), got, &error);
        LaunchConfig want;
        row.expect(want);
        EXPECT_EQ(ok, row.ok) << "args " << show_args(row.args) << ", message " << error;
        // An accepted row expects an empty message, so this also checks that success writes no
        // error text.
        EXPECT_EQ(error, row.message) << "args " << show_args(row.args);
        EXPECT_EQ(test::launch_config_diff(want, got), "") << "args " << show_args(row.args);
    }
}

// A count of 0 with a null vector is accepted, and the error pointer may be left out or null even
// when an argument is refused.
TEST(CommandLine, NoArgumentVectorAndNoErrorText) {
    LaunchConfig got;
    EXPECT_TRUE(parse_command_line(0, nullptr, got));
    const char* argv[] = {"zethport", "--bogus"};
    EXPECT_FALSE(parse_command_line(2, argv, got, nullptr));
    EXPECT_EQ(test::launch_config_diff(LaunchConfig{}, got), "");
}

TEST(CommandLine, ValueOptionsAreTheValueFlagTable) {
    const std::vector<std::string> expected_order{"--frame-blend",
                                                  "--frame-interp",
                                                  "--lcd-shader",
                                                  "--lcd-boost",
                                                  "--lcd-dither",
                                                  "--lcd-deband",
                                                  "--config",
                                                  "--bios",
                                                  "--rom",
                                                  "--bios-sha1",
                                                  "--rom-sha1",
                                                  "--rom-crc32",
                                                  "--steps",
                                                  "--frames",
                                                  "--scale",
                                                  "--tcp",
                                                  "--tcp-observe",
                                                  "--dump-bmp",
                                                  "--dump-png",
                                                  "--load-state",
                                                  "--view-width",
                                                  "--widescreen",
                                                  "--save",
                                                  "--save-path",
                                                  "--state-dir",
                                                  "--gyro-sensitivity",
                                                  "--touch-pad-scale",
                                                  "--sharp-filter",
                                                  "--linear-filter",
                                                  "--affine-filter",
                                                  "--screen",
                                                  "--volume"};
    std::vector<std::string> table;
    for (const CliValueFlag& flag : kCliValueFlags) {
        EXPECT_EQ(flag.length, std::strlen(flag.name)) << "length of " << flag.name;
        table.emplace_back(flag.name);
    }
    EXPECT_EQ(table, expected_order);

    // Sets drop the order, so cli_options() may list its options differently from the table. They
    // also iterate in sorted order, which std::set_difference requires of both inputs.
    std::set<std::string> value_options;
    for (const CliOption& option : cli_options()) {
        if (option.arity == CliArity::kValue)
            value_options.emplace(option.name);
    }
    std::set<std::string> flags(table.begin(), table.end());
    std::vector<std::string> only_options, only_flags;
    std::set_difference(value_options.begin(), value_options.end(), flags.begin(), flags.end(),
                        std::back_inserter(only_options));
    std::set_difference(flags.begin(), flags.end(), value_options.begin(), value_options.end(),
                        std::back_inserter(only_flags));
    EXPECT_TRUE(only_options.empty())
        << "value options missing from kCliValueFlags: " << testing::PrintToString(only_options);
    EXPECT_TRUE(only_flags.empty())
        << "kCliValueFlags rows that take no value: " << testing::PrintToString(only_flags);
}

// --fullscreen takes its value after an equals sign and has no row in the table. Asking for the
// next argument as its value must return null and leave the cursor in place, although a next
// argument exists.
TEST(CommandLine, ValueOfAnOptionOutsideTheTableIsAnInternalError) {
    const char* argv[] = {"zethport", "--fullscreen", "x"};
    std::string message;
    CliCursor cursor{3, argv, 1, message};
    EXPECT_EQ(cli_option_value(cursor, "--fullscreen"), nullptr);
    EXPECT_EQ(message, "internal: value flag --fullscreen is missing from kCliValueFlags");
    EXPECT_EQ(cursor.index, 1);
}

// The scan must step over option values, or r.gba after --rom would be taken as the path. The last
// path wins, whether it follows --config or stands alone, and a trailing --config without a value
// keeps the path found so far.
TEST(CommandLine, PreScanPicksTheConfigurationPath) {
    struct Row {
        std::vector<const char*> args;
        const char* path;
    };
    // A word that begins with a dash is passed over, as -z is, unless it follows --config: the
    // last row takes --rom as the path.
    const Row rows[] = {
        {{}, "game.toml"},
        {{"--config", "a.toml"}, "a.toml"},
        {{"x.toml", "--config", "y.toml"}, "y.toml"},
        {{"--config", "y.toml", "x.ini"}, "x.ini"},
        {{"--rom", "r.gba", "--scale", "2"}, "game.toml"},
        {{"w.toml", "--config"}, "w.toml"},
        {{"--fullscreen=1", "--quiet", "", "-z", "w"}, "w"},
        {{"--config", "--rom"}, "--rom"},
    };
    for (const Row& row : rows) {
        std::vector<const char*> argv{"zethport"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        LaunchConfig config;
        scan_config_path(static_cast<int>(argv.size()), argv.data(), config);
        EXPECT_EQ(config.config_path, row.path) << "args " << show_args(row.args);
    }
}

// Leading blanks and a sign are allowed, trailing text is not. The prefix picks the base: 0x1F is
// 31, 010 is 8, and 08 fails because 8 is not an octal digit. Numbers out of range stop at the
// limit instead of failing, so 2147483648 becomes 2147483647.
TEST(ValueParse, Integers) {
    struct Row {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Row rows[] = {
        {"42", true, 42},
        {"  -17", true, -17},
        {"+7", true, 7},
        {"0x1F", true, 31},
        {"-0x10", true, -16},
        {"010", true, 8},
        {"2147483648", true, 2147483647},
        {"-99999999999", true, -2147483647 - 1},
        {"0x7FFFFFFFFFFFFFFFFF", true, 2147483647},
        {"", false, 0},
        {" ", false, 0},
        {"12 ", false, 0},
        {"08", false, 0},
        {"0x", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
    };
    for (const Row& row : rows) {
        // No row expects 12345, so it reveals whether a failed parse wrote to out.
        std::int32_t out = 12345;
        EXPECT_EQ(parse_int_value(row.text, out), row.ok) << "text '" << row.text << "'";
        EXPECT_EQ(out, row.ok ? row.value : 12345) << "text '" << row.text << "'";
    }
    std::int32_t out = 0;
    // The literal is split so that \0 and 3 stay separate characters; joined, \03 would be one
    // octal escape. The explicit length of 4 keeps the text after the NUL in the view.
    EXPECT_FALSE(parse_int_value(std::string_view("12\0"
                                                  "3",
                                                  4),
                                 out))
        << "embedded NUL";
}

// The whole text must be a finite decimal number: inf, nan, hexadecimal forms and 1e40, which is
// beyond the float range, are refused.
TEST(ValueParse, Floats) {
    struct Row {
        const char* text;
        bool ok;
        float value;
    };
    const Row rows[] = {
        {"1.5", true, 1.5f}, {" 2", true, 2.0f}, {"-0.25", true, -0.25f}, {"1e2", true, 100.0f},
        {"inf", false, 0},   {"nan", false, 0},  {"1e40", false, 0},      {"0x1p1", false, 0},
        {"1.5x", false, 0},  {"", false, 0},
    };
    for (const Row& row : rows) {
        float out = -9.0f;
        EXPECT_EQ(parse_float_value(row.text, out), row.ok) << "text '" << row.text << "'";
        EXPECT_EQ(out, row.ok ? row.value : -9.0f) << "text '" << row.text << "'";
    }
    // This variant has no failure result: it reads a number from the front and gives 0 when there
    // is none. Reading 0x1p0 as hexadecimal would give 1, not 0.
    EXPECT_EQ(parse_leading_float("1.25 and more"), 1.25f);
    EXPECT_EQ(parse_leading_float("x"), 0.0f);
    EXPECT_EQ(parse_leading_float("0x1p0"), 0.0f);
}

// Bad text gives 0, the same as a real zero. The limit is on the value, not on the digit count:
// 0X00000000ff is 255, while 1ffffffff needs 33 bits and gives 0.
TEST(ValueParse, HexU32) {
    struct Row {
        const char* text;
        std::uint32_t value;
    };
    const Row rows[] = {
        {"DEADBEEF", 0xDEADBEEF},
        {"0xdeadbeef", 0xDEADBEEF},
        {"0X00000000ff", 0xFF},
        {"ffffffff", 0xFFFFFFFF},
        {"1ffffffff", 0},
        {"0x", 0},
        {"", 0},
        {"12g", 0},
        {" 12", 0},
        {"-1", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parse_hex_u32(row.text), row.value) << "text '" << row.text << "'";
}

} // namespace
} // namespace halvane
