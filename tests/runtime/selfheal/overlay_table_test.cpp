// The callback table as an overlay sees it: raw pointers at fixed offsets.
#include "runtime/selfheal/overlay.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// One expected slot. The row number is also its position in the table, counted in units of eight
// bytes; the name serves only the failure message.
struct Row {
    unsigned row;
    const char* name;
    const void* address;
};

// A function pointer does not convert to const void* by itself, unlike the address of a variable,
// so the function rows pass through this cast to share one column with the data rows.
template <typename Fn> const void* fn_address(Fn* fn) {
    return reinterpret_cast<const void*>(fn);
}

// Overlays are compiled apart from the runtime and rely on the layout, so moving an entry would
// make them call or read the wrong thing. This test pins each position.
TEST(OverlayTable, EveryRowHoldsItsRuntimeAddress) {
    self_heal_fill_overlay_callbacks();
    // Row numbers are written out instead of taken from the array index, so reordering these lines
    // changes no expectation. Variables are listed by address: an overlay works on the live g_cpu
    // or clock, not on a copy.
    const Row rows[] = {
        {1, "g_cpu", &g_cpu},
        {2, "g_runtime_insn_trace", &g_runtime_insn_trace},
        {3, "g_runtime_clk", &g_runtime_clk},
        {4, "g_runtime_break_pc", &g_runtime_break_pc},
        {5, "bus_read_u32", fn_address(bus_read_u32)},
        {6, "bus_read_u16", fn_address(bus_read_u16)},
        {7, "bus_read_u8", fn_address(bus_read_u8)},
        {8, "bus_write_u32", fn_address(bus_write_u32)},
        {9, "bus_write_u16", fn_address(bus_write_u16)},
        {10, "bus_write_u8", fn_address(bus_write_u8)},
        {11, "arm_cond_passes", fn_address(arm_cond_passes)},
        {12, "arm_shift_lsl", fn_address(arm_shift_lsl)},
        {13, "arm_shift_lsr", fn_address(arm_shift_lsr)},
        {14, "arm_shift_asr", fn_address(arm_shift_asr)},
        {15, "arm_shift_ror", fn_address(arm_shift_ror)},
        {16, "arm_set_nz", fn_address(arm_set_nz)},
        {17, "arm_set_nzc_logic", fn_address(arm_set_nzc_logic)},
        {18, "arm_set_nzcv_add", fn_address(arm_set_nzcv_add)},
        {19, "arm_set_nzcv_adc", fn_address(arm_set_nzcv_adc)},
        {20, "arm_set_nzcv_sub", fn_address(arm_set_nzcv_sub)},
        {21, "arm_set_nzcv_sbc", fn_address(arm_set_nzcv_sbc)},
        {22, "runtime_dispatch", fn_address(runtime_dispatch)},
        {23, "runtime_dispatch_with_exchange", fn_address(runtime_dispatch_with_exchange)},
        {24, "runtime_call_push_return", fn_address(runtime_call_push_return)},
        {25, "runtime_call_should_return", fn_address(runtime_call_should_return)},
        {26, "runtime_call_cancel_return", fn_address(runtime_call_cancel_return)},
        {27, "runtime_tick", fn_address(runtime_tick)},
        {28, "runtime_should_yield", fn_address(runtime_should_yield)},
        {29, "runtime_mem_cycles", fn_address(runtime_mem_cycles)},
        {30, "runtime_mul_cycles", fn_address(runtime_mul_cycles)},
        {31, "runtime_swi", fn_address(runtime_swi)},
        {32, "runtime_irq", fn_address(runtime_irq)},
        {33, "runtime_mrs_cpsr", fn_address(runtime_mrs_cpsr)},
        {34, "runtime_mrs_spsr", fn_address(runtime_mrs_spsr)},
        {35, "runtime_msr_cpsr", fn_address(runtime_msr_cpsr)},
        {36, "runtime_msr_spsr", fn_address(runtime_msr_spsr)},
        {37, "runtime_read_user_reg", fn_address(runtime_read_user_reg)},
        {38, "runtime_write_user_reg", fn_address(runtime_write_user_reg)},
        {39, "runtime_exception_return", fn_address(runtime_exception_return)},
        {40, "runtime_restore_cpsr_from_spsr", fn_address(runtime_restore_cpsr_from_spsr)},
        {41, "runtime_insn_fp", fn_address(runtime_insn_fp)},
        {42, "runtime_trace_event", fn_address(runtime_trace_event)},
        {43, "runtime_unimplemented_op", fn_address(runtime_unimplemented_op)},
        {44, "g_runtime_fn_entry_hook", &g_runtime_fn_entry_hook},
        {45, "runtime_idle_backedge", fn_address(runtime_idle_backedge)},
        {46, "gba_mod_function_entry", fn_address(gba_mod_function_entry)},
        {47, "g_runtime_trace_enabled", &g_runtime_trace_enabled},
        {48, "g_runtime_waits", &g_runtime_waits},
        {49, "runtime_exception_return_refill", fn_address(runtime_exception_return_refill)},
        {50, "runtime_prefetch_adjust3", fn_address(runtime_prefetch_adjust3)},
    };
    // Catches a line dropped from or added to the list above. It counts the list, not the table,
    // so a new table entry needs a row here and a new count.
    static_assert(sizeof rows / sizeof rows[0] == 50);

    // Read as bytes and not through member names, because a check by name would still pass after
    // two members changed places.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&g_overlay_callbacks);
    std::uint32_t version = 0;
    std::memcpy(&version, bytes, sizeof version);
    // The same number that the generated source returns from overlay_abi(), as the overlay source
    // test expects; the two have to change together.
    EXPECT_EQ(version, 6u);
    for (const Row& r : rows) {
        const void* slot = nullptr;
        // Row 0 is the version, padded to eight bytes, so row 1 lies at offset 8 and row 50 at
        // offset 400. This assumes pointers of eight bytes. memcpy reads the slot without
        // depending on its declared type.
        std::memcpy(&slot, bytes + 8 * r.row, sizeof slot);
        EXPECT_EQ(slot, r.address) << "row " << r.row << " should point at " << r.name;
    }
}

} // namespace
