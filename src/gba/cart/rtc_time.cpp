// Where the clock's time comes from, and its BCD form.
#include "gba/cart/rtc.hpp"

#include <cstdio>

#include "gba/cart/civil_time.hpp"
#include "platform/clock.hpp"

namespace gba {
namespace {

// Local date fields become plain calendar seconds with the zone already applied, the same scale
// set_clock uses for its target, so the two can be subtracted directly.
std::int64_t host_local_seconds() {
    const halvane::platform::LocalDateTime t = halvane::platform::default_local_time().local_now();
    return days_from_civil_seconds(
        t.year, static_cast<std::uint32_t>(t.month), static_cast<std::uint32_t>(t.day),
        static_cast<std::uint32_t>(t.hour), static_cast<std::uint32_t>(t.minute),
        static_cast<std::uint32_t>(t.second));
}

// Keeps the last two decimal digits only: 59 gives 0x59, and 123 would give 0x23.
std::uint8_t to_bcd(std::uint32_t v) {
    return static_cast<std::uint8_t>((v / 10 % 10) << 4 | v % 10);
}

} // namespace

void GbaRtc::start_clock() {
    // A repeated start must not take a new base, or the running time and any offset set since
    // would be lost.
    if (started)
        return;
    base = fixed_epoch ? epoch : host_local_seconds();
    status &= 0x7F;
    offset = 0;
    started = 1;
    host_start = halvane::platform::monotonic_seconds();
}

// One source applies at a time: the cycle count when deterministic, then the started clock, then
// the raw epoch or host time. The guest's own adjustment is left out; current_seconds adds it.
std::int64_t GbaRtc::source_seconds() const {
    // A second is 2^24 cycles, so 50,331,648 cycles add 3 to base.
    if (deterministic)
        return wrapping_add(static_cast<std::int64_t>(det_cycles >> 24), base);
    if (started) {
        if (fixed_epoch) // a fixed epoch stands still
            return base;
        // Elapsed time comes from the monotonic clock, so changing the host's date does not move a
        // running clock: base 1000, started at 50 and read at 65 gives 1015.
        return wrapping_add(base, wrapping_sub(halvane::platform::monotonic_seconds(), host_start));
    }
    return fixed_epoch ? epoch : host_local_seconds();
}

std::int64_t GbaRtc::current_seconds() const {
    return wrapping_add(source_seconds(), offset);
}

void GbaRtc::set_deterministic(std::int64_t base_seconds, std::uint64_t cycles) {
    deterministic = 1;
    det_cycles = cycles;
    base = base_seconds;
    // Marks the clock as running so that a later start_clock returns early instead of replacing
    // base with the epoch or host time.
    started = 1;
    offset = 0;
}

void GbaRtc::advance_cycles(std::uint32_t cycles) {
    if (deterministic)
        det_cycles += cycles;
}

void GbaRtc::set_clock(std::int64_t year, std::uint32_t month, std::uint32_t day,
                       std::uint32_t hour, std::uint32_t minute, std::uint32_t second) {
    const std::int64_t target = days_from_civil_seconds(year, month, day, hour, minute, second);
    // Measured against the source without the old offset, so repeated settings replace each other:
    // source 1000 and target 1600 give 600, whatever was set before.
    offset = wrapping_sub(target, source_seconds());
    if (trace)
        std::fprintf(stderr, "rtc: clock set to %04d-%02u-%02u %02u:%02u:%02u (offset %lld s)\n",
                     static_cast<int>(year), month, day, hour, minute, second,
                     static_cast<long long>(offset));
}

// 12-hour mode shows 1-12 with bit 7 for the afternoon: midnight 0x12, noon 0x92.
std::uint8_t GbaRtc::hour_byte(std::uint32_t hour) const {
    if (status & 0x40)
        return to_bcd(hour);
    // Hours 0 and 12 both show as 12; hour 13 becomes 1 and ends up as 0x81.
    const std::uint32_t h12 = hour % 12 == 0 ? 12 : hour % 12;
    return static_cast<std::uint8_t>(to_bcd(h12) | (hour >= 12 ? 0x80 : 0));
}

void GbaRtc::fill_datetime(std::uint8_t out[7]) const {
    const CivilTime t = civil_from_seconds(current_seconds());
    // The remainder of a negative year is negative in C++, so 100 is added before the second one:
    // year -1 gives 99.
    const std::int64_t yy = (t.year % 100 + 100) % 100;
    out[0] = to_bcd(static_cast<std::uint32_t>(yy));
    out[1] = to_bcd(t.month);
    out[2] = to_bcd(t.day);
    out[3] = static_cast<std::uint8_t>(t.weekday);
    out[4] = hour_byte(t.hour);
    out[5] = to_bcd(t.minute);
    out[6] = to_bcd(t.second);
}

void GbaRtc::fill_time(std::uint8_t out[3]) const {
    const CivilTime t = civil_from_seconds(current_seconds());
    out[0] = hour_byte(t.hour);
    out[1] = to_bcd(t.minute);
    out[2] = to_bcd(t.second);
}

} // namespace gba
