/* Translated functions as the offline translator writes them, compiled with
 * the translated-code flags: the ABI header must take this text without a
 * warning. Only compiled, never linked: most of the runtime it calls is not
 * part of this test. */
#include <stdint.h>

#include "runtime/runtime_abi.h"

/* Runs guest instructions one block at a time on the shared g_cpu. A block sets R[15] to its own
   address, gives the runtime a chance to break, works out its cycles, does its work, and reports
   the cycles through runtime_tick with R[15] already at the next address. The Thumb functions can
   be entered in the middle through g_runtime_resume_pc, so guest state has to live in g_cpu
   between blocks and not in C locals. Control leaves by a return, a tail macro or
   runtime_dispatch. */
void gf_tfunc_08000450(void);
void gf_tfunc_08000460(void);
void gf_afunc_08000500(void);

/* Thumb POP {R7}; POP {R0}; BX R0 in the ROM. */
void gf_tfunc_08000450(void) {
    /* A nonzero value asks to continue inside this function. It is cleared before the jump so that
       a later entry does not resume again. 0x08000454, for example, goes straight to the BX, past
       both pops and the entry hook; an address without a case runs from the top. */
    if (g_runtime_resume_pc) {
        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;
        switch (_resume) {
        case 0x08000452u: goto L_08000452;
        case 0x08000454u: goto L_08000454;
        default: break;
        }
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000450u);
    /* 08000450  pop {r7} */
    {
    g_cpu.R[15] = 0x08000450u;
    /* Returns before any register but R[15] has changed, so R[15] names an instruction that has
       not run yet. */
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000450 = 2u + (uint32_t)g_runtime_waits.n16[8];
    uint32_t _b_08000450 = g_cpu.R[13];
    uint32_t _a_08000450 = _b_08000450;
    /* The final stack pointer is fixed before the load and written back after it: with R[13] at
       0x03007F00 the word comes from there and R[13] ends at 0x03007F04. */
    uint32_t _fb_08000450 = _b_08000450 + 4u;
    uint32_t _lo_08000450 = _a_08000450;
    uint32_t _ba_08000450 = 0u;
    /* The data cost is kept in its own sum because it is needed twice, in the total and, plus one,
       in the prefetch adjustment. */
    _ba_08000450 += runtime_mem_cycles(_a_08000450 & ~3u, 4u, 0u);
    _cyc_08000450 += _ba_08000450;
    _cyc_08000450 += runtime_prefetch_adjust(_ba_08000450 + 1u, _lo_08000450, 0x08000450u, 1u);
    g_cpu.R[7] = bus_read_u32(_a_08000450 & ~3u);
    _a_08000450 += 4u;
    g_cpu.R[13] = _fb_08000450;
    g_cpu.R[15] = 0x08000452u;
    runtime_tick(_cyc_08000450);
    }
L_08000452:
    /* 08000452  pop {r0} */
    {
    g_cpu.R[15] = 0x08000452u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000452 = 2u + (uint32_t)g_runtime_waits.n16[8];
    uint32_t _b_08000452 = g_cpu.R[13];
    uint32_t _a_08000452 = _b_08000452;
    uint32_t _fb_08000452 = _b_08000452 + 4u;
    uint32_t _lo_08000452 = _a_08000452;
    uint32_t _ba_08000452 = 0u;
    _ba_08000452 += runtime_mem_cycles(_a_08000452 & ~3u, 4u, 0u);
    _cyc_08000452 += _ba_08000452;
    _cyc_08000452 += runtime_prefetch_adjust(_ba_08000452 + 1u, _lo_08000452, 0x08000452u, 1u);
    /* This word is the address the BX below jumps to, bit 0 included. */
    g_cpu.R[0] = bus_read_u32(_a_08000452 & ~3u);
    _a_08000452 += 4u;
    g_cpu.R[13] = _fb_08000452;
    g_cpu.R[15] = 0x08000454u;
    runtime_tick(_cyc_08000452);
    }
L_08000454:
    /* 08000454  bx r0 */
    {
    g_cpu.R[15] = 0x08000454u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000454 = 3u + (uint32_t)g_runtime_waits.s16[8];
    uint32_t _bxt_08000454 = g_cpu.R[0];
    g_cpu.R[15] = _bxt_08000454 & ~1u;
    /* Bit 0 of the target picks the instruction set and is not part of the address: 0x08000501
       gives R[15] 0x08000500 with the Thumb bit set, while an even target clears the bit. */
    if (_bxt_08000454 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;
    _cyc_08000454 += runtime_refill_cycles(_bxt_08000454 & ~1u, _bxt_08000454 & 1u);
    runtime_tick(_cyc_08000454);
    /* Asked only once R[15] and the Thumb bit are final. If it says so, the C return takes control
       back to the caller, and no new dispatch is made. */
    if (runtime_call_should_return(g_cpu.R[15])) return;
    HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000454);
    g_cpu.R[15] = 0x08000456u;
    runtime_tick(_cyc_08000454);
    }
    /* fall-through to 0x08000456 */
    g_cpu.R[15] = 0x08000456u;
    runtime_dispatch(0x08000456u);
    return;
}

/* Thumb, hooked entry: a counting loop closed by an idle-loop candidate, a
 * jump to a known function, a call, SWI 5, a store, an unlowered operation
 * and a computed jump. */
void gf_tfunc_08000460(void) {
    if (g_runtime_resume_pc) {
        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;
        switch (_resume) {
        case 0x08000462u: goto L_08000462;
        case 0x08000464u: goto L_08000464;
        case 0x08000466u: goto L_08000466;
        case 0x08000468u: goto L_08000468;
        case 0x0800046Au: goto L_0800046A;
        case 0x0800046Cu: goto L_0800046C;
        case 0x0800046Eu: goto L_0800046E;
        case 0x08000470u: goto L_08000470;
        default: break;
        }
    }
    /* A nonzero answer skips the whole body, the entry hook included. Both calls sit above
       L_08000460, so turns of the loop do not repeat them. */
    if (gba_mod_function_entry(0x08000460u, 1u, &g_cpu)) return;
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000460u);
L_08000460:
    /* 08000460  adds r0, #1 */
    {
    g_cpu.R[15] = 0x08000460u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000460 = 1u + (uint32_t)g_runtime_waits.s16[8];
    /* The addend is what this call returns, not the literal 1, so the sum and the flags must both
       use the local. */
    uint32_t _imm_08000460 = runtime_thumb_alu_immediate(0x08000460u, 0x00000001u);
    uint32_t _rn_08000460 = g_cpu.R[0];
    uint32_t _r_08000460;
    _r_08000460 = _rn_08000460 + _imm_08000460;
    /* The flags decide the two branches that follow: 0xFFFFFFFF plus 1 gives 0 and sets Z, which
       ends the loop. */
    arm_set_nzcv_add(_rn_08000460, _imm_08000460, _r_08000460);
    g_cpu.R[0] = _r_08000460;
    g_cpu.R[15] = 0x08000462u;
    runtime_tick(_cyc_08000460);
    }
L_08000462:
    /* 08000462  bne 0x08000460 */
    {
    g_cpu.R[15] = 0x08000462u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000462 = 1u + (uint32_t)g_runtime_waits.s16[8];
    if (arm_cond_passes(0x1u)) {
        _cyc_08000462 = 1u + (uint32_t)g_runtime_waits.s16[8];
        g_cpu.R[15] = 0x08000460u;
        /* A taken branch also pays for refilling the pipeline: with s16 at 2 and n16 at 4 it costs
           3 + 4 + 2 = 9, against 3 when not taken. */
        _cyc_08000462 += (uint32_t)g_runtime_waits.n16[8] + (uint32_t)g_runtime_waits.s16[8];
        if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000462u, 0x08000460u, 0u, 0u);
        runtime_tick(_cyc_08000462);
        /* Called after the tick, with R[15] already at the loop head, so the runtime sees the
           turn's cycles and a consistent PC before the next turn. */
        runtime_idle_backedge(0x08000460u);
        goto L_08000460;
    }
    g_cpu.R[15] = 0x08000464u;
    runtime_tick(_cyc_08000462);
    }
L_08000464:
    /* 08000464  beq 0x08000450 */
    {
    g_cpu.R[15] = 0x08000464u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000464 = 1u + (uint32_t)g_runtime_waits.s16[8];
    /* EQ is the opposite of the BNE above, so falling out of the loop with the flags unchanged
       takes this branch. The other path matters when execution resumes here with Z clear. */
    if (arm_cond_passes(0x0u)) {
        _cyc_08000464 = 1u + (uint32_t)g_runtime_waits.s16[8];
        g_cpu.R[15] = 0x08000450u;
        _cyc_08000464 += (uint32_t)g_runtime_waits.n16[8] + (uint32_t)g_runtime_waits.s16[8];
        runtime_tick(_cyc_08000464);
        HALVANE_TAIL_CALL(gf_tfunc_08000450);
    }
    g_cpu.R[15] = 0x08000466u;
    runtime_tick(_cyc_08000464);
    }
L_08000466:
    /* 08000466  bl 0x08000500 (hi) */
    {
    g_cpu.R[15] = 0x08000466u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000466 = 1u + (uint32_t)g_runtime_waits.s16[8];
    /* The first half of BL leaves a partial target in R[14], here 0x08000466 + 4. Keeping it in
       g_cpu lets the second half be resumed on its own. */
    g_cpu.R[14] = 0x0800046Au;
    g_cpu.R[15] = 0x08000468u;
    runtime_tick(_cyc_08000466);
    }
L_08000468:
    /* 08000468  bl 0x08000500 (lo) */
    {
    g_cpu.R[15] = 0x08000468u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000468 = 3u + (uint32_t)g_runtime_waits.s16[8];
    /* Must be read before R[14] is overwritten: 0x0800046A + 0x96 = 0x08000500. R[14] then becomes
       the return address with bit 0 set for Thumb. */
    uint32_t _blt_08000468 = (g_cpu.R[14] + 0x00000096u) & ~1u;
    g_cpu.R[14] = 0x0800046Bu;
    g_cpu.R[15] = _blt_08000468;
    /* Registered before the dispatch, so the callee's return can be recognised; the address is
       given without the Thumb bit. */
    runtime_call_push_return(0x0800046Au);
    _cyc_08000468 += runtime_refill_cycles(_blt_08000468, 1u);
    runtime_tick(_cyc_08000468);
    /* These cycles have been ticked already; zeroing them keeps the tick after the call from
       charging them twice. */
    _cyc_08000468 = 0u;
    runtime_dispatch(_blt_08000468);
    /* The callee may end somewhere other than the return address. The registered return is then
       withdrawn, and R[15] is left as it is for the caller to act on. */
    if (g_cpu.R[15] != 0x0800046Au) { runtime_call_cancel_return(0x0800046Au); return; }
    g_cpu.R[15] = 0x0800046Au;
    runtime_tick(_cyc_08000468);
    }
L_0800046A:
    /* 0800046A  swi 0x05 */
    {
    g_cpu.R[15] = 0x0800046Au;
    if (runtime_break_traced()) return;
    uint32_t _cyc_0800046A = 1u + (uint32_t)g_runtime_waits.s16[8];
    /* R[15] is moved past the SWI first, so the handler is entered with the address to continue
       at. */
    g_cpu.R[15] = 0x0800046Cu;
    HALVANE_TAIL_SWI(0x00000005u);
    g_cpu.R[15] = 0x0800046Cu;
    runtime_tick(_cyc_0800046A);
    }
L_0800046C:
    /* 0800046C  strh r1, [r2, #0] */
    {
    g_cpu.R[15] = 0x0800046Cu;
    if (runtime_break_traced()) return;
    uint32_t _cyc_0800046C = 1u + (uint32_t)g_runtime_waits.n16[8];
    uint32_t _ea_0800046C = g_cpu.R[2];
    /* The cost is fixed before the store, so a store that changes the wait table does not alter
       its own price. The access is aligned: 0x02000001 writes at 0x02000000. */
    uint32_t _mc_0800046C = runtime_mem_cycles(_ea_0800046C & ~1u, 2u, 0u);
    _cyc_0800046C += _mc_0800046C;
    _cyc_0800046C += runtime_prefetch_adjust(_mc_0800046C, _ea_0800046C, 0x0800046Cu, 1u);
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x0800046Cu, _ea_0800046C & ~1u, (uint32_t)(g_cpu.R[1] & 0xFFFFu), 2u);
    bus_write_u16(_ea_0800046C & ~1u, (uint16_t)(g_cpu.R[1] & 0xFFFFu));
    g_cpu.R[15] = 0x0800046Eu;
    runtime_tick(_cyc_0800046C);
    }
L_0800046E:
    /* 0800046E  blx r3 */
    {
    g_cpu.R[15] = 0x0800046Eu;
    if (runtime_break_traced()) return;
    uint32_t _cyc_0800046E = 1u + (uint32_t)g_runtime_waits.s16[8];
    runtime_unimplemented_op("blx", 0x0800046Eu);
    return;
    g_cpu.R[15] = 0x08000470u;
    runtime_tick(_cyc_0800046E);
    }
L_08000470:
    /* 08000470  mov pc, r4 */
    {
    g_cpu.R[15] = 0x08000470u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000470 = 3u + (uint32_t)g_runtime_waits.s16[8];
    uint32_t _v_08000470 = g_cpu.R[4];
    /* Unlike BX, a move to PC keeps the instruction set: bit 0 is dropped, the CPSR is not
       touched, and the refill is priced as Thumb. */
    g_cpu.R[15] = _v_08000470 & ~1u;
    _cyc_08000470 += runtime_refill_cycles(_v_08000470 & ~1u, 1u);
    runtime_tick(_cyc_08000470);
    HALVANE_TAIL_DISPATCH(_v_08000470 & ~1u);
    g_cpu.R[15] = 0x08000472u;
    runtime_tick(_cyc_08000470);
    }
    /* fall-through to 0x08000472 */
    g_cpu.R[15] = 0x08000472u;
    runtime_dispatch(0x08000472u);
    return;
}

/* ARM without resume points: a conditional MUL and an exception return. */
void gf_afunc_08000500(void) {
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000500u);
    /* 08000500  mulne r0, r1, r2 */
    g_cpu.R[15] = 0x08000500u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000500 = 1u + (uint32_t)g_runtime_waits.s32[8];
    if (arm_cond_passes(0x1u)) {
        /* Replaces the cost of a failed condition instead of adding to it; a skipped MUL pays just
           1 + s32. */
        _cyc_08000500 = 1u + (uint32_t)g_runtime_waits.n32[8];
        uint32_t _mw_08000500 = runtime_mul_cycles(g_cpu.R[2], 1u, 0u);
        _cyc_08000500 += _mw_08000500;
        _cyc_08000500 += runtime_prefetch_adjust(_mw_08000500, 0x00000000u, 0x08000500u, 0u);
        /* Keeps the low 32 bits, so 0x10000 times 0x10000 gives 0. The flags stay as they were,
           since this form does not set them. */
        uint32_t _r_08000500 = g_cpu.R[1] * g_cpu.R[2];
        g_cpu.R[0] = _r_08000500;
    }
    g_cpu.R[15] = 0x08000504u;
    runtime_tick(_cyc_08000500);
    /* 08000504  subs pc, lr, #4 */
    g_cpu.R[15] = 0x08000504u;
    if (runtime_break_traced()) return;
    uint32_t _cyc_08000504 = 3u + (uint32_t)g_runtime_waits.s32[8];
    uint32_t _pc_08000504 = g_cpu.R[14] - 0x00000004u;
    /* Charged before the return, because SUBS to PC also restores the CPSR and so changes the
       state the CPU runs in. With R[14] at 0x08000104 execution goes on at 0x08000100. */
    runtime_tick(3u + runtime_exception_return_refill(_pc_08000504));
    runtime_exception_return(_pc_08000504);
    return;
    g_cpu.R[15] = 0x08000508u;
    runtime_tick(_cyc_08000504);
    /* fall-through to 0x08000508 */
    g_cpu.R[15] = 0x08000508u;
    runtime_dispatch(0x08000508u);
    return;
}
