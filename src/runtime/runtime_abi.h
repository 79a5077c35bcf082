/* The translated-code ABI: what translated guest functions (ahead of time and
 * self-heal) and the runtime's C++ share. One register record `g_cpu`, a few
 * globals translated code reads inline, free functions with C linkage that
 * take and return plain integers, and the inline helpers and tail macros of
 * the translated form (the CPU rules among them from armv4t/cpu_rules.h).
 * The records (abi/abi_records.h) and the helpers (abi/abi_inline.h) are
 * shared with the overlay header; this file adds the runtime's declarations.
 *
 * Functions that answer yes or no return a uint32_t whose low byte is 0 or 1;
 * callers test only the low byte. Nothing here is noexcept: a context switch
 * unwinds translated frames with a C++ exception, so translated C is built
 * with -fexceptions (the halvane_translated_c target). */
#ifndef HALVANE_RUNTIME_RUNTIME_ABI_H
#define HALVANE_RUNTIME_RUNTIME_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/abi/abi_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Globals translated code reads or writes -------------------------- */

extern GbaCpuState g_cpu;
/* Interior PC the next translated function starts at; 0 = its entry. */
extern uint32_t g_runtime_resume_pc;
/* Called with the guest PC at the entry of every translated function. */
extern void (*g_runtime_fn_entry_hook)(uint32_t pc);
extern uint32_t g_runtime_insn_trace;
extern uint32_t g_runtime_trace_enabled;
extern uint64_t g_runtime_clk;
extern uint32_t g_runtime_break_pc;
/* Where dispatch continues after an abandoned IRQ handler; 0 = none. */
extern uint32_t g_runtime_abandon_resume_pc;
extern uint8_t g_runtime_abandon_resume_thumb;

/* ---- Functions, in the order translated code needs them ---------------- */

uint32_t runtime_break(void);
/* runtime_break, then the instruction trace when the instruction runs: the
 * head of an instruction in the ahead-of-time form. */
uint32_t runtime_break_traced(void);
uint32_t runtime_should_yield(void);
uint32_t runtime_insn_fp(void); /* records in the ring after this one; 0: no ring */
void runtime_tick(uint32_t cycles);
void runtime_dispatch(uint32_t pc);
void runtime_dispatch_with_exchange(uint32_t target);

uint32_t bus_read_u32(uint32_t addr);
uint16_t bus_read_u16(uint32_t addr);
uint8_t bus_read_u8(uint32_t addr);
void bus_write_u32(uint32_t addr, uint32_t value);
void bus_write_u16(uint32_t addr, uint16_t value);
void bus_write_u8(uint32_t addr, uint8_t value);

uint32_t runtime_mem_cycles(uint32_t addr, uint32_t width, uint32_t sequential);
/* The game-pak prefetch correction (added modulo 2^32) of an instruction's
 * cycles. C has no overloading: the four-argument form below is the one
 * translated code calls. */
uint32_t runtime_prefetch_adjust3(uint32_t cycles, uint32_t pc, uint32_t thumb);
uint32_t runtime_mul_cycles(uint32_t rs, uint32_t is_signed, uint32_t base);

uint32_t arm_cond_passes(uint32_t cond);
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_asr(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, uint32_t set_carry);
void arm_set_nz(uint32_t result);
void arm_set_nzc_logic(uint32_t result, uint32_t carry);
void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);

void runtime_call_push_return(uint32_t return_pc);
uint32_t runtime_call_should_return(uint32_t pc);
void runtime_call_cancel_return(uint32_t return_pc);
void runtime_return_bx_lr(void);
void runtime_return_pop_pc(void);
void runtime_return_pop_r4_r7_pc(void);

void runtime_idle_backedge(uint32_t target_pc);
void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);

uint32_t runtime_mrs_cpsr(void);
uint32_t runtime_mrs_spsr(void);
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask);
void runtime_msr_spsr(uint32_t value, uint32_t field_mask);
uint32_t runtime_read_user_reg(uint32_t reg);
void runtime_write_user_reg(uint32_t reg, uint32_t value);
void runtime_restore_cpsr_from_spsr(void);
void runtime_exception_return(uint32_t pc);
uint32_t runtime_exception_return_refill(uint32_t pc);

void runtime_swi(uint32_t immediate);
uint32_t runtime_irq(uint32_t return_pc);

/* Guest-PC hook at a hooked function's entry; 1 = skip the function. */
uint32_t gba_mod_function_entry(uint32_t pc, uint32_t thumb, GbaCpuState* cpu);

/* An operation the translator does not lower: reports it and aborts. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void runtime_unimplemented_op(const char* op, uint32_t pc);

/* For overlays and tools; the bus loads do the same steps inline. */
uint32_t runtime_is_open_bus(uint32_t addr);
void runtime_trace_open_bus_read(uint32_t addr, uint32_t value, uint32_t size);
void runtime_set_bus_exec_context(void);

/* Runtime-internal: unwinds translated frames to the host loop that catches
 * halvane::RuntimeDispatchYield. Translated code never calls it. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void runtime_throw_dispatch_yield(void);

/* Symbol tables for diagnostics, registered by the generated code before
 * main; the rows must stay valid for the whole run. */
void runtime_set_code_symbols(const RuntimeSymbol* rows, uint32_t count);
void runtime_set_bios_symbols(const RuntimeSymbol* rows, uint32_t count);
void runtime_set_data_symbols(const RuntimeSymbol* rows, uint32_t count);

#ifdef __cplusplus
}
#endif

/* The helpers and tail macros use the names declared above. */
#include "runtime/abi/abi_inline.h"

#endif
