/* What an overlay source includes first: the ABI's records and the
 * callback table, and every ABI name the emitted code uses mapped to its
 * table member through `g_ovl` (the pointer the source itself defines and
 * overlay_init sets), so the overlay links against nothing of the runtime.
 * The inline helpers and tail macros are the runtime's own, over these
 * names. Compiles as C and as C++, with only this folder on the include
 * path. */
#ifndef HALVANE_RUNTIME_OVERLAY_RUNTIME_ARM_H
#define HALVANE_RUNTIME_OVERLAY_RUNTIME_ARM_H

#include <stddef.h>
#include <stdint.h>

#include "abi/abi_records.h"
#include "selfheal/overlay_callbacks.h"

/* Defined by the source after this include; hidden, so that each overlay
 * keeps its own. */
#if defined(__GNUC__)
__attribute__((visibility("hidden")))
#endif
extern const GbaOverlayCallbacks* g_ovl;

/* Healed functions are always entered at their start: no resume PC comes
 * through the table, and the emitted resume switch only clears this one. */
#if defined(__GNUC__)
__attribute__((unused))
#endif
static uint32_t g_runtime_resume_pc = 0u;

#define g_cpu (*g_ovl->cpu)
#define g_runtime_insn_trace (*g_ovl->insn_trace)
#define g_runtime_clk (*g_ovl->clk)
#define g_runtime_break_pc (*g_ovl->break_pc)
#define g_runtime_fn_entry_hook (*g_ovl->entry_hook)
#define g_runtime_trace_enabled (*g_ovl->trace_enabled)
#define g_runtime_waits (*g_ovl->waits)

#define bus_read_u32(addr) (g_ovl->bus_read_u32(addr))
#define bus_read_u16(addr) (g_ovl->bus_read_u16(addr))
#define bus_read_u8(addr) (g_ovl->bus_read_u8(addr))
#define bus_write_u32(addr, value) (g_ovl->bus_write_u32((addr), (value)))
#define bus_write_u16(addr, value) (g_ovl->bus_write_u16((addr), (value)))
#define bus_write_u8(addr, value) (g_ovl->bus_write_u8((addr), (value)))
#define arm_cond_passes(cond) (g_ovl->arm_cond_passes(cond))
#define arm_shift_lsl(value, amount, set_c) (g_ovl->arm_shift_lsl((value), (amount), (set_c)))
#define arm_shift_lsr(value, amount, set_c) (g_ovl->arm_shift_lsr((value), (amount), (set_c)))
#define arm_shift_asr(value, amount, set_c) (g_ovl->arm_shift_asr((value), (amount), (set_c)))
#define arm_shift_ror(value, amount, set_c) (g_ovl->arm_shift_ror((value), (amount), (set_c)))
#define arm_set_nz(r) (g_ovl->arm_set_nz(r))
#define arm_set_nzc_logic(r, carry) (g_ovl->arm_set_nzc_logic((r), (carry)))
#define arm_set_nzcv_add(a, b, r) (g_ovl->arm_set_nzcv_add((a), (b), (r)))
#define arm_set_nzcv_adc(a, b, carry_in, r) (g_ovl->arm_set_nzcv_adc((a), (b), (carry_in), (r)))
#define arm_set_nzcv_sub(a, b, r) (g_ovl->arm_set_nzcv_sub((a), (b), (r)))
#define arm_set_nzcv_sbc(a, b, carry_in, r) (g_ovl->arm_set_nzcv_sbc((a), (b), (carry_in), (r)))
#define runtime_dispatch(target) (g_ovl->runtime_dispatch(target))
#define runtime_dispatch_with_exchange(target) (g_ovl->runtime_dispatch_with_exchange(target))
#define runtime_call_push_return(pc) (g_ovl->runtime_call_push_return(pc))
#define runtime_call_should_return(pc) (g_ovl->runtime_call_should_return(pc))
#define runtime_call_cancel_return(pc) (g_ovl->runtime_call_cancel_return(pc))
#define runtime_tick(cycles) (g_ovl->runtime_tick(cycles))
#define runtime_should_yield() (g_ovl->runtime_should_yield())
#define runtime_mem_cycles(addr, width, seq) (g_ovl->runtime_mem_cycles((addr), (width), (seq)))
#define runtime_mul_cycles(rs, is_signed, base)                                                    \
    (g_ovl->runtime_mul_cycles((rs), (is_signed), (base)))
#define runtime_swi(imm) (g_ovl->runtime_swi(imm))
#define runtime_irq(return_pc) (g_ovl->runtime_irq(return_pc))
#define runtime_mrs_cpsr() (g_ovl->runtime_mrs_cpsr())
#define runtime_mrs_spsr() (g_ovl->runtime_mrs_spsr())
#define runtime_msr_cpsr(value, mask) (g_ovl->runtime_msr_cpsr((value), (mask)))
#define runtime_msr_spsr(value, mask) (g_ovl->runtime_msr_spsr((value), (mask)))
#define runtime_read_user_reg(reg) (g_ovl->runtime_read_user_reg(reg))
#define runtime_write_user_reg(reg, value) (g_ovl->runtime_write_user_reg((reg), (value)))
#define runtime_exception_return(pc) (g_ovl->runtime_exception_return(pc))
#define runtime_restore_cpsr_from_spsr() (g_ovl->runtime_restore_cpsr_from_spsr())
#define runtime_insn_fp() (g_ovl->runtime_insn_fp())
#define runtime_trace_event(type, pc, addr, value, aux)                                            \
    (g_ovl->runtime_trace_event((type), (pc), (addr), (value), (aux)))
#define runtime_unimplemented_op(op, pc) (g_ovl->runtime_unimplemented_op((op), (pc)))
#define runtime_idle_backedge(pc) (g_ovl->runtime_idle_backedge(pc))
#define gba_mod_function_entry(pc, thumb, cpu) (g_ovl->gba_mod_function_entry((pc), (thumb), (cpu)))
#define runtime_exception_return_refill(pc) (g_ovl->runtime_exception_return_refill(pc))
#define runtime_prefetch_adjust3(cycles, pc, thumb)                                                \
    (g_ovl->runtime_prefetch_adjust3((cycles), (pc), (thumb)))

#include "abi/abi_inline.h"

#endif
