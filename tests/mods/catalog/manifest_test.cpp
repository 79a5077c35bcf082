// Package manifests: line rules, value forms, sections and validation, each
// case a small file read back through read_mod_manifest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest_cases.hpp"
#include "mods/catalog/toml_values.hpp"

namespace {

using namespace halvane;
using halvane::test::kManifestTarget;
// Five lines of package keys, then a target and a feature: 13 lines.
const std::string kBase = "format_version = 1\n"
                          "id = \"zeth.widescreen\"\n"
                          "version = \"1.0\"\n"
                          "name = \"Wide\"\n"
                          "resolver = \"declarative\"\n"
                          "\n" +
                          kManifestTarget +
                          "\n"
                          "[[feature]]\n"
                          "id = \"wide\"\n"
                          "name = \"Wide view\"\n";
// The text ends inside the feature section, so a bare key appended to kBase sets a field of the
// "wide" feature.
constexpr int kBaseLines = 13;

// The n-th line after kBase.
std::string on_line(int n) {
    // Counts from 1, so on_line(4) gives "17". It holds only while kBase keeps its line count; a
    // case that edits kBase itself names its line directly.
    return std::to_string(kBaseLines + n);
}

std::string replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Six lines without size and extensions, which each case supplies. When both are added in that
// order, size is on_line(7) and extensions on_line(8).
const std::string kAsset = "[[asset]]\n"
                           "feature = \"wide\"\n"
                           "id = \"art\"\n"
                           "name = \"Artwork\"\n"
                           "sha1 = \"89abcdef0123456789abcdef0123456789abcdef\"\n"
                           "purpose = \"backdrop\"\n";

// The default comes last, on the ninth line of the option, where default_hex expects its error.
// Both arguments are pasted in unquoted, so a case can pass text that is no integer.
std::string integer_option(const std::string& def, const std::string& step) {
    return "[[option]]\nfeature = \"wide\"\nid = \"scale\"\nlabel = \"Scale\"\n"
           "type = \"integer\"\nmin = 0\nmax = 10\nstep = " +
           step + "\ndefault = " + def + "\n";
}

class Manifest : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so the tests share no directory.
    halvane::test::TempDir dir;

    void run(const std::vector<halvane::test::ManifestCase>& cases) {
        halvane::test::expect_manifest_cases(dir, cases);
    }
};

// A byte order mark is not skipped: its three bytes join the first key, which is then unknown.
// Blank lines, comments and lines of spaces are accepted but still counted, so the bad line after
// three of them is reported as the fourth.
TEST_F(Manifest, LineRules) {
    run({
        {"base", kBase, "",
         [](const ModPackage& p) {
             EXPECT_EQ(p.format_version, 1);
             EXPECT_EQ(p.id, "zeth.widescreen");
             EXPECT_EQ(p.version, "1.0");
             ASSERT_EQ(p.targets.size(), 1u);
             EXPECT_EQ(p.targets[0].game_id, "ZETH");
             ASSERT_EQ(p.features.size(), 1u);
             EXPECT_EQ(p.features[0].name, "Wide view");
             // kBase sets no group, so this is the default.
             EXPECT_EQ(p.features[0].group, "General");
             // Reading a manifest leaves the directory empty, even though the text came from a
             // file.
             EXPECT_TRUE(p.directory.empty());
         }},
        {"bom", "\xEF\xBB\xBF" + kBase,
         "invalid or unsupported manifest field '???format_version' on line 1"},
        {"crlf_all",
         [] {
             std::string t;
             // Each newline becomes a CR and LF pair while other characters are copied. The checks
             // below then show that no CR is left at the end of a value.
             for (char ch : kBase + "description = \"d\"\n")
                 t += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return t;
         }(),
         "",
         [](const ModPackage& p) {
             EXPECT_EQ(p.name, "Wide");
             EXPECT_EQ(p.features[0].description, "d");
         }},
        {"hash_in_quotes", kBase + "description = \"A # B\" # the rest goes\n", "",
         [](const ModPackage& p) { EXPECT_EQ(p.features[0].description, "A # B"); }},
        {"escaped_quotes", kBase + "description = \"say \\\"hi # there\\\"\\t\\\\\"\n", "",
         [](const ModPackage& p) {
             // The escapes are decoded, and the '#' stays because an escaped quote does not end
             // the string.
             EXPECT_EQ(p.features[0].description, "say \"hi # there\"\t\\");
         }},
        {"bad_escape", kBase + "description = \"a\\x\"\n",
         "invalid or unsupported manifest field 'description' on line " + on_line(1)},
        {"later_key_wins", kBase + "name = \"Second\"\n", "",
         [](const ModPackage& p) { EXPECT_EQ(p.features[0].name, "Second"); }},
        {"lines_counted", kBase + "\n# only a comment\n   \nnot a key line\n",
         "invalid manifest line " + on_line(4)},
        {"single_bracket_is_key_line", kBase + "[feature]\n",
         "invalid manifest line " + on_line(1)},
        {"key_case", kBase + "Name = \"x\"\n",
         "invalid or unsupported manifest field 'Name' on line " + on_line(1)},
    });
}

// A wrong value is refused at its key and reported with the line. A missing key or a bad target
// shows up only when a whole section or the whole package is checked, so those messages carry no
// line. The missing format_version leaves an empty line behind, which keeps the other lines in
// place.
TEST_F(Manifest, PackageKeys) {
    run({
        {"format_version_2", replace(kBase, "format_version = 1", "format_version = 2"),
         "invalid or unsupported manifest field 'format_version' on line 1"},
        {"format_version_missing", replace(kBase, "format_version = 1\n", "\n"),
         "manifest is missing required package fields"},
        {"resolver_bare", replace(kBase, "\"declarative\"", "declarative"),
         "invalid or unsupported manifest field 'resolver' on line 5"},
        {"resolver_other", replace(kBase, "\"declarative\"", "\"scripted\""),
         "invalid or unsupported manifest field 'resolver' on line 5"},
        {"save_compatibility", replace(kBase, "\n\n", "\nsave_compatibility = \"none\"\n"), ""},
        {"save_compatibility_bare", replace(kBase, "\n\n", "\nsave_compatibility = none\n"),
         "invalid or unsupported manifest field 'save_compatibility' on line 6"},
        {"no_way_back_to_package", kBase + "author = \"me\"\n",
         "invalid or unsupported manifest field 'author' on line " + on_line(1)},
        {"no_target", replace(kBase, kManifestTarget, ""),
         "manifest is missing required package fields"},
        {"bad_target", replace(kBase, "abcdef01234567\"", "ABCDEF01234567\""),
         "manifest has an invalid target"},
        {"unknown_section", kBase + "[[bogus]]\n", "unsupported manifest section [[bogus]]"},
        {"empty_section", kBase + "[[ ]]\n", "unsupported manifest section [[]]"},
        {"duplicate_feature", kBase + "[[feature]]\nid = \"wide\"\nname = \"Again\"\n",
         "manifest has an invalid or duplicate feature"},
    });
}

TEST_F(Manifest, Plugins) {
    // The feature must already be declared when the plugin names it: the same text placed before
    // [[feature]] is refused, although the feature follows.
    const std::string plugin = "[[plugin]]\nfeature = \"wide\"\nid = \"zeth.widescreen\"\n";
    run({
        {"after_feature", kBase + plugin + plugin + "[[plugin]]\n", "",
         [](const ModPackage& p) {
             // Repeated ids are kept, in order, and the empty [[plugin]] at the end adds nothing.
             EXPECT_EQ(p.features[0].plugins,
                       (std::vector<std::string>{"zeth.widescreen", "zeth.widescreen"}));
         }},
        {"before_feature", replace(kBase, "[[feature]]\n", plugin + "[[feature]]\n"),
         "plugin has an invalid feature or id"},
        {"empty_section_ignored", kBase + "[[plugin]]\n\n[[plugin]]\n", "",
         [](const ModPackage& p) { EXPECT_TRUE(p.features[0].plugins.empty()); }},
        {"invalid_id", kBase + "[[plugin]]\nfeature = \"wide\"\nid = \"Zeth\"\n",
         "plugin has an invalid feature or id"},
        {"unknown_key", kBase + "[[plugin]]\nname = \"x\"\n",
         "invalid or unsupported manifest field 'name' on line " + on_line(2)},
    });
}

TEST_F(Manifest, Options) {
    // The default names a choice that this text does not declare, so each case adds its own
    // choices. With none added, the default is unknown.
    const std::string choice_head = "[[option]]\nfeature = \"wide\"\nid = \"mode\"\n"
                                    "label = \"Mode\"\ntype = \"choice\"\ndefault = \"a\"\n";
    // With min 0 and step 5, a default of 5 fits, 4 falls between steps and -5 lies below min. A
    // step of 0 is refused too. An option id has to be unique only within its feature, so "scale"
    // may appear under both "wide" and "tall". One choice without a label spoils the option, even
    // beside a valid one.
    run({
        {"integer_valid", kBase + integer_option("5", "5"), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.options.size(), 1u);
             EXPECT_EQ(p.options[0].type, ModOptionType::kInteger);
             // The default is kept as text whatever the type. Integers are written back in plain
             // form, so 005 is stored as "5".
             EXPECT_EQ(p.options[0].default_value, "5");
             EXPECT_EQ(p.options[0].max, 10);
         }},
        {"integer_off_step", kBase + integer_option("4", "5"),
         "Scale is outside its allowed range"},
        {"integer_step_0", kBase + integer_option("5", "0"), "Scale is outside its allowed range"},
        {"integer_below_min", kBase + integer_option("-5", "5"),
         "Scale is outside its allowed range"},
        {"integer_leading_zeros", kBase + integer_option("005", "5"), "",
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "5"); }},
        {"default_007", kBase + integer_option("007", "1"), "",
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "7"); }},
        {"default_hex", kBase + integer_option("0x5", "1"),
         "invalid or unsupported manifest field 'default' on line " + on_line(9)},
        {"boolean_default", kBase + "[[option]]\nfeature = \"wide\"\nid = \"b\"\nlabel = \"B\"\n",
         "",
         [](const ModPackage& p) {
             // An option that gives neither a type nor a default is a boolean that starts as
             // false.
             EXPECT_EQ(p.options[0].type, ModOptionType::kBoolean);
             EXPECT_EQ(p.options[0].default_value, "false");
         }},
        {"boolean_quoted_yes",
         kBase + "[[option]]\nfeature = \"wide\"\nid = \"b\"\nlabel = \"B\"\ndefault = \"yes\"\n",
         "B must be true or false"},
        {"unknown_type", kBase + "[[option]]\ntype = \"float\"\n",
         "invalid or unsupported manifest field 'type' on line " + on_line(2)},
        {"choice_valid", kBase + choice_head + "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n",
         "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.options[0].choices.size(), 1u);
             EXPECT_EQ(p.options[0].choices[0].label, "A");
         }},
        {"choice_unlabelled",
         kBase + choice_head + "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n" +
             "[[option.choice]]\nvalue = \"b\"\n",
         "choice option has no valid choices"},
        {"choice_none", kBase + choice_head, "Mode has an unknown choice"},
        {"choice_first", kBase + "[[option.choice]]\n", "option.choice appears before option"},
        {"same_id_one_feature", kBase + integer_option("5", "5") + integer_option("5", "5"),
         "manifest has an invalid option"},
        {"same_id_two_features",
         kBase + "[[feature]]\nid = \"tall\"\nname = \"Tall\"\n" + integer_option("5", "5") +
             replace(integer_option("5", "5"), "\"wide\"", "\"tall\""),
         ""},
        {"unknown_feature", kBase + replace(integer_option("5", "5"), "\"wide\"", "\"nope\""),
         "manifest has an invalid option"},
    });
}

TEST_F(Manifest, Assets) {
    // The list is pasted in as raw text, so a case can write broken lists as well as valid ones.
    const auto ext = [](const std::string& list) { return "extensions = " + list + "\n"; };
    // Lists that cannot be split into quoted pieces fail at their line, while pieces that read
    // well but break a rule fail later without one. So "a,b" in quotes is a single piece, refused
    // only as an extension, whereas a gap between two commas fails at once. A size of 0 fails at
    // its line, and a missing size fails with the asset.
    run({
        {"valid_trailing_comma", kBase + kAsset + "size = 12\n" + ext("[ \"png\", \"BMP\", ]"), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.assets.size(), 1u);
             EXPECT_EQ(p.assets[0].size, 12);
             // One trailing comma is allowed, and the case of the letters is kept.
             EXPECT_EQ(p.assets[0].extensions, (std::vector<std::string>{"png", "BMP"}));
         }},
        {"comma_in_quotes", kBase + kAsset + "size = 1\n" + ext("[\"a,b\"]"),
         "manifest has an invalid or duplicate required asset"},
        {"empty_list", kBase + kAsset + "size = 1\n" + ext("[ ]"),
         "manifest has an invalid or duplicate required asset"},
        {"empty_piece", kBase + kAsset + "size = 1\n" + ext("[\"png\", , \"bmp\"]"),
         "invalid or unsupported manifest field 'extensions' on line " + on_line(8)},
        {"bare_piece", kBase + kAsset + "size = 1\n" + ext("[png]"),
         "invalid or unsupported manifest field 'extensions' on line " + on_line(8)},
        {"17_bytes", kBase + kAsset + "size = 1\n" + ext("[\"" + std::string(17, 'x') + "\"]"),
         "manifest has an invalid or duplicate required asset"},
        {"16_bytes", kBase + kAsset + "size = 1\n" + ext("[\"" + std::string(16, 'x') + "\"]"), ""},
        {"dotted", kBase + kAsset + "size = 1\n" + ext("[\"p.ng\"]"),
         "manifest has an invalid or duplicate required asset"},
        {"size_0", kBase + kAsset + "size = 0\n" + ext("[\"png\"]"),
         "invalid or unsupported manifest field 'size' on line " + on_line(7)},
        {"size_missing", kBase + kAsset + ext("[\"png\"]"),
         "manifest has an invalid or duplicate required asset"},
        {"duplicate",
         kBase + kAsset + "size = 1\n" + ext("[\"png\"]") + kAsset + "size = 1\n" +
             ext("[\"png\"]"),
         "manifest has an invalid or duplicate required asset"},
    });
}

TEST_F(Manifest, MissingFile) {
    ModPackage pkg;
    std::string error;
    // The parent directory does not exist, so opening fails and the message ends in the path as
    // given.
    const std::string path = dir.file("absent/manifest.toml");
    EXPECT_FALSE(read_mod_manifest(path, pkg, &error));
    EXPECT_EQ(error, "cannot open manifest: " + path);
    // Also shows that the error pointer may be null when the read fails.
    EXPECT_FALSE(read_mod_manifest(dir.path(), pkg, nullptr)) << "a directory is no manifest";
}

TEST(TomlValues, Scalars) {
    // Spaces around the number are accepted, but none inside it or after the sign. Both int64
    // limits are read exactly, and one above the largest is refused instead of wrapping.
    const struct {
        const char* text;
        bool ok;
        std::int64_t want;
    } ints[] = {
        {"0", true, 0},
        {" -12 ", true, -12},
        {"+7", true, 7},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"1_000", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
        {"- 1", false, 0},
        {"12 3", false, 0},
    };
    for (const auto& c : ints) {
        // A value that no row expects, so the check below can tell that a failed parse wrote
        // nothing.
        std::int64_t v = 99;
        EXPECT_EQ(toml_parse_int(c.text, v), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v, c.ok ? c.want : 99) << "'" << c.text << "'";
    }
    std::int64_t v = 0;
    // The length is given because a plain literal would end at the NUL, and the literal is split
    // because \02 would be read as one octal escape.
    EXPECT_FALSE(toml_parse_int(std::string_view("1\0"
                                                 "2",
                                                 3),
                                v))
        << "an inner NUL";

    bool b = false;
    EXPECT_TRUE(toml_parse_bool(" true ", b) && b);
    // Only lower-case words count. b is still true from the line before, which the next check
    // relies on.
    EXPECT_FALSE(toml_parse_bool("True", b));
    EXPECT_TRUE(b) << "untouched on failure";

    std::string s = "kept";
    EXPECT_FALSE(toml_parse_string("\"unterminated", s));
    EXPECT_EQ(s, "kept");
    // The backslash escapes the last quote, so the string has no closing one.
    EXPECT_FALSE(toml_parse_string("\"ends in \\\"", s)) << "backslash before the closing quote";
    EXPECT_TRUE(toml_parse_string("\"a\"b\"", s));
    EXPECT_EQ(s, "a\"b") << "an inner quote is an ordinary byte";
    // The escaped quote does not close the string, so the first '#' is part of the value and only
    // the second starts a comment. The space before the comment stays.
    EXPECT_EQ(toml_strip_comment("x = \"a\\\"#b\" # c"), "x = \"a\\\"#b\" ");
    // An unclosed string runs to the end of the line, so its '#' is not cut off.
    EXPECT_EQ(toml_strip_comment("x = \"open # still"), "x = \"open # still");
    EXPECT_EQ(toml_strip_comment("x = a\\\"#b"), "x = a\\\"#b")
        << "outside a string a backslash is ordinary: the quote opens one";
}

} // namespace
