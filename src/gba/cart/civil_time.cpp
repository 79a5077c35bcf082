// Days from civil and back over years that begin in March, so the leap day
// is the last day of its year.
#include "gba/cart/civil_time.hpp"

namespace gba {
namespace {

// A plain date such as 1970-01-01 checks the constant: it counts as year 1969 from March, so era
// 4, year 369 of the era and day 306 give 584388 + 135080 = 719468, less this is day 0.
constexpr std::int64_t kDaysTo1970 = 719468; // from 0000-03-01
constexpr std::int64_t kDaysPerEra = 146097; // 400 years

// Division truncates toward zero, so an inexact quotient of mixed signs is lowered by one: -1 over
// 86400 gives -1, which puts the second before 1970 on the previous day. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

} // namespace

std::int64_t days_from_civil_seconds(std::int64_t year, std::uint32_t month, std::uint32_t day,
                                     std::uint32_t hour, std::uint32_t minute,
                                     std::uint32_t second) {
    const std::int64_t m = month;
    const std::int64_t y = m <= 2 ? wrapping_add(year, -1) : year;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = (y % 400 + 400) % 400;                             // 0-399
    // (153 * n + 2) / 5 is the number of days before month n counted from March: 0 for March, 31
    // for April, 337 for February. The sum is 64-bit, so day 0 means the day before the first.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1; // from March 1
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = wrapping_add(wrap_mul(era, kDaysPerEra), doe - kDaysTo1970);
    const std::int64_t secs = std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    return wrapping_add(wrap_mul(days, 86400), secs);
}

CivilTime civil_from_seconds(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, 86400);
    std::int64_t rest = seconds % 86400; // not seconds - days * 86400: that overflows
    if (rest < 0)
        rest += 86400;
    CivilTime t;
    t.hour = static_cast<std::uint32_t>(rest / 3600);
    t.minute = static_cast<std::uint32_t>(rest / 60 % 60);
    t.second = static_cast<std::uint32_t>(rest % 60);
    // days % 7 lies in -6 to 6; adding 11, which is 4 + 7, keeps it positive. Day 0 gives 4,
    // Thursday, and day -1 gives 3.
    t.weekday = static_cast<std::uint32_t>((days % 7 + 11) % 7); // (days + 4) mod 7

    const std::int64_t z = days + kDaysTo1970; // |days| < 2^48: no overflow
    const std::int64_t era = floor_div(z, kDaysPerEra);
    const std::int64_t doe = z - era * kDaysPerEra;                                 // 0-146096
    // Takes the leap days out before dividing by 365. The last term matters on the era's final
    // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // 0-399
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // 0-365
    // Inverse of the month formula: day 30 gives 152 / 153 = 0, March 31, and day 31 gives 157 /
    // 153 = 1, April 1.
    const std::int64_t mp = (5 * doy + 2) / 153; // 0-11 from March
    t.day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
    return t;
}

} // namespace gba
