/* The demo program the default build translates and the run command plays:
   a tiled background that scrolls every frame, a few sprites that move, a
   square-wave tone, a boot counter kept in battery-backed SRAM and a seconds
   byte beside it that changes once a second, so the battery save has something
   to write while the game runs. Along the top, sprites show the frame counter
   (six digits, the value[1] below) and the ten keys (A B Select Start Right
   Left Up Down R L: white when held), so a picture says which frame and input
   it shows. Frames are paced by the VBlank interrupt
   through the BIOS's VBlankIntrWait.

   Results block: value[0] = boot count read from SRAM (before this boot's
   increment), value[1] = frames shown, updated every VBlank. The keypad as
   read after each VBlank is kept at KEY_COPY in IWRAM, so a remote client can
   see the keys the program saw. */
#include "results.h"

#define REG8(a) (*(volatile uint8_t*)(a))
#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))

#define REG_DISPCNT REG16(0x04000000u)
#define REG_DISPSTAT REG16(0x04000004u)
#define REG_BG0CNT REG16(0x04000008u)
#define REG_BG0HOFS REG16(0x04000010u)
#define REG_BG0VOFS REG16(0x04000012u)
#define REG_SOUND1CNT_L REG16(0x04000060u)
#define REG_SOUND1CNT_H REG16(0x04000062u)
#define REG_SOUND1CNT_X REG16(0x04000064u)
#define REG_SOUNDCNT_L REG16(0x04000080u)
#define REG_SOUNDCNT_H REG16(0x04000082u)
#define REG_SOUNDCNT_X REG16(0x04000084u)
#define REG_KEYINPUT REG16(0x04000130u)
#define REG_IE REG16(0x04000200u)
#define REG_IF REG16(0x04000202u)
#define REG_IME REG16(0x04000208u)
#define BIOS_IRQ_FLAGS REG16(0x03007FF8u)
#define BIOS_IRQ_VECTOR REG32(0x03007FFCu)

/* The top halfword below the stacks: the program's own IWRAM data starts at
   the bottom and stays far below it. */
#define KEY_COPY REG16(0x03007DFCu)

#define PALETTE ((volatile uint16_t*)0x05000000u)
#define VRAM ((volatile uint16_t*)0x06000000u)
#define OAM ((volatile uint16_t*)0x07000000u)
#define SRAM ((volatile uint8_t*)0x0E000000u)

#define IRQ_VBLANK 1u
#define SPRITES 4u
/* The counter and key sprites (8x16 each) follow the moving ones in OAM. */
#define DIGITS 6u
#define KEYS 10u
#define DIGIT_X 2u
#define KEY_X 156u
#define TOP_Y 2u
#define DIGIT_TILE 2u /* digit d uses tiles 2+2d and 3+2d */
#define KEY_UP_TILE 22u
#define KEY_DOWN_TILE 24u

/* The save library's marker text, which names the cartridge's save chip. */
__attribute__((aligned(4), used)) const char save_marker[] = "SRAM_V113";

static volatile uint32_t vblanks;

/* Called by the BIOS interrupt dispatcher in ARM state; it saved the scratch registers. */
__attribute__((section(".iwram"), target("arm"), noinline)) void irq_handler(void) {
    uint16_t pending = REG_IF & REG_IE;
    if (pending & IRQ_VBLANK)
        ++vblanks;
    REG_IF = pending;
    BIOS_IRQ_FLAGS |= pending;
}

static void vblank_intr_wait(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}

static uint32_t boot_count(void) {
    /* SRAM is byte-wide: four bytes, little-endian, behind a "BOOT" tag. */
    const uint8_t tag[4] = {'B', 'O', 'O', 'T'};
    uint32_t count = 0;
    int tagged = 1;
    for (int i = 0; i < 4; ++i)
        tagged &= SRAM[i] == tag[i];
    if (tagged)
        for (int i = 0; i < 4; ++i)
            count |= (uint32_t)SRAM[4 + i] << (8 * i);
    uint32_t next = count + 1;
    for (int i = 0; i < 4; ++i) {
        SRAM[i] = tag[i];
        SRAM[4 + i] = (uint8_t)(next >> (8 * i));
    }
    return count;
}

static void build_background(void) {
    /* Tile 1: a checker of colours 1 and 2; tile 2: a frame of colour 3. */
    volatile uint16_t* tiles = VRAM;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; x += 4) {
            uint16_t lo = 0, hi = 0;
            for (int k = 0; k < 2; ++k) {
                uint16_t a = (uint16_t)((((x + k) ^ y) & 4) ? 1 : 2);
                uint16_t b = (uint16_t)((((x + 2 + k) ^ y) & 4) ? 1 : 2);
                lo |= (uint16_t)(a << (4 * k));
                hi |= (uint16_t)(b << (4 * k));
            }
            tiles[16 + y * 2 + x / 4] = lo | (uint16_t)(hi << 8);
            uint16_t edge = (uint16_t)((y == 0 || y == 7) ? 0x3333 : 0x0000);
            tiles[32 + y * 2 + x / 4] =
                edge | (uint16_t)(x == 0 ? 0x0003 : 0) | (uint16_t)(x == 4 ? 0x3000 : 0);
        }
    /* Screen block 8 (0x4000): a 32x32 map of both tiles. */
    volatile uint16_t* map = VRAM + 0x2000;
    for (int i = 0; i < 32 * 32; ++i)
        map[i] = (uint16_t)((((i >> 5) + i) & 3) == 0 ? 2 : 1);
    PALETTE[0] = 0x1084;
    PALETTE[1] = 0x7E10;
    PALETTE[2] = 0x4A52;
    PALETTE[3] = 0x03FF;
    REG_BG0CNT = (uint16_t)(8u << 8); /* 16 colours, char block 0, screen block 8 */
}

/* 3x5 digits, a row per entry, bit 2 the left column. */
static const uint8_t digit_font[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

/* Colour index of pixel (x, y) of an 8x16 cell: a digit's glyph at twice its
   size, or a key (outlined when up, filled when down). */
static uint32_t cell_pixel(int cell, int x, int y) {
    if (cell == 10)
        return (x == 0 || x == 7 || y == 0 || y == 15) ? 4u : 3u;
    if (cell == 11)
        return (x == 0 || x == 7 || y == 0 || y == 15) ? 4u : 2u;
    int gx = x - 1, gy = y - 3;
    if (gx < 0 || gx >= 6 || gy < 0 || gy >= 10)
        return 3u;
    return (digit_font[cell][gy >> 1] >> (2 - (gx >> 1))) & 1 ? 2u : 3u;
}

static void build_cells(volatile uint16_t* obj_tiles) {
    /* Cells 0-9 the digits, 10 a key up, 11 a key down; two tiles each. */
    for (int cell = 0; cell < 12; ++cell)
        for (int y = 0; y < 16; ++y) {
            uint32_t row = 0;
            for (int x = 0; x < 8; ++x)
                row |= cell_pixel(cell, x, y) << (4 * x);
            volatile uint16_t* t =
                obj_tiles + (DIGIT_TILE + 2 * cell + (y >> 3)) * 16 + (y & 7) * 2;
            t[0] = (uint16_t)row;
            t[1] = (uint16_t)(row >> 16);
        }
}

static void build_sprites(void) {
    /* Sprite tile 0 in the object area: a filled 8x8 square of colour 1. */
    volatile uint16_t* obj_tiles = VRAM + 0x8000;
    for (int i = 0; i < 16; ++i)
        obj_tiles[i] = 0x1111;
    build_cells(obj_tiles);
    PALETTE[256 + 1] = 0x001F;
    PALETTE[256 + 2] = 0x7FFF;
    PALETTE[256 + 3] = 0x0000;
    PALETTE[256 + 4] = 0x4210;
    for (uint32_t i = 0; i < 128; ++i)
        OAM[i * 4] = 0x0200; /* hidden */
}

static void move_sprites(uint32_t frame) {
    for (uint32_t i = 0; i < SPRITES; ++i) {
        uint32_t x = (frame * (i + 1) + i * 50) % 240;
        uint32_t y = 20 + i * 32 + ((frame >> 2) & 15);
        OAM[i * 4 + 0] = (uint16_t)(y & 0xFF);
        OAM[i * 4 + 1] = (uint16_t)(x & 0x1FF);
        OAM[i * 4 + 2] = 0;
    }
}

static void place_cell(uint32_t slot, uint32_t x, uint32_t tile) {
    OAM[slot * 4 + 0] = (uint16_t)(0x8000u | TOP_Y); /* tall shape */
    OAM[slot * 4 + 1] = (uint16_t)x;                 /* 8x16 */
    OAM[slot * 4 + 2] = (uint16_t)tile;
}

static void show_counter_and_keys(uint32_t shown, uint16_t keyinput) {
    for (uint32_t i = 0; i < DIGITS; ++i) {
        uint32_t digit = shown % 10;
        shown /= 10;
        place_cell(SPRITES + DIGITS - 1 - i, DIGIT_X + 8 * (DIGITS - 1 - i),
                   DIGIT_TILE + 2 * digit);
    }
    for (uint32_t k = 0; k < KEYS; ++k) {
        uint32_t held = !((keyinput >> k) & 1);
        place_cell(SPRITES + DIGITS + k, KEY_X + 8 * k, held ? KEY_DOWN_TILE : KEY_UP_TILE);
    }
}

static void start_tone(void) {
    REG_SOUNDCNT_X = 0x0080;         /* master enable */
    REG_SOUNDCNT_L = 0x1177;         /* channel 1 on both sides, full volume */
    REG_SOUNDCNT_H = 0x0002;         /* PSG at 100% */
    REG_SOUND1CNT_L = 0x0000;        /* no sweep */
    REG_SOUND1CNT_H = 0xA080;        /* volume 10, 50% duty */
    REG_SOUND1CNT_X = 0x8000 | 1750; /* restart, about 440 Hz */
}

int main(void) {
    results_begin();
    results_put(boot_count());
    results_put(0);
    (void)*(volatile const char*)save_marker;

    build_background();
    build_sprites();
    start_tone();

    BIOS_IRQ_VECTOR = (uint32_t)irq_handler;
    REG_DISPSTAT = 0x0008; /* VBlank interrupt */
    REG_IE = IRQ_VBLANK;
    REG_IME = 1;
    REG_DISPCNT = 0x1140; /* mode 0, BG0, objects, 1D object tiles */

    for (uint32_t frame = 0;; ++frame) {
        vblank_intr_wait();
        KEY_COPY = REG_KEYINPUT;
        REG_BG0HOFS = (uint16_t)frame;
        REG_BG0VOFS = (uint16_t)(frame >> 1);
        move_sprites(frame);
        show_counter_and_keys(frame + 1, KEY_COPY);
        RESULTS->value[1] = frame + 1;
        if ((frame + 1) % 60 == 0)
            SRAM[8] = (uint8_t)((frame + 1) / 60);
    }
}
