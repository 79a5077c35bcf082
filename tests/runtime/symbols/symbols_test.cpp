// Code and data symbol lookups over small registered tables.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/symbols/symbols.hpp"

namespace {

// Rows ascend by address, with one repeated address to pin down which name wins.
const RuntimeSymbol kGameCode[] = {
    {0x08000100, 0, "gf_tfunc_08000100"},
    {0x08000400, 0, "gf_afunc_08000400"},
    {0x08000400, 0, "gf_autojt_08000400_00"}, // equal addresses: the last one names it
    {0x08010000, 0, "gf_main"},
};
const RuntimeSymbol kBiosCode[] = {
    {0x00000000, 0, "bios_reset"},
    {0x00000100, 0, nullptr}, // unnamed: falls through to the game table
};
// Sizes of zero and above zero are mixed to test both extents. The last row starts 16 bytes below
// 2^32, so its 32-byte extent passes the end of the address space.
const RuntimeSymbol kData[] = {
    {0x02000000, 0, "gUnsized"},
    {0x02000100, 8, "gPair"},
    {0x03007FF8, 4, "gIntrFlags"},
    {0xFFFFFFF0, 0, "gTop"},
};

struct Case {
    const char* what;
    std::uint32_t addr;
    const char* name; // null: a miss
    std::uint32_t offset;
};

// Lets a null name be compared and printed; building a std::string from a null pointer is
// undefined, and comparing raw pointers would test addresses instead of text.
std::string show(const char* s) {
    return s != nullptr ? s : "(null)";
}

// The registered tables are process-wide, so they are cleared on both sides of each test.
class Symbols : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // The code and data lookups share one signature, so a function pointer lets one loop serve
    // both.
    static void expect_cases(const Case* cases, std::size_t n,
                             const char* (*lookup)(std::uint32_t, std::uint32_t*)) {
        for (std::size_t i = 0; i < n; ++i) {
            const Case& c = cases[i];
            // Starts from a value no case expects, so a lookup that misses without writing the
            // offset fails the check.
            std::uint32_t offset = 0xAAAAAAAA;
            const char* got = lookup(c.addr, &offset);
            EXPECT_EQ(show(got), show(c.name)) << c.what << " at 0x" << std::hex << c.addr;
            EXPECT_EQ(offset, c.offset) << c.what << " at 0x" << std::hex << c.addr;
        }
    }
};

TEST_F(Symbols, NoTablesGiveNullAndOffsetZero) {
    const Case cases[] = {{"code", 0x08000100, nullptr, 0}, {"bios", 0x10, nullptr, 0}};
    expect_cases(cases, 2, runtime_lookup_code_symbol);
    const Case data[] = {{"data", 0x02000000, nullptr, 0}};
    expect_cases(data, 1, runtime_lookup_data_symbol);
    EXPECT_EQ(runtime_lookup_code_symbol(0x08000100, nullptr), nullptr);
}

// Code rows have no upper bound here: an address belongs to the last row at or below it, however
// far away. 0x080003FE - 0x08000100 gives 0x2FE, and 0x09FFFFFF - 0x08010000 gives 0x1FEFFFF.
TEST_F(Symbols, CodeNamesTheNearestEntryAtOrBelow) {
    runtime_set_code_symbols(kGameCode, 4);
    const Case cases[] = {
        {"below the first symbol", 0x080000FE, nullptr, 0},
        {"first entry itself", 0x08000100, "gf_tfunc_08000100", 0},
        {"between two entries", 0x080003FE, "gf_tfunc_08000100", 0x2FE},
        {"equal addresses", 0x08000402, "gf_autojt_08000400_00", 2},
        {"far past the last", 0x09FFFFFF, "gf_main", 0x1FEFFFF},
        {"BIOS address, no BIOS table", 0x00000010, nullptr, 0},
    };
    expect_cases(cases, sizeof cases / sizeof cases[0], runtime_lookup_code_symbol);
}

// The game row at 0x80 sits inside the BIOS range to show which table answers. 0x104 reaches the
// unnamed BIOS row at 0x100 and so falls to the game row, 0x104 - 0x80 = 0x84; 0x4000 is the first
// address that skips the BIOS table.
TEST_F(Symbols, BiosTableAnswersOnlyUpTo0x3FFF) {
    static const RuntimeSymbol kLowGame[] = {{0x00000080, 0, "gf_low"}};
    runtime_set_code_symbols(kLowGame, 1);
    runtime_set_bios_symbols(kBiosCode, 2);
    const Case cases[] = {
        {"BIOS row", 0x0000007C, "bios_reset", 0x7C},
        {"unnamed BIOS row falls through", 0x00000104, "gf_low", 0x84},
        {"above the BIOS", 0x00004000, "gf_low", 0x3F80},
    };
    expect_cases(cases, sizeof cases / sizeof cases[0], runtime_lookup_code_symbol);
}

// Unlike code rows, data rows end. A row of size 0 covers 32 bytes, offsets 0 to 0x1F, and a sized
// row covers exactly its size, so each pair of cases straddles an end. The last case fails if
// start plus extent is computed in 32 bits, where 0xFFFFFFF0 + 0x20 wraps to 0x10.
TEST_F(Symbols, DataRowsCoverTheirSizeOr32Bytes) {
    runtime_set_data_symbols(kData, 4);
    const Case cases[] = {
        {"below the first row", 0x01FFFFFF, nullptr, 0},
        {"size-0 row at +31", 0x0200001F, "gUnsized", 0x1F},
        {"size-0 row at +32", 0x02000020, nullptr, 0},
        {"sized row, last byte", 0x02000107, "gPair", 7},
        {"sized row, one past", 0x02000108, nullptr, 0},
        {"exact start", 0x03007FF8, "gIntrFlags", 0},
        {"range ends past 2^32", 0xFFFFFFFF, "gTop", 0xF},
    };
    expect_cases(cases, sizeof cases / sizeof cases[0], runtime_lookup_data_symbol);
}

TEST_F(Symbols, EmptyTableIsNoTable) {
    runtime_set_code_symbols(kGameCode, 0);
    runtime_set_data_symbols(kData, 0);
    EXPECT_EQ(runtime_lookup_code_symbol(0x08000100, nullptr), nullptr);
    EXPECT_EQ(runtime_lookup_data_symbol(0x02000000, nullptr), nullptr);
}

} // namespace

// Declared outside the unnamed namespace, which would give the name internal linkage and cut it
// off from the definition in the C unit.
extern "C" void trace_test_register_c_symbols(void);

namespace {

// Checks that tables handed over by C code read the same from C++. Offset 3 is the last byte of
// the four-byte data row.
TEST_F(Symbols, TablesRegisteredFromC) {
    trace_test_register_c_symbols();
    std::uint32_t offset = 0;
    EXPECT_EQ(show(runtime_lookup_code_symbol(0x080000C6, &offset)), "gf_tfunc_080000C0");
    EXPECT_EQ(offset, 6u);
    EXPECT_EQ(show(runtime_lookup_data_symbol(0x03000003, &offset)), "gTicks");
    EXPECT_EQ(offset, 3u);
}

} // namespace
