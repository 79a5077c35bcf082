// Hand-assembled BIOS call vectors, shared by every BIOS backend's tests: the
// native calls and the assembly BIOS must produce the same registers and memory.
// Each case names the SWI, R0-R3 on entry, memory to load, R0-R3 and memory
// expected afterwards (all other memory unchanged) and the native cycle cost.
// Addresses stay inside EWRAM, IWRAM, VRAM and the sound bias register.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace halvane::test {

struct BiosGoldenBlock {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

struct BiosGoldenCase {
    const char* name;
    std::uint32_t swi;
    std::array<std::uint32_t, 4> regs_in;
    std::vector<BiosGoldenBlock> memory_in;
    std::array<std::uint32_t, 4> regs_out;
    std::vector<BiosGoldenBlock> memory_out;
    std::uint64_t cycles;
};

const std::vector<BiosGoldenCase>& bios_golden_cases();

} // namespace halvane::test
