/* KEYINPUT and halting. The keypad part reads the released state, then
   asks for A+START to be held (the request word at 0x0203FE00 is for an
   in-process harness; a recorded input does the same) and waits up to 600
   frames for them, checks KEYINPUT (active low) while they are held, and
   waits again for them to be let go.
   Halting: SWI 0x02 and a HALTCNT write both sleep until IE & IF, even with
   IME off (then nothing is served and the program goes on); a halt with an
   interrupt already pending returns at once.
   Case numbers: 0x1xx keypad, 0x2xx halt. */
#include "gba_regs.h"
#include "irq.h"

#define KEY_REQUEST 0x0203FE00u
#define KEY_A 0x0001u
#define KEY_START 0x0008u
#define KEYS_RELEASED 0x03FFu

/* Frames waited until KEYINPUT reads `want`, at most `frames`. */
static uint32_t wait_keys(uint32_t want, uint32_t frames) {
    uint32_t n = 0;
    while (REG16(REG_KEYINPUT) != want && n < frames) {
        bios_vblank_intr_wait();
        ++n;
    }
    return n;
}

static void keypad(void) {
    check(0x101, REG16(REG_KEYINPUT), KEYS_RELEASED);
    /* KEYINPUT is read-only. */
    REG16(REG_KEYINPUT) = 0;
    check(0x102, REG16(REG_KEYINPUT), KEYS_RELEASED);

    REG16(REG_DISPSTAT) = 0x0008;
    REG16(REG_IE) = IRQ_VBLANK;
    REG32(KEY_REQUEST) = KEY_A | KEY_START;
    wait_keys(KEYS_RELEASED & ~(KEY_A | KEY_START), 600);
    check(0x103, REG16(REG_KEYINPUT), KEYS_RELEASED & ~(KEY_A | KEY_START));
    REG32(KEY_REQUEST) = 0;
    wait_keys(KEYS_RELEASED, 600);
    check(0x104, REG16(REG_KEYINPUT), KEYS_RELEASED);
    REG16(REG_DISPSTAT) = 0;
    REG16(REG_IE) = 0;
}

static uint32_t halt_with_timer(uint32_t by_swi) {
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_L(1)) = 0;
    REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_CASCADE;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE; /* cycles while asleep */
    REG16(REG_TMCNT_L(2)) = 0x0000;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | TM_IRQ | 1; /* wakes after 65536 * 64 cycles */
    if (by_swi)
        bios_halt();
    else
        REG8(REG_HALTCNT) = 0;
    REG16(REG_TMCNT_H(0)) = 0;
    uint32_t slept = ((uint32_t)REG16(REG_TMCNT_L(1)) << 16) | REG16(REG_TMCNT_L(0));
    REG16(REG_TMCNT_H(1)) = 0;
    REG16(REG_TMCNT_H(2)) = 0;
    return slept;
}

static void halting(void) {
    const uint32_t wake = 65536u * 64u;
    /* Served: IME on. */
    REG16(REG_IE) = IRQ_TIMER(2);
    REG16(REG_IME) = 1;
    irq_count[5] = 0;
    uint32_t slept = halt_with_timer(1);
    check_range(0x201, slept, wake - 2048, wake + 2048);
    check(0x202, irq_count[5], 1);
    irq_count[5] = 0;
    slept = halt_with_timer(0);
    check_range(0x203, slept, wake - 2048, wake + 2048);
    check(0x204, irq_count[5], 1);

    /* IME off: IE & IF still wakes it, nothing is served. */
    REG16(REG_IME) = 0;
    irq_count[5] = 0;
    slept = halt_with_timer(0);
    check_range(0x205, slept, wake - 2048, wake + 2048);
    check(0x206, irq_count[5], 0);
    check(0x207, REG16(REG_IF) & IRQ_TIMER(2), IRQ_TIMER(2));

    /* Already pending (IF still set from above): no sleep at all. */
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
    bios_halt();
    REG16(REG_TMCNT_H(0)) = 0;
    check_range(0x208, REG16(REG_TMCNT_L(0)), 0, 2000);
    REG16(REG_IF) = 0xFFFF;
    REG16(REG_IME) = 1;
    REG16(REG_IE) = 0;
}

int main(void) {
    irq_install();
    cpu_irq_enable(1);
    REG16(REG_IME) = 1;
    keypad();
    halting();
    verdict_show();
    results_finish();
}
