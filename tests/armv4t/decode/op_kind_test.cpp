// Per-kind tables shared by the interpreter, the emitter and the runtime.
#include "armv4t/op_kind.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace armv4t;

// Pins the per-kind lookups that other parts index by raw kind number: names, cycle counts and
// fetch order at chosen kinds, then the class predicates over the whole 16-bit range. The first
// test writes kinds as plain numbers, so renumbering the enumeration fails here even if the tables
// move with it. The class test uses the named constants and their order instead. The tests share
// no state and can run in any order.
TEST(OpKindTable, NamesCyclesAndFetchOrderAtTheBoundaries) {
    struct Row {
        std::uint16_t kind;
        const char* name;
        std::uint32_t cycles;
        bool nonsequential;
    } rows[] = {
        {0, "UND", 1, false},    {14, "mov", 1, false},   {17, "b", 3, false},
        {18, "bl", 3, false},    {19, "bx", 3, false},    {20, "blx", 3, false},
        {21, "bl.hi", 1, false}, {22, "bl.lo", 3, false}, {23, "ldr", 2, true},
        {24, "str", 1, true},    {28, "strh", 1, true},   {30, "ldrsh", 2, true},
        {31, "ldm", 2, true},    {32, "stm", 1, true},    {33, "swp", 2, true},
        {34, "swpb", 2, true},   {35, "mul", 1, true},    {40, "smlal", 1, true},
        {41, "swi", 3, false},   {42, "mrs", 1, false},   {43, "msr", 1, false},
        {44, "?", 1, false},     {0xFFFF, "?", 1, false},
    };
    // Kinds 44 and 0xFFFF have no entry of their own, so they must get the fallback: name "?", one
    // cycle, sequential fetch.
    for (const Row& r : rows) {
        EXPECT_EQ(std::string(op_kind_name(r.kind)), r.name) << "kind " << r.kind;
        EXPECT_EQ(op_base_cycles(r.kind), r.cycles) << "kind " << r.kind;
        EXPECT_EQ(op_fetch_nonsequential(r.kind), r.nonsequential) << "kind " << r.kind;
    }
}

TEST(OpKindTable, EveryKindHasItsOwnName) {
    // Starting b at a + 1 visits each pair once and never compares a kind with itself. The
    // std::string on the left makes this a comparison of text, not of pointers.
    for (std::uint16_t a = 0; a < kOpKindCount; ++a)
        for (std::uint16_t b = a + 1; b < kOpKindCount; ++b)
            EXPECT_NE(std::string(op_kind_name(a)), op_kind_name(b)) << a << " and " << b;
}

TEST(OpKindTable, ConditionNames) {
    // Index 14 (always) is an empty string, and 16 is the first value that no longer fits the
    // four-bit condition field.
    const char* expected[17] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi",
                                "ls", "ge", "lt", "gt", "le", "",   "nv", "??"};
    for (int c = 0; c < 17; ++c)
        EXPECT_EQ(std::string(cond_name(static_cast<std::uint8_t>(c))), expected[c])
            << "cond " << c;
    EXPECT_EQ(std::string(cond_name(255)), "??");
}

TEST(OpKindTable, MultiplyCyclesByMultiplierValue) {
    // The expected count is base plus the bytes of the multiplier that matter: leading zero bytes
    // are skipped, and leading 0xFF bytes too when signed. So 0xFFFFFF80 costs 1 signed but 4
    // unsigned, and 0x0000FFFF with base 2 costs 2 + 2 = 4.
    struct Row {
        std::uint32_t value;
        bool is_signed;
        std::uint32_t base;
        std::uint32_t expected;
    } rows[] = {
        {0xFFFFFF80, true, 0, 1},  {0xFFFFFF80, false, 0, 4}, {0x0000FFFF, true, 2, 4},
        {0, false, 1, 2},          {0x000000FF, false, 0, 1}, {0x00000100, false, 0, 2},
        {0x0000FFFF, false, 0, 2}, {0x00010000, false, 0, 3}, {0x00FFFFFF, false, 0, 3},
        {0x01000000, false, 0, 4}, {0xFFFFFFFF, true, 0, 1},  {0xFFFF8000, true, 0, 2},
        {0xFF800000, true, 0, 3},  {0x80000000, true, 0, 4},  {0x7FFFFFFF, true, 1, 5},
        {0x000000FF, true, 1, 2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(multiply_cycles(r.value, r.is_signed, r.base), r.expected)
            << std::hex << "value 0x" << r.value << (r.is_signed ? " signed" : " unsigned")
            << std::dec << " base " << r.base;
}

// Each kind falls in at most one class of the dispatches, the one its row
// names; single transfers are loads or stores.
TEST(OpKindTable, ClassesPartitionTheKinds) {
    struct Row {
        std::uint16_t first, last;
        const char* klass;
    } rows[] = {
        {kOpUnd, kOpUnd, "none"},  {kOpAnd, kOpMvn, "data"},       {kOpB, kOpBx, "branch"},
        {kOpBlx, kOpBlx, "none"},  {kOpBlHi, kOpBlLo, "branch"},   {kOpLdr, kOpLdrsh, "single"},
        {kOpLdm, kOpStm, "block"}, {kOpSwp, kOpSwpb, "swap"},      {kOpMul, kOpSmlal, "multiply"},
        {kOpSwi, kOpMsr, "none"},  {kOpKindCount, 0xFFFF, "none"},
    };
    const std::pair<bool (*)(std::uint16_t), const char*> classes[] = {
        {is_data_processing, "data"}, {is_branch_kind, "branch"}, {is_single_transfer, "single"},
        {is_block_transfer, "block"}, {is_swap, "swap"},          {is_multiply, "multiply"},
    };
    // Joins the names of all the classes that hold, so a kind in two classes yields a text such as
    // "datasingle", which matches no row.
    auto klass = [&](std::uint16_t k) {
        std::string out;
        for (const auto& [holds, name] : classes)
            if (holds(k))
                out += name;
        return out.empty() ? std::string("none") : out;
    };
    // k is 32 bits wide because the last row ends at 0xFFFF: a 16-bit counter would wrap to 0 and
    // never leave the loop.
    for (const Row& r : rows)
        for (std::uint32_t k = r.first; k <= r.last; ++k)
            EXPECT_EQ(klass(static_cast<std::uint16_t>(k)), r.klass) << op_kind_name(k);
    for (std::uint16_t k = 0; k < kOpKindCount; ++k) {
        // With the rows above, this also makes LDM, STM and the swaps answer false to is_load and
        // is_store, although they access memory.
        EXPECT_EQ(is_single_transfer(k), is_load(k) || is_store(k)) << op_kind_name(k);
        EXPECT_FALSE(is_load(k) && is_store(k)) << op_kind_name(k);
    }
}
