/* The cartridge clock over the GPIO pins (0 clock, 1 data, 2 select):
   reset, the status register written and read, a date and time written and
   read back (the seconds may have moved on by one), and the time-only read.
   Case numbers: 0x1xx port, 0x2xx status, 0x3xx date and time. */
#include "gba_regs.h"

#define GPIO_DATA 0x080000C4u
#define GPIO_DIR 0x080000C6u
#define GPIO_CNT 0x080000C8u

static void pins(uint16_t v) {
    REG16(GPIO_DATA) = v;
}

static void begin(void) {
    pins(1); /* clock high, select low */
    pins(5); /* select high */
}

static void end(void) {
    pins(1);
}

/* The command byte goes most significant bit first. */
static void send_command(uint8_t c) {
    REG16(GPIO_DIR) = 7;
    for (int i = 7; i >= 0; --i) {
        uint16_t bit = (uint16_t)(((c >> i) & 1) << 1);
        pins(4 | bit);
        pins(5 | bit);
    }
}

/* Data bytes go least significant bit first. */
static void send_byte(uint8_t v) {
    REG16(GPIO_DIR) = 7;
    for (int i = 0; i < 8; ++i) {
        uint16_t bit = (uint16_t)(((v >> i) & 1) << 1);
        pins(4 | bit);
        pins(5 | bit);
    }
}

static uint8_t receive_byte(void) {
    REG16(GPIO_DIR) = 5; /* data pin from the clock */
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        pins(4);
        pins(5);
        v |= (uint8_t)(((REG16(GPIO_DATA) >> 1) & 1) << i);
    }
    return v;
}

static void command(uint8_t c, const uint8_t* out, uint8_t* in, uint32_t n) {
    begin();
    send_command(c);
    for (uint32_t i = 0; i < n; ++i) {
        if (out)
            send_byte(out[i]);
        else
            in[i] = receive_byte();
    }
    end();
}

static uint32_t from_bcd(uint8_t v) {
    return (v >> 4) * 10u + (v & 15u);
}

int main(void) {
    /* The port reads back only once made readable. */
    REG16(GPIO_CNT) = 1;
    REG16(GPIO_DIR) = 7;
    pins(1);
    check(0x101, REG16(GPIO_DATA) & 7, 1);
    check(0x102, REG16(GPIO_DIR) & 0xF, 7);

    /* Reset (command 0x60) clears the status; 24-hour mode written and read. */
    command(0x60, 0, 0, 0);
    uint8_t status = 0xAA;
    command(0x63, 0, &status, 1);
    check(0x201, status, 0x00);
    const uint8_t mode24 = 0x40;
    command(0x62, &mode24, 0, 1);
    command(0x63, 0, &status, 1);
    check(0x202, status, 0x40);

    /* 2024-02-29, a Thursday (4), 09:41:07. */
    const uint8_t set[7] = {0x24, 0x02, 0x29, 0x04, 0x09, 0x41, 0x07};
    command(0x64, set, 0, 7);
    uint8_t got[7];
    command(0x65, 0, got, 7);
    check(0x301, got[0], 0x24);
    check(0x302, got[1], 0x02);
    check(0x303, got[2], 0x29);
    check(0x304, got[3] & 7, 0x04);
    check(0x305, got[4], 0x09);
    check(0x306, got[5], 0x41);
    check_range(0x307, from_bcd(got[6]), 7, 8);

    uint8_t t[3];
    command(0x67, 0, t, 3);
    check(0x308, t[0], 0x09);
    check(0x309, t[1], 0x41);
    check_range(0x30A, from_bcd(t[2]), 7, 8);

    /* Every field is valid BCD. */
    uint32_t bad = 0;
    for (uint32_t i = 0; i < 7; ++i)
        if ((got[i] & 15) > 9 || (got[i] >> 4) > 9)
            bad |= 1u << i;
    check(0x30B, bad & ~0x10u, 0);
    verdict_show();
    results_finish();
}
