// Until the symbol tables are registered with the runtime, no guest PC has a
// code symbol; the miss diagnostics then print no "near" text.
#pragma once

#include <cstdint>

// Name of the code symbol at or below pc and pc's offset into it; null when none.
const char* runtime_lookup_code_symbol(std::uint32_t pc, std::uint32_t* offset);
