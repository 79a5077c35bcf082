// The lowering golden cases shared by the exact-text test and the build-time
// generator that writes them as one C file: data processing, branches,
// exchanges, PSR transfers and block transfers, each with the context it is
// lowered in.
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/emit/lowering_context.hpp"

#include <string>
#include <vector>

namespace armv4t::test {

struct LowerCase {
    std::string name;
    DecodedInsn insn;
    LoweringContext ctx;
};

// The known function every "known" case calls.
inline constexpr const char* kKnownName = "fn_08000148";

// Contexts point into storage that lives for the program.
std::vector<LowerCase> lower_golden_cases();

} // namespace armv4t::test
