// Manifests built to hurt the reader: too large, too many entries, integer
// extremes, terminal control bytes and versions that name other directories.
#include <gtest/gtest.h>

#include <string>

#include "manifest_cases.hpp"

namespace {

using namespace halvane;

// The version key is left out because with_version() adds it, and a manifest is not accepted
// without one.
const std::string kHead = "format_version = 1\n"
                          "id = \"p\"\n"
                          "name = \"P\"\n";
// Three lines of kHead, one version line and three lines of target. The expected line numbers
// below are all counted from this, so it has to change together with those texts.
constexpr int kBaseLines = 7; // with_version()

// The value is pasted in as raw TOML, quotes included, so a case can pass escapes or a NUL byte.
std::string with_version(const std::string& version_value) {
    return kHead + "version = " + version_value + "\n" + halvane::test::kManifestTarget;
}

// The ids f0, f1 and so on are distinct, so a large count meets the entry limit and not the
// duplicate check.
std::string features(int count) {
    std::string t;
    for (int i = 0; i < count; ++i)
        t += "[[feature]]\nid = \"f" + std::to_string(i) + "\"\nname = \"F\"\n";
    return t;
}

// A valid manifest of exactly `size` bytes: a comment line pads it.
std::string padded(std::size_t size) {
    std::string t = with_version("\"1\"") + features(1) + "#";
    // The final newline accounts for the 1 subtracted. The size must be larger than the text built
    // so far, as the subtraction is unsigned.
    t += std::string(size - t.size() - 1, 'x') + "\n";
    return t;
}

// The default stands on the sixth line of the option, which the int64_above_max case counts on.
// The label "N" opens the range message.
std::string integer_option(const char* def, const char* min, const char* max, const char* step) {
    return features(1) + "[[option]]\nfeature = \"f0\"\nid = \"n\"\nlabel = \"N\"\n" +
           "type = \"integer\"\ndefault = " + def + "\nmin = " + min + "\nmax = " + max +
           "\nstep = " + step + "\n";
}

TEST(ManifestHostile, Table) {
    const std::string base = with_version("\"1\"");
    // Line of the n-th feature header after `base` (3 lines per feature).
    const auto feature_line = [](int n) { return std::to_string(kBaseLines + 3 * (n - 1) + 1); };
    const std::string plugins_1025 = [&] {
        std::string t = base + features(1);
        for (int i = 0; i < 1025; ++i)
            t += "[[plugin]]\nfeature = \"f0\"\nid = \"x\"\n";
        return t;
    }();
    const std::string choices_1025 = [&] {
        std::string t = base + features(1) +
                        "[[option]]\nfeature = \"f0\"\nid = \"c\"\nlabel = \"C\"\n"
                        "type = \"choice\"\ndefault = \"v\"\n";
        for (int i = 0; i < 1025; ++i)
            t += "[[option.choice]]\nvalue = \"v\"\nlabel = \"V\"\n";
        return t;
    }();
    const std::string plugins_lines = std::to_string(kBaseLines + 3 + 3 * 1025);
    const std::string choices_line = std::to_string(kBaseLines + 3 + 6 + 3 * 1024 + 1);

    // Steps count from min, and the distance can exceed int64. From -1 to the largest value it is
    // 2^63, which 2 divides but 3 does not. From the smallest to the largest it is 2^64 - 1, which
    // leaves 1 after two steps of 2^63 - 1. Among the versions, "." and ".." are refused as whole
    // names, while dots inside "1..2" are fine. The NUL version passes its length, 4, because a
    // plain literal would end at the NUL.
    const std::vector<halvane::test::ManifestCase> cases = {
        {"exactly_1_mib", padded(kMaxManifestBytes), ""},
        {"1_mib_and_1", padded(kMaxManifestBytes + 1), "manifest is too large: @"},
        {"1024_features", base + features(1024), ""},
        {"1025_features", base + features(1025),
         "too many manifest entries on line " + feature_line(1025)},
        {"1025_plugins_of_one_feature", plugins_1025,
         "too many manifest entries on line " + plugins_lines},
        {"1025_choices_of_one_option", choices_1025,
         "too many manifest entries on line " + choices_line},
        {"int64_max_step_2",
         base + integer_option("9223372036854775807", "-1", "9223372036854775807", "2"), ""},
        {"int64_max_step_3",
         base + integer_option("9223372036854775807", "-1", "9223372036854775807", "3"),
         "N is outside its allowed range"},
        {"int64_min_to_max",
         base + integer_option("9223372036854775807", "-9223372036854775808", "9223372036854775807",
                               "9223372036854775807"),
         "N is outside its allowed range"},
        {"int64_above_max", base + integer_option("9223372036854775808", "0", "1", "1"),
         "invalid or unsupported manifest field 'default' on line " +
             std::to_string(kBaseLines + 3 + 6)},
        {"esc_in_key", base + features(1) + "\x1b[2J\x1b]0;owned\x07 = 1\n",
         "invalid or unsupported manifest field '?[2J?]0;owned?' on line " +
             std::to_string(kBaseLines + 3 + 1)},
        {"esc_in_section", base + "[[\x1b[31m\x9b]]\n", "unsupported manifest section [[?[31m?]]"},
        {"version_dotdot", with_version("\"..\"") + features(1),
         "manifest is missing required package fields"},
        {"version_dot", with_version("\".\"") + features(1),
         "manifest is missing required package fields"},
        {"version_slash", with_version("\"1/../../x\"") + features(1),
         "manifest is missing required package fields"},
        {"version_backslash", with_version("\"1\\\\2\"") + features(1),
         "manifest is missing required package fields"},
        {"version_nul", with_version(std::string("\"1\0\"", 4)) + features(1),
         "manifest is missing required package fields"},
        {"version_dots_inside", with_version("\"1..2\"") + features(1), ""},
    };
    halvane::test::TempDir dir;
    // Each case name also becomes a file name in this directory, hence the underscores.
    halvane::test::expect_manifest_cases(dir, cases);
}

} // namespace
