// The record layouts agree between C (built as translated code) and C++.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abi_layout.h"
#include "runtime/abi/cpu_state.hpp"

namespace {

// Measures the records as C++ lays them out and checks them three ways. kCxxLayout is compared row
// by row with the table from abi_c_layout, then looked up by name against the fixed numbers in
// kPinned. The last test goes through live memory: C code writes g_cpu and C++ reads the same
// fields back. A new field needs a row at the same place in both tables.
#define FIELD(type, field)                                                                         \
    AbiFieldLayout {                                                                               \
#type "." #field, offsetof(type, field), sizeof(type::field)                               \
    }
// The name has no dot, so a lookup for "GbaCpuState" finds the whole record and not one of its
// fields.
#define WHOLE(type)                                                                                \
    AbiFieldLayout {                                                                               \
#type, 0, sizeof(type)                                                                     \
    }

const std::vector<AbiFieldLayout> kCxxLayout = {
    FIELD(GbaCpuState, R),
    FIELD(GbaCpuState, cpsr),
    FIELD(GbaCpuState, r13_bank),
    FIELD(GbaCpuState, r14_bank),
    FIELD(GbaCpuState, spsr_bank),
    FIELD(GbaCpuState, usr_r8_r12),
    FIELD(GbaCpuState, fiq_r8_r12),
    WHOLE(GbaCpuState),
    FIELD(RuntimeWaitTable, n16),
    FIELD(RuntimeWaitTable, s16),
    FIELD(RuntimeWaitTable, n32),
    FIELD(RuntimeWaitTable, s32),
    FIELD(RuntimeWaitTable, prefetch_enabled),
    FIELD(RuntimeWaitTable, prefetch_head),
    WHOLE(RuntimeWaitTable),
    FIELD(DispatchEntry, guest_pc),
    FIELD(DispatchEntry, thumb),
    FIELD(DispatchEntry, resume_point),
    FIELD(DispatchEntry, reserved),
    FIELD(DispatchEntry, fn),
    WHOLE(DispatchEntry),
    FIELD(RuntimeSymbol, address),
    FIELD(RuntimeSymbol, size),
    FIELD(RuntimeSymbol, name),
    WHOLE(RuntimeSymbol),
};

// One expected row, matched to kCxxLayout by name, so the order here is free and fields may be
// left out.
struct Pinned {
    const char* name;
    std::size_t offset;
    std::size_t size;
};
// The numbers generated code and overlays are built against.
constexpr Pinned kPinned[] = {
    {"GbaCpuState.R", 0, 64},
    {"GbaCpuState.cpsr", 64, 4},
    {"GbaCpuState.r13_bank", 68, 24},
    {"GbaCpuState.r14_bank", 92, 24},
    {"GbaCpuState.spsr_bank", 116, 24},
    {"GbaCpuState.usr_r8_r12", 140, 20},
    {"GbaCpuState.fiq_r8_r12", 160, 20},
    {"GbaCpuState", 0, 180},
    {"RuntimeWaitTable.prefetch_enabled", 64, 4},
    {"RuntimeWaitTable", 0, 72},
    {"DispatchEntry.fn", 8, 8},
    {"DispatchEntry", 0, 16},
    {"RuntimeSymbol", 0, 16},
};

TEST(AbiLayout, CAndCxxAgreeFieldByField) {
    std::size_t count = 0;
    const AbiFieldLayout* c = abi_c_layout(&count);
    // Fatal, because the loop indexes both tables with this one count and would run past the
    // shorter one.
    ASSERT_EQ(count, kCxxLayout.size());
    for (std::size_t i = 0; i < count; ++i) {
        const AbiFieldLayout& cxx = kCxxLayout[i];
        // Also fatal: once the names differ the rows are out of step, and later comparisons would
        // set unrelated fields against each other. The std::string makes this a comparison of
        // text, not of pointers.
        ASSERT_EQ(std::string(c[i].name), cxx.name) << "row " << i;
        EXPECT_EQ(c[i].offset, cxx.offset) << cxx.name << ": offset in C vs C++";
        EXPECT_EQ(c[i].size, cxx.size) << cxx.name << ": size in C vs C++";
    }
}

TEST(AbiLayout, PinnedNumbers) {
    // Only the C++ table is searched; the C side is tied to these numbers through the
    // field-by-field test.
    for (const Pinned& p : kPinned) {
        bool found = false;
        for (const AbiFieldLayout& f : kCxxLayout) {
            if (std::string(f.name) != p.name)
                continue;
            found = true;
            EXPECT_EQ(f.offset, p.offset) << p.name << ": offset";
            EXPECT_EQ(f.size, p.size) << p.name << ": size";
        }
        // Without this, a misspelt or removed name would match no row and pass with nothing
        // compared.
        EXPECT_TRUE(found) << p.name << " missing from the layout table";
    }
}

TEST(AbiLayout, CWritesLandInTheSharedRecord) {
    // Starts from a reset record, so values left by an earlier test can't pass for the C writes.
    halvane::runtime_reset_for_tests();
    abi_c_write_cpu();
    EXPECT_EQ(g_cpu.R[15], 0x08000450u);
    EXPECT_EQ(g_cpu.cpsr, 0x6000003Fu);
    EXPECT_EQ(g_cpu.spsr_bank[5], 0x1Bu);
    EXPECT_EQ(g_cpu.fiq_r8_r12[4], 0xF1Fu);
    halvane::runtime_reset_for_tests();
}

} // namespace
