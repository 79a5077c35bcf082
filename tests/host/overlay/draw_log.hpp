// Reading the recording table's log back as numbers, for the overlay suites.
#pragma once

#include "support/fake_raylib.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace halvane::test {

// Every number in a logged argument ("Rectangle{1, 2.5, 3, 4}" gives 1, 2.5, 3, 4).
inline std::vector<float> numbers_in(const std::string& text) {
    std::vector<float> out;
    const char* at = text.c_str();
    while (*at) {
        char* end = nullptr;
        const float v = std::strtof(at, &end);
        if (end != at && (at == text.c_str() || at[-1] == '{' || at[-1] == ' ' || at[-1] == '(')) {
            out.push_back(v);
            at = end;
        } else {
            ++at;
        }
    }
    return out;
}

} // namespace halvane::test
