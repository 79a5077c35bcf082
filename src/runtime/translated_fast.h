/* Included by the generated files after the ABI header: the per-instruction
 * ABI calls of translated code compiled inline. runtime_break,
 * runtime_break_traced and runtime_tick test one summary word and call out
 * only when it is set or the budget is spent (abi/fast_gate.h); the
 * condition, flag and shift helpers are the ABI's own rules
 * (abi/flag_rules.h). The names stay those of the ABI, so generated text
 * reads as the translated form it is; the functions behind them keep the ABI
 * entry points for overlays and the interpreter. */
#ifndef HALVANE_RUNTIME_TRANSLATED_FAST_H
#define HALVANE_RUNTIME_TRANSLATED_FAST_H

#include "runtime/abi/fast_gate.h"
#include "runtime/abi/flag_rules.h"
#include "runtime/abi/ram_entry.h"
#include "runtime/abi/ram_view.h"
#include "runtime/call_stack/call_stack_inline.h"
#include "runtime/runtime_abi.h"

#define runtime_break() runtime_break_fast()
#define runtime_break_traced() runtime_break_traced_fast()
#define runtime_tick(cycles) runtime_tick_fast(cycles)

/* Calls and returns on the call-return stack's top inline. */
#define runtime_call_push_return(return_pc) runtime_call_push_inline(return_pc)
#define runtime_call_should_return(pc) runtime_call_should_return_inline(pc)

/* Work RAM, access cycles and the prefetch model inline (abi/ram_view.h). */
#define bus_read_u32(addr) runtime_ram_load_u32(addr)
#define bus_read_u16(addr) runtime_ram_load_u16(addr)
#define bus_read_u8(addr) runtime_ram_load_u8(addr)
#define bus_write_u32(addr, value) runtime_ram_store_u32((addr), (value))
#define bus_write_u16(addr, value) runtime_ram_store_u16((addr), (value))
#define bus_write_u8(addr, value) runtime_ram_store_u8((addr), (value))
#define runtime_mem_cycles(addr, width, seq) runtime_mem_cycles_inline((addr), (width), (seq))
#define runtime_mul_cycles(rs, is_signed, base) arm_rule_mul_cycles((rs), (is_signed), (base))
#define runtime_prefetch_adjust(cycles, data_addr, pc, thumb)                                      \
    runtime_prefetch_adjust_inline((cycles), (data_addr), (pc), (thumb))

#define arm_cond_passes(cond) arm_rule_cond_passes(cond)
#define arm_set_nz(r) arm_rule_set_nz(r)
#define arm_set_nzc_logic(r, carry) arm_rule_set_nzc_logic(r, carry)
#define arm_set_nzcv_add(a, b, r) arm_rule_set_nzcv_add(a, b, r)
#define arm_set_nzcv_sub(a, b, r) arm_rule_set_nzcv_sub(a, b, r)
#define arm_set_nzcv_adc(a, b, carry_in, r) arm_rule_set_nzcv_adc(a, b, carry_in, r)
#define arm_set_nzcv_sbc(a, b, carry_in, r) arm_rule_set_nzcv_sbc(a, b, carry_in, r)
#define arm_shift_lsl(value, n, set_c) arm_rule_shift_lsl(value, n, set_c)
#define arm_shift_lsr(value, n, set_c) arm_rule_shift_lsr(value, n, set_c)
#define arm_shift_asr(value, n, set_c) arm_rule_shift_asr(value, n, set_c)
#define arm_shift_ror(value, n, set_c) arm_rule_shift_ror(value, n, set_c)

#endif
