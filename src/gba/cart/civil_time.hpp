// Seconds since 1970-01-01 00:00:00 of the proleptic Gregorian calendar and
// back, with no time zone: the real-time clock keeps local civil time.
#pragma once

#include <cstdint>

namespace gba {

struct CivilTime {
    std::int64_t year = 1970;
    std::uint32_t month = 1;   // 1-12
    std::uint32_t day = 1;     // 1-31
    std::uint32_t weekday = 4; // 0 = Sunday
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
};

// Seconds from outside (a loaded state) may be anything: sums wrap rather
// than overflow.
inline std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapping_sub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Out-of-range days, hours, minutes and seconds carry into the next unit
// (February 30 is March 1 or 2). Wraps rather than overflows for absurd years.
std::int64_t days_from_civil_seconds(std::int64_t year, std::uint32_t month, std::uint32_t day,
                                     std::uint32_t hour, std::uint32_t minute,
                                     std::uint32_t second);
CivilTime civil_from_seconds(std::int64_t seconds);

} // namespace gba
