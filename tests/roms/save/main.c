/* Save chips, run twice on one battery file. The chip is the one the
   header's marker names (SRAM, Flash 64/128 KiB, EEPROM 8 KiB by DMA 3).
   The first run finds the chip blank, checks what the chip answers to its
   commands and leaves a pattern; the second run finds the pattern and
   checks it survived. value[4] of the results block is the run (1 or 2).
   Case numbers: 0x1xx first run, 0x2xx second run, 0x3xx chip commands. */
#include "gba_regs.h"

#define SAVE 0x0E000000u
#define EEPROM 0x0D000000u
#define RUN_MAGIC 0x5Au

enum chip { NONE, SRAM, FLASH64, FLASH128, EEPROM8K };

/* `text` is the marker with every letter one higher, so that the program
   does not carry the markers itself. */
static int rom_has(const char* text) {
    const volatile uint8_t* rom = (const volatile uint8_t*)0x08000000u;
    for (uint32_t at = 0xC0; at < 0x20000; at += 4) {
        uint32_t i = 0;
        while (text[i] != 0 && rom[at + i] == (uint8_t)(text[i] - 1))
            ++i;
        if (text[i] == 0)
            return 1;
    }
    return 0;
}

static enum chip which_chip(void) {
    if (rom_has("TSBN`W"))
        return SRAM;
    if (rom_has("GMBTI623`W"))
        return FLASH64;
    if (rom_has("GMBTI2N`W"))
        return FLASH128;
    if (rom_has("FFQSPN`W"))
        return EEPROM8K;
    return NONE;
}

static uint8_t pattern(uint32_t i) {
    return (uint8_t)(i * 7 + 3);
}

/* --- Flash: commands at 0x5555 / 0x2AAA --- */
static void flash_cmd(uint8_t c) {
    REG8(SAVE + 0x5555) = 0xAA;
    REG8(SAVE + 0x2AAA) = 0x55;
    REG8(SAVE + 0x5555) = c;
}

static void flash_wait(uint32_t at, uint8_t want) {
    for (uint32_t i = 0; i < 100000 && REG8(SAVE + at) != want; ++i) {
    }
}

static void flash_program(uint32_t at, uint8_t v) {
    flash_cmd(0xA0);
    REG8(SAVE + at) = v;
    flash_wait(at, v);
}

static void flash_erase_sector(uint32_t at) {
    flash_cmd(0x80);
    REG8(SAVE + 0x5555) = 0xAA;
    REG8(SAVE + 0x2AAA) = 0x55;
    REG8(SAVE + at) = 0x30;
    flash_wait(at, 0xFF);
}

static void flash_bank(uint32_t bank) {
    flash_cmd(0xB0);
    REG8(SAVE) = (uint8_t)bank;
}

/* --- EEPROM: requests and answers one bit per halfword, moved by DMA 3 --- */
static uint16_t bits[81];

static void dma3_halfwords(const volatile void* src, volatile void* dst, uint32_t n) {
    REG32(REG_DMASAD(3)) = (uint32_t)src;
    REG32(REG_DMADAD(3)) = (uint32_t)dst;
    REG16(REG_DMACNT_L(3)) = (uint16_t)n;
    REG16(REG_DMACNT_H(3)) = DMA_ENABLE;
}

static uint32_t put_request(uint32_t read, uint32_t block) {
    uint32_t n = 0;
    bits[n++] = 1;
    bits[n++] = read ? 1 : 0;
    for (int b = 13; b >= 0; --b)
        bits[n++] = (block >> b) & 1;
    return n;
}

static void eeprom_write(uint32_t block, const uint8_t* data) {
    uint32_t n = put_request(0, block);
    for (uint32_t i = 0; i < 64; ++i)
        bits[n++] = (data[i / 8] >> (7 - i % 8)) & 1;
    bits[n++] = 0;
    dma3_halfwords(bits, (void*)EEPROM, n);
    /* Busy until it reads 1. */
    for (uint32_t i = 0; i < 100000 && (REG16(EEPROM) & 1) == 0; ++i) {
    }
}

static void eeprom_read(uint32_t block, uint8_t* data) {
    uint32_t n = put_request(1, block);
    bits[n++] = 0;
    dma3_halfwords(bits, (void*)EEPROM, n);
    dma3_halfwords((void*)EEPROM, bits, 68);
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t v = 0;
        for (uint32_t b = 0; b < 8; ++b)
            v = (uint8_t)((v << 1) | (bits[4 + i * 8 + b] & 1));
        data[i] = v;
    }
}

/* --- One byte interface over every chip, for the pattern --- */
static enum chip chip;

static uint8_t chip_read(uint32_t at) {
    if (chip == EEPROM8K) {
        uint8_t block[8];
        eeprom_read(at / 8, block);
        return block[at % 8];
    }
    return REG8(SAVE + at);
}

/* The pattern covers 0x100 bytes at 0x100 (EEPROM: blocks 32-63), the run
   marker is byte 0x10; Flash 128 KiB also gets bytes in bank 1. */
static void write_pattern(void) {
    if (chip == EEPROM8K) {
        uint8_t block[8];
        for (uint32_t b = 0; b < 32; ++b) {
            for (uint32_t i = 0; i < 8; ++i)
                block[i] = pattern(0x100 + b * 8 + i);
            eeprom_write(32 + b, block);
        }
        for (uint32_t i = 0; i < 8; ++i)
            block[i] = i == 0 ? RUN_MAGIC : 0;
        eeprom_write(2, block);
        return;
    }
    for (uint32_t i = 0; i < 0x100; ++i) {
        if (chip == SRAM)
            REG8(SAVE + 0x100 + i) = pattern(0x100 + i);
        else
            flash_program(0x100 + i, pattern(0x100 + i));
    }
    if (chip == FLASH128) {
        flash_bank(1);
        for (uint32_t i = 0; i < 16; ++i)
            flash_program(0x100 + i, (uint8_t)~pattern(0x100 + i));
        flash_bank(0);
    }
    if (chip == SRAM)
        REG8(SAVE + 0x10) = RUN_MAGIC;
    else
        flash_program(0x10, RUN_MAGIC);
}

static void check_pattern(uint32_t base) {
    for (uint32_t i = 0; i < 0x100; ++i)
        if (!check(base + 1, chip_read(0x100 + i), pattern(0x100 + i)))
            break;
    if (chip == FLASH128) {
        /* Bank 1 holds its own bytes; bank 0 is back afterwards. */
        flash_bank(1);
        for (uint32_t i = 0; i < 16; ++i)
            if (!check(base + 2, REG8(SAVE + 0x100 + i), (uint8_t)~pattern(0x100 + i)))
                break;
        check(base + 3, REG8(SAVE + 0x10), 0xFF);
        flash_bank(0);
        check(base + 4, REG8(SAVE + 0x10), RUN_MAGIC);
    }
}

static void flash_commands(void) {
    /* ID mode: maker, device; then back to reading the array. */
    uint8_t before = REG8(SAVE);
    flash_cmd(0x90);
    uint8_t maker = REG8(SAVE), device = REG8(SAVE + 1);
    flash_cmd(0xF0);
    check(0x301, maker, 0xC2);
    check(0x302, device, chip == FLASH64 ? 0x1C : 0x09);
    check(0x303, REG8(SAVE), before);

    /* Program an erased byte; a sector erase sets its 4 KiB back to 0xFF
       and leaves the next sector alone. */
    flash_program(0x3000, 0x3C);
    check(0x304, REG8(SAVE + 0x3000), 0x3C);
    flash_program(0x4000, 0x42);
    flash_erase_sector(0x3000);
    check(0x305, REG8(SAVE + 0x3000), 0xFF);
    check(0x306, REG8(SAVE + 0x3FFF), 0xFF);
    check(0x307, REG8(SAVE + 0x4000), 0x42);

    /* Chip erase. */
    flash_cmd(0x80);
    flash_cmd(0x10);
    flash_wait(0x4000, 0xFF);
    check(0x308, REG8(SAVE + 0x4000), 0xFF);
    /* A write outside a command sequence changes nothing. */
    REG8(SAVE + 0x20) = 0x00;
    check(0x309, REG8(SAVE + 0x20), 0xFF);
}

static void eeprom_commands(void) {
    /* A block written and read back, and its neighbour untouched. */
    static const uint8_t block[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
    uint8_t got[8];
    eeprom_write(5, block);
    eeprom_read(5, got);
    for (uint32_t i = 0; i < 8; ++i)
        check(0x311 + i, got[i], block[i]);
    eeprom_read(6, got);
    check(0x319, got[0], 0xFF);
    /* Without a pending read the chip answers 1 (ready). */
    check(0x31A, REG16(EEPROM) & 1, 1);
}

static void sram_commands(void) {
    REG8(SAVE + 0x7FFF) = 0x81;
    check(0x321, REG8(SAVE + 0x7FFF), 0x81);
    /* 32 KiB: the chip repeats above it. */
    check(0x322, REG8(SAVE + 0xFFFF), 0x81);
    REG8(SAVE + 0x7FFF) = 0xFF;
}

int main(void) {
    REG16(0x04000204u) = 0x4317; /* WAITCNT as games set it: SRAM 8 waits, ROM 3/1, prefetch */
    chip = which_chip();
    check(0x001, chip != NONE, 1);
    uint32_t run = 0;
    if (chip != NONE) {
        run = chip_read(0x10) == RUN_MAGIC ? 2 : 1;
        if (run == 1) {
            /* Blank chip: every byte reads erased. */
            check(0x101, chip_read(0x100), 0xFF);
            check(0x102, chip_read(0x1FF), 0xFF);
            if (chip == SRAM)
                sram_commands();
            else if (chip == EEPROM8K)
                eeprom_commands();
            else
                flash_commands();
            write_pattern();
            check_pattern(0x110);
        } else {
            check_pattern(0x200);
        }
    }
    verdict_show();
    results_put(run);
    results_finish();
}
