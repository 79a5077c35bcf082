// A synthetic cartridge image of many small Thumb functions, for measuring
// the function finder and the translator at the scale of a whole game: a BL
// chain that reaches every function from the entry, bounded switches through
// jump tables, literal-pool function pointers called through a BX veneer,
// and calls back to earlier functions. Deterministic for a given seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvane::test {

struct SyntheticRom {
    static constexpr std::uint32_t kBase = 0x08000000;
    std::vector<std::uint8_t> bytes;      // loaded at kBase; header checksum filled in
    std::uint32_t entry = kBase;          // ARM; jumps to the first Thumb function
    std::vector<std::uint32_t> functions; // Thumb entries, ascending
    std::uint32_t veneer = 0;             // Thumb "bx r3" shared by the pointer calls
    std::size_t switches = 0;             // functions with a 4-entry jump table
    std::size_t pointer_calls = 0;        // functions calling a literal pointer
    std::size_t instructions = 0;         // code halfwords and words
};

SyntheticRom make_synthetic_rom(std::size_t functions, std::uint32_t seed = 1);

} // namespace halvane::test
