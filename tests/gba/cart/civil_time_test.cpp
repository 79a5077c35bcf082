// Seconds and civil dates, both ways.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "gba/cart/civil_time.hpp"

namespace gba::test {
namespace {

// The test's own leap rule, kept apart from the code under test: 2000 is a leap year through the
// 400 rule, 2100 is not because 100 divides it and 400 does not.
bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m has to be 1 to 12, because it indexes the table as m - 1 with no check.
std::uint32_t days_in_month(std::int64_t y, std::uint32_t m) {
    static const std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

TEST(CivilTime, EveryDayFrom1970To2099RoundTrips) {
    std::int64_t expected_days = 0;
    for (std::int64_t y = 1970; y <= 2099; ++y)
        for (std::uint32_t m = 1; m <= 12; ++m)
            for (std::uint32_t d = 1; d <= days_in_month(y, m); ++d, ++expected_days) {
                // Three different, non-zero clock fields make a swapped or dropped one show up:
                // 13:14:15 is 46800 + 840 + 15 = 47655 seconds into the day.
                const std::int64_t s = days_from_civil_seconds(y, m, d, 13, 14, 15);
                ASSERT_EQ(s, expected_days * 86400 + 13 * 3600 + 14 * 60 + 15)
                    << y << "-" << m << "-" << d;
                const CivilTime t = civil_from_seconds(s);
                ASSERT_TRUE(t.year == y && t.month == m && t.day == d && t.hour == 13 &&
                            t.minute == 14 && t.second == 15)
                    << "expected " << y << "-" << m << "-" << d << " 13:14:15, got " << t.year
                    << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
                    << t.second;
                // Weekdays count from Sunday as 0 and day 0 is a 4, hence the + 4. 1970-01-04 has
                // expected_days 3, and (3 + 4) % 7 = 0, a Sunday.
                ASSERT_EQ(t.weekday, static_cast<std::uint32_t>((expected_days + 4) % 7))
                    << y << "-" << m << "-" << d;
            }
}

TEST(CivilTime, LeapDaysAndCarries) {
    const CivilTime leap = civil_from_seconds(days_from_civil_seconds(2000, 2, 29, 0, 0, 0));
    EXPECT_TRUE(leap.month == 2 && leap.day == 29) << leap.month << "-" << leap.day;
    const CivilTime next =
        civil_from_seconds(days_from_civil_seconds(2100, 2, 28, 0, 0, 0) + 86400);
    EXPECT_TRUE(next.month == 3 && next.day == 1)
        << "2100 is no leap year: " << next.month << "-" << next.day;
    // Day 31 is not limited to the month's length. February 2023 has 28 days, so the 3 left over
    // land on March 3.
    const CivilTime carried = civil_from_seconds(days_from_civil_seconds(2023, 2, 31, 0, 0, 0));
    EXPECT_TRUE(carried.month == 3 && carried.day == 3) << carried.month << "-" << carried.day;
    EXPECT_EQ(days_from_civil_seconds(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(civil_from_seconds(0).weekday, 4u) << "1970-01-01 was a Thursday";
}

TEST(CivilTime, BeforeTheEpoch) {
    // Needs division that rounds down: second -1 belongs to day -1 at 86399 seconds, where
    // truncation would give day 0 and a negative time.
    const CivilTime t = civil_from_seconds(-1);
    EXPECT_TRUE(t.year == 1969 && t.month == 12 && t.day == 31 && t.hour == 23 && t.minute == 59 &&
                t.second == 59)
        << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
    EXPECT_EQ(t.weekday, 3u);
    EXPECT_EQ(days_from_civil_seconds(1969, 12, 31, 23, 59, 59), -1);
}

TEST(CivilTime, ExtremesStayInRange) {
    // The year is left unchecked, as only the bounded fields have a known range at these limits.
    // Converting back just has to return.
    for (std::int64_t s :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        const CivilTime t = civil_from_seconds(s);
        EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour < 24 &&
                    t.minute < 60 && t.second < 60 && t.weekday < 7)
            << "seconds " << s;
        (void)days_from_civil_seconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
    }
    for (std::int64_t y :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        (void)days_from_civil_seconds(y, 2, 31, 23, 59, 59); // wraps, never traps
}

} // namespace
} // namespace gba::test
