/* The table every overlay reaches the runtime through: a separately linked
 * overlay cannot link against the runtime, so it gets the addresses of the
 * ABI's globals and functions here, keeps the pointer and calls through it.
 * The layout is an interface between modules (408 bytes: the version, then
 * 50 pointers from offset 8); each slot has the type of the ABI entry it
 * points at, since a call through a mistyped pointer is undefined. Plain C,
 * included by the overlay header and by the runtime that fills it. */
#ifndef HALVANE_RUNTIME_SELFHEAL_OVERLAY_CALLBACKS_H
#define HALVANE_RUNTIME_SELFHEAL_OVERLAY_CALLBACKS_H

#include <stddef.h>
#include <stdint.h>

#include "../abi/abi_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The table's version, what every overlay's overlay_abi answers, and a level
 * of the cache directory. */
#define GBA_OVERLAY_ABI_VERSION 6u

/* Carries the runtime's entry points to separately built overlays as one flat record of addresses.
   The loader first compares the object's overlay_abi answer with the version constant, and only
   then passes this table to overlay_init. Slots are found by offset, so adding, moving or retyping
   one breaks objects already built; such a change needs a new version number, a matching change in
   the fill order and new row checks below. The assertions stop the build when the layout drifts,
   but they check offsets and size, not the types of the slots. */
typedef struct GbaOverlayCallbacks {
    /* Four bytes, followed by four of padding so that the first pointer is aligned at offset 8. */
    uint32_t version;
    /* This slot and the next three hold addresses of data, not copies, so an overlay reads and
       writes the runtime's own state through them. */
    GbaCpuState* cpu;
    uint32_t* insn_trace;
    uint64_t* clk;
    uint32_t* break_pc;
    /* The width is in the slot's type as well as its name: 32, 16 and 8 bits each have their own
       signature for reads and writes. */
    uint32_t (*bus_read_u32)(uint32_t addr);
    uint16_t (*bus_read_u16)(uint32_t addr);
    uint8_t (*bus_read_u8)(uint32_t addr);
    void (*bus_write_u32)(uint32_t addr, uint32_t value);
    void (*bus_write_u16)(uint32_t addr, uint16_t value);
    void (*bus_write_u8)(uint32_t addr, uint8_t value);
    uint32_t (*arm_cond_passes)(uint32_t cond);
    uint32_t (*arm_shift_lsl)(uint32_t value, uint32_t amount, uint32_t set_carry);
    uint32_t (*arm_shift_lsr)(uint32_t value, uint32_t amount, uint32_t set_carry);
    uint32_t (*arm_shift_asr)(uint32_t value, uint32_t amount, uint32_t set_carry);
    uint32_t (*arm_shift_ror)(uint32_t value, uint32_t amount, uint32_t set_carry);
    void (*arm_set_nz)(uint32_t result);
    void (*arm_set_nzc_logic)(uint32_t result, uint32_t carry);
    void (*arm_set_nzcv_add)(uint32_t a, uint32_t b, uint32_t result);
    /* Unlike the add slot above, this takes the incoming carry as its own argument; the sbc slot
       differs from sub in the same way. */
    void (*arm_set_nzcv_adc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
    void (*arm_set_nzcv_sub)(uint32_t a, uint32_t b, uint32_t result);
    void (*arm_set_nzcv_sbc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
    void (*runtime_dispatch)(uint32_t target);
    void (*runtime_dispatch_with_exchange)(uint32_t target);
    void (*runtime_call_push_return)(uint32_t return_pc);
    uint32_t (*runtime_call_should_return)(uint32_t pc);
    void (*runtime_call_cancel_return)(uint32_t return_pc);
    void (*runtime_tick)(uint32_t cycles);
    uint32_t (*runtime_should_yield)(void);
    uint32_t (*runtime_mem_cycles)(uint32_t addr, uint32_t width, uint32_t sequential);
    uint32_t (*runtime_mul_cycles)(uint32_t rs, uint32_t is_signed, uint32_t base);
    void (*runtime_swi)(uint32_t immediate);
    uint32_t (*runtime_irq)(uint32_t return_pc);
    uint32_t (*runtime_mrs_cpsr)(void);
    uint32_t (*runtime_mrs_spsr)(void);
    void (*runtime_msr_cpsr)(uint32_t value, uint32_t field_mask);
    void (*runtime_msr_spsr)(uint32_t value, uint32_t field_mask);
    uint32_t (*runtime_read_user_reg)(uint32_t reg);
    void (*runtime_write_user_reg)(uint32_t reg, uint32_t value);
    void (*runtime_exception_return)(uint32_t pc);
    void (*runtime_restore_cpsr_from_spsr)(void);
    uint32_t (*runtime_insn_fp)(void);
    void (*runtime_trace_event)(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value,
                                uint32_t aux);
    void (*runtime_unimplemented_op)(const char* op, uint32_t pc); /* does not return */
    /* Two levels of pointer: the slot holds the address of the runtime's hook variable, not the
       hook. An overlay must read through it at the time of use, and so sees a hook that was set
       after the table was filled. */
    void (**entry_hook)(uint32_t pc);
    void (*runtime_idle_backedge)(uint32_t target_pc);
    uint32_t (*gba_mod_function_entry)(uint32_t pc, uint32_t thumb, GbaCpuState* cpu);
    /* The address of the flag, so that switching it later reaches overlays that are already
       loaded. */
    uint32_t* trace_enabled;
    RuntimeWaitTable* waits;
    uint32_t (*runtime_exception_return_refill)(uint32_t pc);
    uint32_t (*runtime_prefetch_adjust3)(uint32_t cycles, uint32_t pc, uint32_t thumb);
} GbaOverlayCallbacks;

#ifdef __cplusplus
}
/* The two languages spell the keyword differently; the alias lets the same checks run in C and in
   C++. */
#define HALVANE_OVL_ASSERT static_assert
#else
#define HALVANE_OVL_ASSERT _Static_assert
#endif

/* Row n of the table sits at offset 8 * n. */
#define HALVANE_OVL_ROW(field, n)                                                                  \
    HALVANE_OVL_ASSERT(offsetof(GbaOverlayCallbacks, field) == 8u * (n), "overlay table row " #n)

/* Offset 0 is fixed so that the version can be read without knowing the rest of the layout. */
HALVANE_OVL_ASSERT(offsetof(GbaOverlayCallbacks, version) == 0u, "overlay table version");
/* The row checks assume 8-byte pointers: cpu is row 1, at offset 8. With 4-byte pointers it would
   sit at 4 and the build would stop here. */
HALVANE_OVL_ROW(cpu, 1);
HALVANE_OVL_ROW(insn_trace, 2);
HALVANE_OVL_ROW(clk, 3);
HALVANE_OVL_ROW(break_pc, 4);
/* Swapping two slots of the same type, such as two of the shifts, would still compile at every
   call; these rows catch it, since each name is tied to its number. Here 8 * 5 gives offset 40. */
HALVANE_OVL_ROW(bus_read_u32, 5);
HALVANE_OVL_ROW(bus_read_u16, 6);
HALVANE_OVL_ROW(bus_read_u8, 7);
HALVANE_OVL_ROW(bus_write_u32, 8);
HALVANE_OVL_ROW(bus_write_u16, 9);
HALVANE_OVL_ROW(bus_write_u8, 10);
HALVANE_OVL_ROW(arm_cond_passes, 11);
HALVANE_OVL_ROW(arm_shift_lsl, 12);
HALVANE_OVL_ROW(arm_shift_lsr, 13);
HALVANE_OVL_ROW(arm_shift_asr, 14);
HALVANE_OVL_ROW(arm_shift_ror, 15);
HALVANE_OVL_ROW(arm_set_nz, 16);
HALVANE_OVL_ROW(arm_set_nzc_logic, 17);
HALVANE_OVL_ROW(arm_set_nzcv_add, 18);
HALVANE_OVL_ROW(arm_set_nzcv_adc, 19);
HALVANE_OVL_ROW(arm_set_nzcv_sub, 20);
HALVANE_OVL_ROW(arm_set_nzcv_sbc, 21);
HALVANE_OVL_ROW(runtime_dispatch, 22);
HALVANE_OVL_ROW(runtime_dispatch_with_exchange, 23);
HALVANE_OVL_ROW(runtime_call_push_return, 24);
HALVANE_OVL_ROW(runtime_call_should_return, 25);
HALVANE_OVL_ROW(runtime_call_cancel_return, 26);
HALVANE_OVL_ROW(runtime_tick, 27);
HALVANE_OVL_ROW(runtime_should_yield, 28);
HALVANE_OVL_ROW(runtime_mem_cycles, 29);
HALVANE_OVL_ROW(runtime_mul_cycles, 30);
HALVANE_OVL_ROW(runtime_swi, 31);
HALVANE_OVL_ROW(runtime_irq, 32);
HALVANE_OVL_ROW(runtime_mrs_cpsr, 33);
HALVANE_OVL_ROW(runtime_mrs_spsr, 34);
HALVANE_OVL_ROW(runtime_msr_cpsr, 35);
HALVANE_OVL_ROW(runtime_msr_spsr, 36);
HALVANE_OVL_ROW(runtime_read_user_reg, 37);
HALVANE_OVL_ROW(runtime_write_user_reg, 38);
HALVANE_OVL_ROW(runtime_exception_return, 39);
HALVANE_OVL_ROW(runtime_restore_cpsr_from_spsr, 40);
HALVANE_OVL_ROW(runtime_insn_fp, 41);
HALVANE_OVL_ROW(runtime_trace_event, 42);
HALVANE_OVL_ROW(runtime_unimplemented_op, 43);
/* A pointer to a pointer takes one row like the others: 8 * 44 is offset 352. */
HALVANE_OVL_ROW(entry_hook, 44);
HALVANE_OVL_ROW(runtime_idle_backedge, 45);
HALVANE_OVL_ROW(gba_mod_function_entry, 46);
HALVANE_OVL_ROW(trace_enabled, 47);
HALVANE_OVL_ROW(waits, 48);
HALVANE_OVL_ROW(runtime_exception_return_refill, 49);
/* The last row starts at 8 * 50, which is 400, and ends at 408. */
HALVANE_OVL_ROW(runtime_prefetch_adjust3, 50);
/* Catches what the rows cannot: a slot added after the last one leaves each offset above unchanged
   but makes the size 416. */
HALVANE_OVL_ASSERT(sizeof(GbaOverlayCallbacks) == 408u, "overlay table size");

#undef HALVANE_OVL_ROW
#undef HALVANE_OVL_ASSERT

#endif
