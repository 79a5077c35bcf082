// Numbers read with a point while the process runs under a comma locale.
// Runs as its own process with LC_NUMERIC set (see json.cmake).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "remote/json_reader.hpp"

namespace {

TEST(JsonLocale, PointNumbersUnderACommaLocale) {
    const char* name = std::getenv("LC_NUMERIC");
    if (!name || !*name)
        GTEST_SKIP() << "runs in the process that sets LC_NUMERIC to a comma locale";
    if (!std::setlocale(LC_NUMERIC, ""))
        GTEST_SKIP() << "locale " << name
                     << " is not installed (tools/install-deps.sh generates it)";
    if (std::string(std::localeconv()->decimal_point) != ",")
        GTEST_SKIP() << "locale " << name << " does not use a decimal comma";
    // The process's own conversion now stops at the point.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);

    halvane::JsonValue v;
    std::string error;
    ASSERT_TRUE(halvane::parse_json_request(R"({"x":1.5,"y":[-2.25e1,0.5],"i":"12"})", v, error))
        << error;
    EXPECT_EQ(halvane::json_member_number(v, "x"), 1.5);
    EXPECT_EQ(v.members["y"].items.at(0).number, -22.5);
    EXPECT_EQ(v.members["y"].items.at(1).number, 0.5);
    EXPECT_EQ(halvane::json_member_int(v, "i", 0), 12);

    halvane::JsonParser p{"1,5"};
    ASSERT_TRUE(halvane::parse_json_value(p, v, 0));
    EXPECT_EQ(v.number, 1.0);
    EXPECT_EQ(p.pos, 1u);
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
