/*
 * Resolves guest addresses to names by binary search in three separately registered tables. The
 * lookups share at_or_below and differ in what they accept: code takes the nearest row below at
 * any distance, data only a row whose size covers the address. The formatters turn a lookup's name
 * and offset into text for messages. An unregistered table simply misses.
 */
#include "runtime/symbols/symbols.hpp"

#include <algorithm>
#include <cstdio>

namespace {

struct SymbolTable {
    const RuntimeSymbol* rows = nullptr;
    std::uint32_t count = 0;

    // The last row whose address is at most key; null below the first row.
    const RuntimeSymbol* at_or_below(std::uint32_t key) const {
        if (rows == nullptr || count == 0)
            return nullptr;
        const RuntimeSymbol* end = rows + count;
        // Finds the first row above key, so the one before it is the answer. With rows at 0x100
        // and 0x200, key 0x1FF gives 0x100, 0x200 gives 0x200 and 0xFF gives null.
        const RuntimeSymbol* ub = std::upper_bound(
            rows, end, key, [](std::uint32_t k, const RuntimeSymbol& s) { return k < s.address; });
        return ub == rows ? nullptr : ub - 1;
    }
};

SymbolTable g_code;
SymbolTable g_bios;
SymbolTable g_data;

constexpr std::uint32_t kBiosEnd = 0x3FFF;
constexpr std::uint64_t kUnsizedDataBytes = 32;

void format_hit(const char* name, std::uint32_t offset, char* out, std::size_t size) {
    // With no room even for the terminator, out is left untouched.
    if (size == 0)
        return;
    if (name == nullptr)
        out[0] = '\0';
    else
        std::snprintf(out, size, " <%s+0x%X>", name, static_cast<unsigned>(offset));
}

} // namespace

extern "C" {

void runtime_set_code_symbols(const RuntimeSymbol* rows, std::uint32_t count) {
    // Only the pointer is kept, so the rows must stay valid and sorted for as long as lookups run.
    g_code = {rows, count};
}

void runtime_set_bios_symbols(const RuntimeSymbol* rows, std::uint32_t count) {
    g_bios = {rows, count};
}

void runtime_set_data_symbols(const RuntimeSymbol* rows, std::uint32_t count) {
    g_data = {rows, count};
}

const char* runtime_lookup_code_symbol(std::uint32_t pc, std::uint32_t* offset) {
    if (offset != nullptr)
        *offset = 0;
    // A BIOS miss or a row without a name falls through to the code table.
    if (pc <= kBiosEnd) {
        const RuntimeSymbol* row = g_bios.at_or_below(pc);
        if (row != nullptr && row->name != nullptr) {
            if (offset != nullptr)
                *offset = pc - row->address;
            return row->name;
        }
    }
    const RuntimeSymbol* row = g_code.at_or_below(pc);
    if (row == nullptr)
        return nullptr;
    if (offset != nullptr)
        *offset = pc - row->address;
    return row->name;
}

const char* runtime_lookup_data_symbol(std::uint32_t addr, std::uint32_t* offset) {
    if (offset != nullptr)
        *offset = 0;
    const RuntimeSymbol* row = g_data.at_or_below(addr);
    if (row == nullptr)
        return nullptr;
    // A row of size 0 is taken as 32 bytes: for one at 0x1000, address 0x101F hits with offset
    // 0x1F and 0x1020 misses.
    const std::uint64_t size = row->size != 0 ? row->size : kUnsizedDataBytes;
    if (std::uint64_t{addr} - row->address >= size)
        return nullptr;
    if (offset != nullptr)
        *offset = addr - row->address;
    return row->name;
}

} // extern "C"

namespace halvane {

void format_code_symbol(std::uint32_t pc, char* out, std::size_t size) {
    std::uint32_t offset = 0;
    const char* name = runtime_lookup_code_symbol(pc, &offset);
    format_hit(name, offset, out, size);
}

void format_data_symbol(std::uint32_t addr, char* out, std::size_t size) {
    std::uint32_t offset = 0;
    const char* name = runtime_lookup_data_symbol(addr, &offset);
    format_hit(name, offset, out, size);
}

void symbols_reset_for_tests() {
    g_code = {};
    g_bios = {};
    g_data = {};
}

} // namespace halvane
