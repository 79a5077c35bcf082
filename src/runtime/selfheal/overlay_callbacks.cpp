#include "runtime/selfheal/overlay.hpp"

GbaOverlayCallbacks g_overlay_callbacks{};

void self_heal_fill_overlay_callbacks() {
    GbaOverlayCallbacks& t = g_overlay_callbacks;
    t.version = GBA_OVERLAY_ABI_VERSION;
    t.cpu = &g_cpu;
    t.insn_trace = &g_runtime_insn_trace;
    t.clk = &g_runtime_clk;
    t.break_pc = &g_runtime_break_pc;
    t.bus_read_u32 = bus_read_u32;
    t.bus_read_u16 = bus_read_u16;
    t.bus_read_u8 = bus_read_u8;
    t.bus_write_u32 = bus_write_u32;
    t.bus_write_u16 = bus_write_u16;
    t.bus_write_u8 = bus_write_u8;
    t.arm_cond_passes = arm_cond_passes;
    t.arm_shift_lsl = arm_shift_lsl;
    t.arm_shift_lsr = arm_shift_lsr;
    t.arm_shift_asr = arm_shift_asr;
    t.arm_shift_ror = arm_shift_ror;
    t.arm_set_nz = arm_set_nz;
    t.arm_set_nzc_logic = arm_set_nzc_logic;
    t.arm_set_nzcv_add = arm_set_nzcv_add;
    t.arm_set_nzcv_adc = arm_set_nzcv_adc;
    t.arm_set_nzcv_sub = arm_set_nzcv_sub;
    t.arm_set_nzcv_sbc = arm_set_nzcv_sbc;
    t.runtime_dispatch = runtime_dispatch;
    t.runtime_dispatch_with_exchange = runtime_dispatch_with_exchange;
    t.runtime_call_push_return = runtime_call_push_return;
    t.runtime_call_should_return = runtime_call_should_return;
    t.runtime_call_cancel_return = runtime_call_cancel_return;
    t.runtime_tick = runtime_tick;
    t.runtime_should_yield = runtime_should_yield;
    t.runtime_mem_cycles = runtime_mem_cycles;
    t.runtime_mul_cycles = runtime_mul_cycles;
    t.runtime_swi = runtime_swi;
    t.runtime_irq = runtime_irq;
    t.runtime_mrs_cpsr = runtime_mrs_cpsr;
    t.runtime_mrs_spsr = runtime_mrs_spsr;
    t.runtime_msr_cpsr = runtime_msr_cpsr;
    t.runtime_msr_spsr = runtime_msr_spsr;
    t.runtime_read_user_reg = runtime_read_user_reg;
    t.runtime_write_user_reg = runtime_write_user_reg;
    t.runtime_exception_return = runtime_exception_return;
    t.runtime_restore_cpsr_from_spsr = runtime_restore_cpsr_from_spsr;
    t.runtime_insn_fp = runtime_insn_fp;
    t.runtime_trace_event = runtime_trace_event;
    t.runtime_unimplemented_op = runtime_unimplemented_op;
    t.entry_hook = &g_runtime_fn_entry_hook;
    t.runtime_idle_backedge = runtime_idle_backedge;
    t.gba_mod_function_entry = gba_mod_function_entry;
    t.trace_enabled = &g_runtime_trace_enabled;
    t.waits = &g_runtime_waits;
    t.runtime_exception_return_refill = runtime_exception_return_refill;
    t.runtime_prefetch_adjust3 = runtime_prefetch_adjust3;
}
