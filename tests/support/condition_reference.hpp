// The ARM condition table as the architecture manual states it: the independent
// reference every engine's condition test compares against.
#pragma once

#include <cstdint>

namespace halvane::test {

inline bool reference_condition(std::uint32_t cond, bool n, bool z, bool c, bool v) {
    switch (cond) {
    case 0:
        return z;
    case 1:
        return !z;
    case 2:
        return c;
    case 3:
        return !c;
    case 4:
        return n;
    case 5:
        return !n;
    case 6:
        return v;
    case 7:
        return !v;
    case 8:
        return c && !z;
    case 9:
        return !c || z;
    case 10:
        return n == v;
    case 11:
        return n != v;
    case 12:
        return !z && n == v;
    case 13:
        return z || n != v;
    case 14:
        return true;
    default:
        return false;
    }
}

} // namespace halvane::test
