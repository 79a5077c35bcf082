// Float results stored into integer fields. NaN gives 0 and values past the 64-bit
// range saturate, so guest data can never reach an undefined conversion; in range
// this is plain truncation. Callers keep the field's low bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace halvane::bios_hle::detail {

inline std::uint64_t float_to_field(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return static_cast<std::uint64_t>(INT64_MAX);
    if (value <= -9223372036854775808.0)
        return static_cast<std::uint64_t>(INT64_MIN);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

} // namespace halvane::bios_hle::detail
