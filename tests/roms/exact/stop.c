/* The keypad request and STOP. KEYCNT selects keys in bits 0-9 and asks for
   the request (IF bit 12) when any of them (OR) or all of them (AND, bit 15)
   are held, with bit 14 set; the keys change under it or it is written while
   they are held. A byte write of bit 7 to HALTCNT stops: no halt's wake-up
   (a pending, enabled timer request) ends it, only a keypad, serial or
   cartridge one, and meanwhile the picture and the timers stand.
   Keys are asked for through the request word at 0x0203FE00, as keys_halt.
   Case numbers: 0x1xx keypad request, 0x2xx STOP. */
#include "gba_regs.h"
#include "irq.h"

#define KEY_REQUEST 0x0203FE00u
#define KEY_A 0x0001u
#define KEY_B 0x0002u
#define KEYS_RELEASED 0x03FFu
#define KEYCNT_IRQ 0x4000u
#define KEYCNT_AND 0x8000u

static void wait_keys(uint32_t held) {
    REG32(KEY_REQUEST) = held;
    for (uint32_t n = 0; REG16(REG_KEYINPUT) != (KEYS_RELEASED & ~held) && n < 600; ++n)
        bios_vblank_intr_wait();
}

static uint32_t keypad_flag(void) {
    return REG16(REG_IF) & IRQ_KEYPAD;
}

static void keypad_request(void) {
    REG16(REG_DISPSTAT) = 0x0008;
    REG16(REG_IE) = IRQ_VBLANK; /* the keypad request is flagged, not served */
    REG16(REG_IF) = IRQ_KEYPAD;
    REG16(REG_KEYCNT) = KEYCNT_IRQ | KEYCNT_AND | KEY_A | KEY_B;
    wait_keys(KEY_A);
    check(0x101, keypad_flag(), 0); /* AND: B is not held */
    wait_keys(KEY_A | KEY_B);
    check(0x102, keypad_flag(), IRQ_KEYPAD);
    REG16(REG_IF) = IRQ_KEYPAD;
    REG16(REG_KEYCNT) = KEYCNT_IRQ | KEY_B; /* written while B is held */
    check(0x103, keypad_flag(), IRQ_KEYPAD);
    REG16(REG_IF) = IRQ_KEYPAD;
    REG16(REG_KEYCNT) = KEY_A | KEY_B; /* no request enable */
    check(0x104, keypad_flag(), 0);
    REG8(REG_KEYCNT + 1) = KEYCNT_IRQ >> 8; /* its high byte alone */
    check(0x105, keypad_flag(), IRQ_KEYPAD);
    REG16(REG_KEYCNT) = 0;
    wait_keys(0);
    REG16(REG_IF) = IRQ_KEYPAD;
}

/* Cycles counted by timers 0 and 1 across a STOP woken by A. */
static uint32_t stop_until_a(uint32_t* lines) {
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_L(1)) = 0;
    REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_CASCADE;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
    const uint32_t line = REG16(REG_VCOUNT);
    REG32(KEY_REQUEST) = KEY_A;
    REG8(REG_HALTCNT) = 0x80;
    *lines = (REG16(REG_VCOUNT) + 228 - line) % 228;
    REG16(REG_TMCNT_H(0)) = 0;
    const uint32_t ran = ((uint32_t)REG16(REG_TMCNT_L(1)) << 16) | REG16(REG_TMCNT_L(0));
    REG16(REG_TMCNT_H(1)) = 0;
    return ran;
}

static void stop(void) {
    uint32_t lines = 0;
    REG16(REG_KEYCNT) = KEYCNT_IRQ | KEY_A;

    /* IME off, a timer request pending and enabled: a halt would not sleep. */
    REG16(REG_IME) = 0;
    REG16(REG_TMCNT_L(2)) = 0xFFF0;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | TM_IRQ;
    spin(100);
    REG16(REG_TMCNT_H(2)) = 0;
    check(0x201, REG16(REG_IF) & IRQ_TIMER(2), IRQ_TIMER(2));
    REG16(REG_IE) = IRQ_TIMER(2) | IRQ_KEYPAD;
    uint32_t ran = stop_until_a(&lines);
    check(0x202, REG16(REG_KEYINPUT), KEYS_RELEASED & ~KEY_A); /* slept until A */
    check(0x203, keypad_flag(), IRQ_KEYPAD);
    check_range(0x204, ran, 1, 2000); /* the timers stood */
    check_range(0x205, lines, 0, 1);  /* and the picture */
    REG16(REG_IF) = 0xFFFF;
    REG16(REG_IE) = IRQ_VBLANK;
    REG16(REG_IME) = 1;
    wait_keys(0);

    /* Served: the keypad handler runs once on the wake. */
    REG16(REG_IE) = IRQ_KEYPAD;
    irq_count[12] = 0;
    ran = stop_until_a(&lines);
    check(0x206, irq_count[12], 1);
    check_range(0x207, ran, 1, 4000);
    check_range(0x208, lines, 0, 1);
    REG16(REG_KEYCNT) = 0;
    REG16(REG_IE) = IRQ_VBLANK;
    wait_keys(0);
    REG16(REG_IE) = 0;
    REG16(REG_DISPSTAT) = 0;
}

int main(void) {
    irq_install();
    cpu_irq_enable(1);
    REG16(REG_IME) = 1;
    keypad_request();
    stop();
    verdict_show();
    results_finish();
}
