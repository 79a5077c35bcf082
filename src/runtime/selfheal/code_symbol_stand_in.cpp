/*
 * Answers every lookup with no symbol and a zero offset.
 */
#include "runtime/selfheal/code_symbol_stand_in.hpp"

const char* runtime_lookup_code_symbol(std::uint32_t, std::uint32_t* offset) {
    if (offset != nullptr)
        *offset = 0;
    return nullptr;
}
