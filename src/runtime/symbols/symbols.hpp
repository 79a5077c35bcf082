// Names for guest addresses in diagnostics: code addresses resolve to the
// nearest translated function entry at or below them (the BIOS table first
// for addresses up to 0x3FFF), data addresses to the named variable covering
// them. Tables are registered before main (runtime_set_*_symbols in the ABI
// header), sorted by address and never changed afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime_abi.h"

extern "C" {

// Both set *offset (when given) to 0, then to the distance into a hit.
const char* runtime_lookup_code_symbol(std::uint32_t pc, std::uint32_t* offset);
const char* runtime_lookup_data_symbol(std::uint32_t addr, std::uint32_t* offset);

} // extern "C"

namespace halvane {

// " <name+0xOFF>" for a hit, "" for a miss; always NUL-terminated.
void format_code_symbol(std::uint32_t pc, char* out, std::size_t size);
void format_data_symbol(std::uint32_t addr, char* out, std::size_t size);

// Both texts of one diagnostic line: pc's code symbol and addr's data symbol.
struct SymbolTexts {
    SymbolTexts(std::uint32_t pc, std::uint32_t addr) {
        format_code_symbol(pc, code, sizeof code);
        format_data_symbol(addr, data, sizeof data);
    }
    char code[160];
    char data[160];
};

void symbols_reset_for_tests();

} // namespace halvane
