// Runs one native BIOS call on a test memory, failing the test when it is declined.
#pragma once

#include "runtime/bios_hle/bios_hle.hpp"

#include "bios_test_memory.hpp"

#include <gtest/gtest.h>

namespace halvane::test {

struct BiosCallResult {
    bios_hle::Registers regs;
    std::uint64_t cycles = 0;
};

inline BiosCallResult call_bios(std::uint32_t swi, BiosTestMemory& memory, std::uint32_t r0,
                                std::uint32_t r1, std::uint32_t r2 = 0, std::uint32_t r3 = 0) {
    BiosCallResult out;
    out.regs.r[0] = r0;
    out.regs.r[1] = r1;
    out.regs.r[2] = r2;
    out.regs.r[3] = r3;
    EXPECT_TRUE(bios_hle::run_call(swi, out.regs, memory, out.cycles))
        << "SWI 0x" << std::hex << swi << " declined";
    return out;
}

} // namespace halvane::test
