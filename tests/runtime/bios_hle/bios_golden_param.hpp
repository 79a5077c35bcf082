// The shared golden BIOS vectors as gtest parameters: named by index and case
// name in gtest's output instead of dumped byte by byte.
#pragma once

#include "support/bios_golden.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace halvane::test {

inline void PrintTo(const BiosGoldenCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string bios_golden_case_name(const testing::TestParamInfo<BiosGoldenCase>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

} // namespace halvane::test
