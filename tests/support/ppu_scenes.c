/* The scenes; see ppu_scenes.h. Colours by palette index in every scene:
   0 grey backdrop, 1 red, 2 green, 3 blue, 4 yellow, 5 white; 49 and 50 (bank 3),
   128 cyan and 129 magenta for 256-colour tiles. */
#include "ppu_scenes.h"

#define GREY 0x4210u
#define RED 0x001Fu
#define GREEN 0x03E0u
#define BLUE 0x7C00u
#define YELLOW 0x03FFu
#define WHITE 0x7FFFu
#define BANK3_1 0x1234u
#define BANK3_2 0x6543u
#define CYAN 0x7FE0u
#define MAGENTA 0x7C1Fu

typedef const struct ppu_scene_mem mem_t;

static void reg(mem_t* m, uint32_t offset, uint16_t v) {
    m->io[offset >> 1] = v;
}

static void reg32(mem_t* m, uint32_t offset, uint32_t v) {
    reg(m, offset, (uint16_t)v);
    reg(m, offset + 2, (uint16_t)(v >> 16));
}

static void vram16(mem_t* m, uint32_t offset, uint16_t v) {
    m->vram[offset >> 1] = v;
}

static void vram_fill(mem_t* m, uint32_t offset, uint32_t halfwords, uint16_t v) {
    for (uint32_t i = 0; i < halfwords; ++i)
        m->vram[(offset >> 1) + i] = v;
}

static void base_palette(mem_t* m) {
    static const uint16_t colors[6] = {GREY, RED, GREEN, BLUE, YELLOW, WHITE};
    for (uint32_t i = 0; i < 6; ++i)
        m->palette[i] = colors[i];
    m->palette[49] = BANK3_1;
    m->palette[50] = BANK3_2;
    m->palette[128] = CYAN;
    m->palette[129] = MAGENTA;
}

/* 16-colour tile of one palette index; 256-colour tile of one index. */
static void tile4_solid(mem_t* m, uint32_t char_base, uint32_t tile, uint16_t nibble) {
    vram_fill(m, char_base + tile * 32, 16, (uint16_t)(nibble * 0x1111u));
}

static void tile8_solid(mem_t* m, uint32_t char_base, uint32_t tile, uint16_t index) {
    vram_fill(m, char_base + tile * 64, 32, (uint16_t)(index * 0x0101u));
}

static void map_entry(mem_t* m, uint32_t screen_block, uint32_t col, uint32_t row, uint16_t entry) {
    vram16(m, screen_block * 0x800 + (row * 32 + col) * 2, entry);
}

static void map_fill(mem_t* m, uint32_t screen_block, uint16_t entry) {
    vram_fill(m, screen_block * 0x800, 1024, entry);
}

static void identity_affine(mem_t* m, uint32_t param_offset) {
    reg(m, param_offset + 0, 0x100);
    reg(m, param_offset + 2, 0);
    reg(m, param_offset + 4, 0);
    reg(m, param_offset + 6, 0x100);
    reg32(m, param_offset + 8, 0);
    reg32(m, param_offset + 12, 0);
}

void ppu_scene_clear(mem_t* m) {
    reg(m, 0, 0x0080);
    for (uint32_t off = 0x08; off < 0x56; off += 2)
        reg(m, off, 0);
    vram_fill(m, 0, 0xC000, 0);
    for (uint32_t i = 0; i < 512; ++i)
        m->palette[i] = 0;
    for (uint32_t i = 0; i < 128; ++i) {
        m->oam[i * 4 + 0] = 0x0200; /* regular sprite, disabled */
        m->oam[i * 4 + 1] = 0;
        m->oam[i * 4 + 2] = 0;
        m->oam[i * 4 + 3] = 0;
    }
}

/* Tile 1 (16 colours, char base 0): index 2 at its top-left pixel, 1 elsewhere;
   tiles 2, 3, 4, 5: solid blue, yellow, red, white. */
static void common_tiles4(mem_t* m) {
    tile4_solid(m, 0, 1, 1);
    vram16(m, 1 * 32, 0x1112);
    tile4_solid(m, 0, 2, 3);
    tile4_solid(m, 0, 3, 4);
    tile4_solid(m, 0, 4, 1);
    tile4_solid(m, 0, 5, 5);
}

/* ---- mode 0: flips, palette bank, 256 colours, priority ties ---- */
static void build_mode0_tiles(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    /* 256-colour tiles at char base 1: tile 1 magenta corner on cyan, tile 2 cyan. */
    tile8_solid(m, 0x4000, 1, 128);
    vram16(m, 0x4000 + 64, 0x8081);
    tile8_solid(m, 0x4000, 2, 128);

    reg(m, 0x08, 0x1C00); /* BG0: priority 0, screen block 28 */
    map_entry(m, 28, 0, 0, 1);
    map_entry(m, 28, 1, 0, 1 | 0x400);
    map_entry(m, 28, 2, 0, 1 | 0x800);
    map_entry(m, 28, 3, 0, 1 | 0xC00);
    map_entry(m, 28, 4, 0, 1 | 0x3000);

    reg(m, 0x0A, 0x1E85); /* BG1: priority 1, 256 colours, char base 1, block 30 */
    map_entry(m, 30, 0, 1, 1);
    map_entry(m, 30, 1, 1, 1 | 0x400);
    map_entry(m, 30, 0, 2, 2);
    map_entry(m, 30, 1, 2, 2);

    reg(m, 0x0C, 0x1F01); /* BG2: priority 1, block 31 */
    map_entry(m, 31, 0, 2, 3);
    map_entry(m, 31, 1, 2, 3);
    map_entry(m, 31, 2, 2, 3);

    reg(m, 0x0E, 0x1B00); /* BG3: priority 0, block 27 */
    map_entry(m, 27, 1, 2, 2);

    reg(m, 0, 0x0F00);
}

static const struct ppu_pixel_check checks_mode0_tiles[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, GREEN},    {1, 0, PPU_CHECK_ANY_FRAME, RED},
    {8, 0, PPU_CHECK_ANY_FRAME, RED},      {15, 0, PPU_CHECK_ANY_FRAME, GREEN},
    {16, 0, PPU_CHECK_ANY_FRAME, RED},     {16, 7, PPU_CHECK_ANY_FRAME, GREEN},
    {24, 7, PPU_CHECK_ANY_FRAME, RED},     {31, 7, PPU_CHECK_ANY_FRAME, GREEN},
    {32, 0, PPU_CHECK_ANY_FRAME, BANK3_2}, {33, 0, PPU_CHECK_ANY_FRAME, BANK3_1},
    {0, 8, PPU_CHECK_ANY_FRAME, MAGENTA},  {1, 8, PPU_CHECK_ANY_FRAME, CYAN},
    {15, 8, PPU_CHECK_ANY_FRAME, MAGENTA}, {8, 8, PPU_CHECK_ANY_FRAME, CYAN},
    {0, 16, PPU_CHECK_ANY_FRAME, CYAN},    {8, 16, PPU_CHECK_ANY_FRAME, BLUE},
    {16, 16, PPU_CHECK_ANY_FRAME, YELLOW}, {40, 0, PPU_CHECK_ANY_FRAME, GREY},
    {0, 24, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- mode 0: 512-wide map, scroll and wrap ---- */
static void build_mode0_scroll(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    reg(m, 0x08, 0x5C00); /* BG0: 512 x 256, blocks 28 and 29 */
    map_entry(m, 29, 30, 0, 2);
    map_entry(m, 28, 0, 0, 3);
    reg(m, 0x10, 500);
    reg(m, 0x12, 4);
    reg(m, 0, 0x0100);
}

static const struct ppu_pixel_check checks_mode0_scroll[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, BLUE},    {3, 3, PPU_CHECK_ANY_FRAME, BLUE},
    {4, 0, PPU_CHECK_ANY_FRAME, GREY},    {11, 0, PPU_CHECK_ANY_FRAME, GREY},
    {12, 0, PPU_CHECK_ANY_FRAME, YELLOW}, {19, 3, PPU_CHECK_ANY_FRAME, YELLOW},
    {20, 0, PPU_CHECK_ANY_FRAME, GREY},   {12, 4, PPU_CHECK_ANY_FRAME, GREY},
    {0, 4, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- mode 0: 256-colour tiles at the end of VRAM ---- */
static void build_mode0_vram_edge(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    tile8_solid(m, 0xC000, 767, 128); /* its last byte is VRAM's last */
    reg(m, 0x08, 0x108C);             /* 256 colours, char base 3, block 16 */
    map_entry(m, 16, 0, 0, 767);
    map_entry(m, 16, 1, 0, 768);
    map_entry(m, 16, 2, 0, 1023);
    reg(m, 0, 0x0100);
}

static const struct ppu_pixel_check checks_mode0_vram_edge[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, CYAN},
    {7, 7, PPU_CHECK_ANY_FRAME, CYAN},
    {8, 0, PPU_CHECK_ANY_FRAME, GREY},
    {16, 0, PPU_CHECK_ANY_FRAME, GREY},
};

/* BG0 solid blue in front of BG1 solid yellow. */
static void two_solid_layers(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C00);
    map_fill(m, 28, 2);
    reg(m, 0x0A, 0x1D01);
    map_fill(m, 29, 3);
}

/* ---- windows: WIN0 over WIN1 over WINOUT ---- */
static void build_mode0_windows(mem_t* m) {
    two_solid_layers(m);
    reg(m, 0x40, (20 << 8) | 60);
    reg(m, 0x42, (40 << 8) | 100);
    reg(m, 0x44, (10 << 8) | 50);
    reg(m, 0x46, (30 << 8) | 70);
    reg(m, 0x48, 0x0002); /* WIN0: BG1 only; WIN1: nothing */
    reg(m, 0x4A, 0x0001); /* outside: BG0 */
    reg(m, 0, 0x6300);
}

static const struct ppu_pixel_check checks_mode0_windows[] = {
    {20, 10, PPU_CHECK_ANY_FRAME, YELLOW}, {59, 49, PPU_CHECK_ANY_FRAME, YELLOW},
    {60, 10, PPU_CHECK_ANY_FRAME, BLUE},   {19, 10, PPU_CHECK_ANY_FRAME, BLUE},
    {40, 30, PPU_CHECK_ANY_FRAME, YELLOW}, {60, 30, PPU_CHECK_ANY_FRAME, GREY},
    {99, 69, PPU_CHECK_ANY_FRAME, GREY},   {100, 69, PPU_CHECK_ANY_FRAME, BLUE},
    {40, 50, PPU_CHECK_ANY_FRAME, GREY},   {0, 0, PPU_CHECK_ANY_FRAME, BLUE},
};

/* ---- windows whose far edge lies before the near one wrap ---- */
static void build_mode0_window_wrap(mem_t* m) {
    two_solid_layers(m);
    reg(m, 0x40, (200 << 8) | 100);
    reg(m, 0x44, (100 << 8) | 50);
    reg(m, 0x48, 0x0002);
    reg(m, 0x4A, 0x0001);
    reg(m, 0, 0x2300);
}

static const struct ppu_pixel_check checks_mode0_window_wrap[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, YELLOW},    {99, 0, PPU_CHECK_ANY_FRAME, YELLOW},
    {100, 0, PPU_CHECK_ANY_FRAME, BLUE},    {199, 49, PPU_CHECK_ANY_FRAME, BLUE},
    {200, 49, PPU_CHECK_ANY_FRAME, YELLOW}, {239, 159, PPU_CHECK_ANY_FRAME, YELLOW},
    {0, 50, PPU_CHECK_ANY_FRAME, BLUE},     {0, 99, PPU_CHECK_ANY_FRAME, BLUE},
    {0, 100, PPU_CHECK_ANY_FRAME, YELLOW},  {150, 120, PPU_CHECK_ANY_FRAME, BLUE},
};

/* ---- alpha blending, allowed only inside WIN0 (the window's effects bit) ---- */
static void build_mode0_alpha(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C00);
    map_fill(m, 28, 4); /* red */
    reg(m, 0x0A, 0x1D01);
    map_fill(m, 29, 2); /* blue */
    reg(m, 0x40, 120);
    reg(m, 0x44, 160);
    reg(m, 0x48, 0x0023);
    reg(m, 0x4A, 0x0003);
    reg(m, 0x50, 0x0241); /* BG0 over BG1 */
    reg(m, 0x52, 0x0808);
    reg(m, 0, 0x2300);
}

static const struct ppu_pixel_check checks_mode0_alpha[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, 0x4010},
    {119, 159, PPU_CHECK_ANY_FRAME, 0x4010},
    {120, 0, PPU_CHECK_ANY_FRAME, RED},
    {239, 159, PPU_CHECK_ANY_FRAME, RED},
};

/* ---- darken BG0 (left half white) and the backdrop ---- */
static void build_mode0_darken(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C00);
    for (uint32_t row = 0; row < 32; ++row)
        for (uint32_t col = 0; col < 15; ++col)
            map_entry(m, 28, col, row, 5);
    reg(m, 0x50, 0x00E1);
    reg(m, 0x54, 8);
    reg(m, 0, 0x0100);
}

static const struct ppu_pixel_check checks_mode0_darken[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, 0x41F0},
    {119, 159, PPU_CHECK_ANY_FRAME, 0x41F0},
    {120, 0, PPU_CHECK_ANY_FRAME, 0x2108},
    {239, 159, PPU_CHECK_ANY_FRAME, 0x2108},
};

/* ---- mode 1: wrapping affine BG2 behind text BG0 ---- */
static void build_mode1_affine(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    tile8_solid(m, 0x4000, 1, 1);
    tile8_solid(m, 0x4000, 2, 2);
    reg(m, 0x0C, 0x3005); /* BG2: wrap, block 16, char base 1, priority 1 */
    vram16(m, 0x8000, 0x0201);
    identity_affine(m, 0x20);
    reg(m, 0x08, 0x1800); /* BG0: block 24 */
    map_entry(m, 24, 0, 8, 2);
    reg(m, 0, 0x0501);
}

static const struct ppu_pixel_check checks_mode1_affine[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, RED},     {8, 0, PPU_CHECK_ANY_FRAME, GREEN},
    {16, 0, PPU_CHECK_ANY_FRAME, GREY},   {128, 0, PPU_CHECK_ANY_FRAME, RED},
    {136, 7, PPU_CHECK_ANY_FRAME, GREEN}, {0, 128, PPU_CHECK_ANY_FRAME, RED},
    {0, 64, PPU_CHECK_ANY_FRAME, BLUE},   {0, 63, PPU_CHECK_ANY_FRAME, GREY},
    {8, 64, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- mode 2: BG3 zoomed 2x from a negative start, no wrap, over wrapping BG2 ---- */
static void build_mode2_affine(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    tile8_solid(m, 0, 1, 1);
    tile8_solid(m, 0, 2, 2);
    tile8_solid(m, 0, 3, 3);
    reg(m, 0x0E, 0x1000); /* BG3: block 16, no wrap, priority 0 */
    vram16(m, 0x8000, 0x0301);
    reg(m, 0x30, 0x80);
    reg(m, 0x32, 0);
    reg(m, 0x34, 0);
    reg(m, 0x36, 0x80);
    reg32(m, 0x38, 0x0FFFF000); /* -16.0: bit 27 is the sign */
    reg32(m, 0x3C, 0);
    reg(m, 0x0C, 0x3101); /* BG2: block 17, wrap, priority 1 */
    vram_fill(m, 0x8800, 128, 0x0202);
    identity_affine(m, 0x20);
    reg(m, 0, 0x0C02);
}

static const struct ppu_pixel_check checks_mode2_affine[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, GREEN},  {31, 0, PPU_CHECK_ANY_FRAME, GREEN},
    {32, 0, PPU_CHECK_ANY_FRAME, RED},   {47, 15, PPU_CHECK_ANY_FRAME, RED},
    {48, 0, PPU_CHECK_ANY_FRAME, BLUE},  {63, 15, PPU_CHECK_ANY_FRAME, BLUE},
    {64, 0, PPU_CHECK_ANY_FRAME, GREEN}, {32, 16, PPU_CHECK_ANY_FRAME, GREEN},
};

/* ---- mode 3: colour = x mod 32 | (y mod 32) << 5 | (x / 32) << 10 ---- */
static void build_mode3(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    identity_affine(m, 0x20);
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x)
            m->vram[y * 240 + x] = (uint16_t)((x & 31) | ((y & 31) << 5) | ((x >> 5) << 10));
    reg(m, 0, 0x0403);
}

static const struct ppu_pixel_check checks_mode3[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, 0x0000},    {31, 1, PPU_CHECK_ANY_FRAME, 0x003F},
    {32, 0, PPU_CHECK_ANY_FRAME, 0x0400},   {239, 159, PPU_CHECK_ANY_FRAME, 0x1FEF},
    {100, 50, PPU_CHECK_ANY_FRAME, 0x0E44},
};

/* ---- mode 4: page 0 red with one blue pixel, page 1 green left half ---- */
static void mode4_pages(mem_t* m, uint16_t dispcnt) {
    ppu_scene_clear(m);
    base_palette(m);
    identity_affine(m, 0x20);
    vram_fill(m, 0, 19200, 0x0101);
    vram16(m, 38398, 0x0301); /* pixel (239, 159) */
    for (uint32_t y = 0; y < 160; ++y)
        vram_fill(m, 0xA000 + y * 240, 60, 0x0202);
    reg(m, 0, dispcnt);
}

static void build_mode4_page0(mem_t* m) {
    mode4_pages(m, 0x0404);
}
static void build_mode4_page1(mem_t* m) {
    mode4_pages(m, 0x0414);
}

static const struct ppu_pixel_check checks_mode4_page0[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, RED},
    {120, 80, PPU_CHECK_ANY_FRAME, RED},
    {239, 159, PPU_CHECK_ANY_FRAME, BLUE},
    {238, 159, PPU_CHECK_ANY_FRAME, RED},
};

static const struct ppu_pixel_check checks_mode4_page1[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, GREEN},
    {119, 159, PPU_CHECK_ANY_FRAME, GREEN},
    {120, 0, PPU_CHECK_ANY_FRAME, GREY},
    {239, 159, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- mode 5: 160 x 128 pages, blue and yellow ---- */
static void mode5_pages(mem_t* m, uint16_t dispcnt) {
    ppu_scene_clear(m);
    base_palette(m);
    identity_affine(m, 0x20);
    vram_fill(m, 0, 160 * 128, BLUE);
    vram_fill(m, 0xA000, 160 * 128, YELLOW);
    reg(m, 0, dispcnt);
}

static void build_mode5_page0(mem_t* m) {
    mode5_pages(m, 0x0405);
}
static void build_mode5_page1(mem_t* m) {
    mode5_pages(m, 0x0415);
}

static const struct ppu_pixel_check checks_mode5_page0[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, BLUE},
    {159, 127, PPU_CHECK_ANY_FRAME, BLUE},
    {160, 0, PPU_CHECK_ANY_FRAME, GREY},
    {0, 128, PPU_CHECK_ANY_FRAME, GREY},
};

static const struct ppu_pixel_check checks_mode5_page1[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, YELLOW},
    {159, 127, PPU_CHECK_ANY_FRAME, YELLOW},
    {160, 127, PPU_CHECK_ANY_FRAME, GREY},
    {159, 128, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- timed: BG0HOFS = line number, a red column every 8 pixels ---- */
static void build_hofs_dma(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    for (uint32_t row = 0; row < 8; ++row)
        vram16(m, 6 * 32 + row * 4, 0x0001);
    reg(m, 0x08, 0x1C00);
    map_fill(m, 28, 6);
    reg(m, 0, 0x0100);
}

static void line_hofs_dma(mem_t* m, uint32_t frame, uint32_t line) {
    (void)frame;
    reg(m, 0x10, (uint16_t)line);
}

static const struct ppu_pixel_check checks_hofs_dma[] = {
    {0, 0, PPU_CHECK_ANY_FRAME, RED},   {1, 0, PPU_CHECK_ANY_FRAME, GREY},
    {7, 1, PPU_CHECK_ANY_FRAME, RED},   {0, 1, PPU_CHECK_ANY_FRAME, GREY},
    {4, 100, PPU_CHECK_ANY_FRAME, RED}, {5, 100, PPU_CHECK_ANY_FRAME, GREY},
    {1, 159, PPU_CHECK_ANY_FRAME, RED}, {0, 159, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- timed: forced blank on lines 40..59 over solid blue ---- */
static void build_forced_blank(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C00);
    map_fill(m, 28, 2);
    reg(m, 0, 0x0100);
}

static void line_forced_blank(mem_t* m, uint32_t frame, uint32_t line) {
    (void)frame;
    reg(m, 0, (line >= 40 && line < 60) ? 0x0180 : 0x0100);
}

static const struct ppu_pixel_check checks_forced_blank[] = {
    {0, 39, PPU_CHECK_ANY_FRAME, BLUE},
    {0, 40, PPU_CHECK_ANY_FRAME, WHITE},
    {239, 59, PPU_CHECK_ANY_FRAME, WHITE},
    {0, 60, PPU_CHECK_ANY_FRAME, BLUE},
};

/* ---- timed: BG2X written at line 80 moves a red column from x 0 to x 64 ---- */
static void build_bg2x_write(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    tile8_solid(m, 0x4000, 1, 1);
    reg(m, 0x0C, 0x5004); /* 256 x 256, no wrap, block 16, char base 1 */
    for (uint32_t row = 0; row < 32; ++row)
        vram16(m, 0x8000 + row * 32, 0x0001);
    identity_affine(m, 0x20);
    reg(m, 0, 0x0401);
}

static void line_bg2x_write(mem_t* m, uint32_t frame, uint32_t line) {
    (void)frame;
    reg32(m, 0x28, line >= 80 ? 0x0FFFC000u : 0u);
}

static const struct ppu_pixel_check checks_bg2x_write[] = {
    {0, 79, PPU_CHECK_ANY_FRAME, RED},   {64, 79, PPU_CHECK_ANY_FRAME, GREY},
    {0, 80, PPU_CHECK_ANY_FRAME, GREY},  {64, 80, PPU_CHECK_ANY_FRAME, RED},
    {71, 159, PPU_CHECK_ANY_FRAME, RED}, {72, 159, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- timed: mode 4 pages flipped every frame (red, green, ...) ---- */
static void build_page_flip(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    identity_affine(m, 0x20);
    vram_fill(m, 0, 19200, 0x0101);
    vram_fill(m, 0xA000, 19200, 0x0202);
    reg(m, 0, 0x0404);
}

static void line_page_flip(mem_t* m, uint32_t frame, uint32_t line) {
    (void)line;
    reg(m, 0, (uint16_t)(0x0404 | ((frame & 1) << 4)));
}

static const struct ppu_pixel_check checks_page_flip[] = {
    {0, 0, 0, RED},
    {239, 159, 1, GREEN},
    {120, 80, 2, RED},
    {5, 5, 3, GREEN},
};

/* ---- sprites ----
   OBJ palette: 1 red, 2 green, 3 blue, 4 yellow, 5 white, 6 cyan, 7 magenta
   (for 16 colours in bank 0 and for 256 colours alike), 17 green (bank 1). */
static void obj_palette(mem_t* m) {
    static const uint16_t colors[8] = {0, RED, GREEN, BLUE, YELLOW, WHITE, CYAN, MAGENTA};
    for (uint32_t i = 1; i < 8; ++i)
        m->palette[256 + i] = colors[i];
    m->palette[256 + 17] = GREEN;
}

static void obj(mem_t* m, uint32_t i, uint16_t a0, uint16_t a1, uint16_t a2) {
    m->oam[i * 4 + 0] = a0;
    m->oam[i * 4 + 1] = a1;
    m->oam[i * 4 + 2] = a2;
}

static void obj_affine(mem_t* m, uint32_t group, int16_t pa, int16_t pb, int16_t pc, int16_t pd) {
    m->oam[group * 16 + 3] = (uint16_t)pa;
    m->oam[group * 16 + 7] = (uint16_t)pb;
    m->oam[group * 16 + 11] = (uint16_t)pc;
    m->oam[group * 16 + 15] = (uint16_t)pd;
}

/* OBJ VRAM in 32-byte units: n units of 16-colour index `nibble`, or one
   256-colour tile (two units) of index `index`. */
static void obj_units4(mem_t* m, uint32_t unit, uint32_t n, uint16_t nibble) {
    vram_fill(m, 0x10000 + unit * 32, 16 * n, (uint16_t)(nibble * 0x1111u));
}

static void obj_tile8(mem_t* m, uint32_t unit, uint16_t index) {
    vram_fill(m, 0x10000 + unit * 32, 32, (uint16_t)(index * 0x0101u));
}

static void obj_scene_begin(mem_t* m) {
    ppu_scene_clear(m);
    base_palette(m);
    obj_palette(m);
}

/* A 16-colour 1D picture of tiles x tiles at `unit`: quadrants red, green, blue,
   yellow, and a white top-left pixel. */
static void obj_quadrants(mem_t* m, uint32_t unit, uint32_t tiles) {
    for (uint32_t ty = 0; ty < tiles; ++ty)
        for (uint32_t tx = 0; tx < tiles; ++tx)
            obj_units4(m, unit + ty * tiles + tx, 1,
                       (uint16_t)(1 + (tx >= tiles / 2) + 2 * (ty >= tiles / 2)));
    vram16(m, 0x10000 + unit * 32, 0x1115);
}

/* ---- sprites: a 16 x 16 quadrant picture plain, h-flipped, v-flipped, both ---- */
static void build_obj_flips(mem_t* m) {
    obj_scene_begin(m);
    obj_quadrants(m, 0, 2);
    for (uint32_t i = 0; i < 4; ++i)
        obj(m, i, 8, (uint16_t)((8 + 24 * i) | (1u << 14) | (i << 12)), 0);
    reg(m, 0, 0x1040);
}

static const struct ppu_pixel_check checks_obj_flips[] = {
    {8, 8, PPU_CHECK_ANY_FRAME, WHITE},    {9, 8, PPU_CHECK_ANY_FRAME, RED},
    {20, 10, PPU_CHECK_ANY_FRAME, GREEN},  {10, 20, PPU_CHECK_ANY_FRAME, BLUE},
    {20, 20, PPU_CHECK_ANY_FRAME, YELLOW}, {32, 8, PPU_CHECK_ANY_FRAME, GREEN},
    {40, 8, PPU_CHECK_ANY_FRAME, RED},     {47, 8, PPU_CHECK_ANY_FRAME, WHITE},
    {46, 8, PPU_CHECK_ANY_FRAME, RED},     {32, 20, PPU_CHECK_ANY_FRAME, YELLOW},
    {44, 20, PPU_CHECK_ANY_FRAME, BLUE},   {56, 8, PPU_CHECK_ANY_FRAME, BLUE},
    {64, 8, PPU_CHECK_ANY_FRAME, YELLOW},  {56, 23, PPU_CHECK_ANY_FRAME, WHITE},
    {57, 23, PPU_CHECK_ANY_FRAME, RED},    {64, 20, PPU_CHECK_ANY_FRAME, GREEN},
    {80, 8, PPU_CHECK_ANY_FRAME, YELLOW},  {88, 8, PPU_CHECK_ANY_FRAME, BLUE},
    {80, 16, PPU_CHECK_ANY_FRAME, GREEN},  {95, 23, PPU_CHECK_ANY_FRAME, WHITE},
    {94, 23, PPU_CHECK_ANY_FRAME, RED},    {96, 8, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- sprites: the same OBJ VRAM read in 1D and in 2D mapping ----
   16 colours at tile 4: units 4-7 red, green, blue, yellow; 36 white, 37 cyan.
   256 colours at tile 12: units 12, 14, 16, 18 red, green, blue, yellow; 44 white,
   46 magenta. */
static void obj_mapping(mem_t* m, uint16_t dispcnt) {
    obj_scene_begin(m);
    for (uint32_t q = 0; q < 4; ++q) {
        obj_units4(m, 4 + q, 1, (uint16_t)(1 + q));
        obj_tile8(m, 12 + 2 * q, (uint16_t)(1 + q));
    }
    obj_units4(m, 36, 1, 5);
    obj_units4(m, 37, 1, 6);
    obj_tile8(m, 44, 5);
    obj_tile8(m, 46, 7);
    obj(m, 0, 8, 8 | (1u << 14), 4);
    obj(m, 1, 8 | 0x2000, 40 | (1u << 14), 12);
    reg(m, 0, dispcnt);
}

static void build_obj_map_1d(mem_t* m) {
    obj_mapping(m, 0x1040);
}
static void build_obj_map_2d(mem_t* m) {
    obj_mapping(m, 0x1000);
}

static const struct ppu_pixel_check checks_obj_map_1d[] = {
    {10, 10, PPU_CHECK_ANY_FRAME, RED},  {20, 10, PPU_CHECK_ANY_FRAME, GREEN},
    {10, 20, PPU_CHECK_ANY_FRAME, BLUE}, {20, 20, PPU_CHECK_ANY_FRAME, YELLOW},
    {42, 10, PPU_CHECK_ANY_FRAME, RED},  {52, 10, PPU_CHECK_ANY_FRAME, GREEN},
    {42, 20, PPU_CHECK_ANY_FRAME, BLUE}, {52, 20, PPU_CHECK_ANY_FRAME, YELLOW},
};

static const struct ppu_pixel_check checks_obj_map_2d[] = {
    {10, 10, PPU_CHECK_ANY_FRAME, RED},   {20, 10, PPU_CHECK_ANY_FRAME, GREEN},
    {10, 20, PPU_CHECK_ANY_FRAME, WHITE}, {20, 20, PPU_CHECK_ANY_FRAME, CYAN},
    {42, 10, PPU_CHECK_ANY_FRAME, RED},   {52, 10, PPU_CHECK_ANY_FRAME, GREEN},
    {42, 20, PPU_CHECK_ANY_FRAME, WHITE}, {52, 20, PPU_CHECK_ANY_FRAME, MAGENTA},
};

/* ---- sprites: y 200 and x 500 wrap to the top and left edges; x 232 is cut ----
   64 x 64 at tile 0: tile rows 0-6 red, row 7 green. 16 x 16 at tile 64: left
   tiles red, right tiles blue then yellow in each half. */
static void build_obj_wrap(mem_t* m) {
    obj_scene_begin(m);
    obj_units4(m, 0, 56, 1);
    obj_units4(m, 56, 8, 2);
    obj_units4(m, 64, 4, 1);
    for (uint32_t unit = 65; unit <= 67; unit += 2)
        for (uint32_t row = 0; row < 8; ++row) {
            vram16(m, 0x10000 + unit * 32 + row * 4, 0x3333);
            vram16(m, 0x10000 + unit * 32 + row * 4 + 2, 0x4444);
        }
    obj(m, 0, 200, 10 | (3u << 14), 0);
    obj(m, 1, 40, 500 | (1u << 14), 64);
    obj(m, 2, 100, 232, 0);
    reg(m, 0, 0x1040);
}

static const struct ppu_pixel_check checks_obj_wrap[] = {
    {10, 0, PPU_CHECK_ANY_FRAME, GREEN},  {73, 7, PPU_CHECK_ANY_FRAME, GREEN},
    {74, 0, PPU_CHECK_ANY_FRAME, GREY},   {9, 0, PPU_CHECK_ANY_FRAME, GREY},
    {10, 8, PPU_CHECK_ANY_FRAME, GREY},   {0, 40, PPU_CHECK_ANY_FRAME, YELLOW},
    {3, 55, PPU_CHECK_ANY_FRAME, YELLOW}, {4, 40, PPU_CHECK_ANY_FRAME, GREY},
    {232, 100, PPU_CHECK_ANY_FRAME, RED}, {239, 107, PPU_CHECK_ANY_FRAME, RED},
    {0, 100, PPU_CHECK_ANY_FRAME, GREY},  {231, 100, PPU_CHECK_ANY_FRAME, GREY},
};

/* ---- sprites: same-priority overlap over a BG of that priority ----
   OAM 1 red and OAM 2 green at priority 1 over BG0 blue at priority 1; OAM 0
   yellow at priority 2 is behind the BG. */
static void build_obj_overlap(mem_t* m) {
    obj_scene_begin(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C01);
    map_fill(m, 28, 2);
    obj_units4(m, 0, 4, 1);
    obj_units4(m, 4, 4, 2);
    obj_units4(m, 8, 4, 4);
    obj(m, 1, 20, 20 | (1u << 14), 0 | (1u << 10));
    obj(m, 2, 28, 28 | (1u << 14), 4 | (1u << 10));
    obj(m, 0, 20, 60 | (1u << 14), 8 | (2u << 10));
    reg(m, 0, 0x1140);
}

static const struct ppu_pixel_check checks_obj_overlap[] = {
    {20, 20, PPU_CHECK_ANY_FRAME, RED},   {24, 24, PPU_CHECK_ANY_FRAME, RED},
    {30, 30, PPU_CHECK_ANY_FRAME, RED},   {35, 35, PPU_CHECK_ANY_FRAME, RED},
    {36, 36, PPU_CHECK_ANY_FRAME, GREEN}, {43, 43, PPU_CHECK_ANY_FRAME, GREEN},
    {10, 10, PPU_CHECK_ANY_FRAME, BLUE},  {64, 24, PPU_CHECK_ANY_FRAME, BLUE},
};

/* ---- sprites: semi-transparent red over BG0 blue (a second target) ----
   OAM 0 semi-transparent, OAM 1 normal, OAM 2 semi-transparent over the green
   OAM 3: there is nothing to blend with over a sprite. */
static void build_obj_semi(mem_t* m) {
    obj_scene_begin(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C00);
    map_fill(m, 28, 2);
    obj_units4(m, 0, 1, 1);
    obj_units4(m, 1, 1, 2);
    obj(m, 0, 16 | 0x0400, 16, 0);
    obj(m, 1, 16, 40, 0);
    obj(m, 2, 16 | 0x0400, 64, 0);
    obj(m, 3, 16, 64, 1);
    reg(m, 0x50, 0x0100);
    reg(m, 0x52, 0x0808);
    reg(m, 0, 0x1140);
}

static const struct ppu_pixel_check checks_obj_semi[] = {
    {16, 16, PPU_CHECK_ANY_FRAME, 0x4010}, {23, 23, PPU_CHECK_ANY_FRAME, 0x4010},
    {40, 16, PPU_CHECK_ANY_FRAME, RED},    {64, 16, PPU_CHECK_ANY_FRAME, RED},
    {0, 0, PPU_CHECK_ANY_FRAME, BLUE},     {24, 16, PPU_CHECK_ANY_FRAME, BLUE},
};

/* ---- sprites: affine double size, magnified and transposed ----
   OAM 0: 32 x 32 double-size identity at (8, 8); OAM 1: 16 x 16 double-size at
   half steps at (100, 8); OAM 2: 16 x 16 with PB = PC = 1 (transposed) at
   (160, 8). */
static void build_obj_affine(mem_t* m) {
    obj_scene_begin(m);
    obj_quadrants(m, 0, 4);
    obj_quadrants(m, 16, 2);
    obj(m, 0, 8 | 0x0300, 8 | (2u << 14) | (0u << 9), 0);
    obj(m, 1, 8 | 0x0300, 100 | (1u << 14) | (1u << 9), 16);
    obj(m, 2, 8 | 0x0100, 160 | (1u << 14) | (2u << 9), 16);
    obj_affine(m, 0, 0x100, 0, 0, 0x100);
    obj_affine(m, 1, 0x80, 0, 0, 0x80);
    obj_affine(m, 2, 0, 0x100, 0x100, 0);
    reg(m, 0, 0x1040);
}

static const struct ppu_pixel_check checks_obj_affine[] = {
    {8, 8, PPU_CHECK_ANY_FRAME, GREY},     {23, 24, PPU_CHECK_ANY_FRAME, GREY},
    {24, 24, PPU_CHECK_ANY_FRAME, WHITE},  {25, 24, PPU_CHECK_ANY_FRAME, RED},
    {40, 24, PPU_CHECK_ANY_FRAME, GREEN},  {24, 40, PPU_CHECK_ANY_FRAME, BLUE},
    {55, 55, PPU_CHECK_ANY_FRAME, YELLOW}, {56, 40, PPU_CHECK_ANY_FRAME, GREY},
    {100, 8, PPU_CHECK_ANY_FRAME, WHITE},  {101, 9, PPU_CHECK_ANY_FRAME, WHITE},
    {102, 8, PPU_CHECK_ANY_FRAME, RED},    {116, 8, PPU_CHECK_ANY_FRAME, GREEN},
    {100, 24, PPU_CHECK_ANY_FRAME, BLUE},  {131, 39, PPU_CHECK_ANY_FRAME, YELLOW},
    {132, 8, PPU_CHECK_ANY_FRAME, GREY},   {160, 8, PPU_CHECK_ANY_FRAME, WHITE},
    {161, 8, PPU_CHECK_ANY_FRAME, RED},    {170, 8, PPU_CHECK_ANY_FRAME, BLUE},
    {160, 20, PPU_CHECK_ANY_FRAME, GREEN}, {175, 23, PPU_CHECK_ANY_FRAME, YELLOW},
};

/* ---- sprites: in mode 3 tile 100 lies in the bitmap and is not drawn ---- */
static void build_obj_bitmap(mem_t* m) {
    obj_scene_begin(m);
    identity_affine(m, 0x20);
    vram_fill(m, 0, 240 * 160, BLUE);
    obj_units4(m, 600, 1, 1);
    obj(m, 0, 20, 20, 100);
    obj(m, 1, 20, 40, 600);
    reg(m, 0, 0x1403);
}

static const struct ppu_pixel_check checks_obj_bitmap[] = {
    {20, 20, PPU_CHECK_ANY_FRAME, BLUE}, {27, 27, PPU_CHECK_ANY_FRAME, BLUE},
    {40, 20, PPU_CHECK_ANY_FRAME, RED},  {47, 27, PPU_CHECK_ANY_FRAME, RED},
    {48, 20, PPU_CHECK_ANY_FRAME, BLUE},
};

/* ---- sprites: the OBJ window ----
   BG0 blue over BG1 yellow. A 32 x 32 OBJ-window sprite at (40, 40) shows BG1 and
   sprites (WINOUT 0x1201); outside only BG0. WIN0 (x 56..71, BG0 only) wins over
   it. A mode-3 sprite at (150, 40) is neither drawn nor a window. */
static void build_obj_window(mem_t* m) {
    two_solid_layers(m);
    obj_palette(m);
    obj_units4(m, 0, 16, 1);
    obj(m, 0, 40 | 0x0800, 40 | (2u << 14), 0);
    obj(m, 1, 48, 48, 0);
    obj(m, 2, 40, 100, 0);
    obj(m, 3, 40 | 0x0C00, 150 | (2u << 14), 0);
    reg(m, 0x40, (56 << 8) | 72);
    reg(m, 0x44, 160);
    reg(m, 0x48, 0x0001);
    reg(m, 0x4A, 0x1201);
    reg(m, 0, 0xB340);
}

static const struct ppu_pixel_check checks_obj_window[] = {
    {44, 44, PPU_CHECK_ANY_FRAME, YELLOW}, {50, 50, PPU_CHECK_ANY_FRAME, RED},
    {39, 44, PPU_CHECK_ANY_FRAME, BLUE},   {40, 72, PPU_CHECK_ANY_FRAME, BLUE},
    {60, 45, PPU_CHECK_ANY_FRAME, BLUE},   {71, 71, PPU_CHECK_ANY_FRAME, BLUE},
    {72, 40, PPU_CHECK_ANY_FRAME, BLUE},   {104, 44, PPU_CHECK_ANY_FRAME, BLUE},
    {152, 44, PPU_CHECK_ANY_FRAME, BLUE},  {55, 71, PPU_CHECK_ANY_FRAME, YELLOW},
};

/* ---- sprites: a fade to black with BLDCNT bit 4 (sprites fade too) or without ---- */
static void obj_fade(mem_t* m, uint16_t bldcnt) {
    obj_scene_begin(m);
    common_tiles4(m);
    reg(m, 0x08, 0x1C00);
    map_fill(m, 28, 2);
    obj_units4(m, 0, 1, 1);
    obj(m, 0, 16, 16, 0);
    reg(m, 0x50, bldcnt);
    reg(m, 0x54, 16);
    reg(m, 0, 0x1140);
}

static void build_obj_fade_bit4(mem_t* m) {
    obj_fade(m, 0x00DF);
}
static void build_obj_fade_no_bit4(mem_t* m) {
    obj_fade(m, 0x00CF);
}

static const struct ppu_pixel_check checks_obj_fade_bit4[] = {
    {16, 16, PPU_CHECK_ANY_FRAME, 0x0000},
    {23, 23, PPU_CHECK_ANY_FRAME, 0x0000},
    {0, 0, PPU_CHECK_ANY_FRAME, 0x0000},
};

static const struct ppu_pixel_check checks_obj_fade_no_bit4[] = {
    {16, 16, PPU_CHECK_ANY_FRAME, RED},
    {23, 23, PPU_CHECK_ANY_FRAME, RED},
    {0, 0, PPU_CHECK_ANY_FRAME, 0x0000},
};

/* ---- sprites: all 128 entries on lines 64..95 ----
   Entry i is 64 x 32 at x 176 - i, so at x the front one is max(0, 176 - x).
   By i mod 4: 16-colour red, 16-colour affine green (bank 1), 256-colour blue,
   256-colour affine yellow. */
static void build_obj_busy_line(mem_t* m) {
    obj_scene_begin(m);
    obj_units4(m, 0, 32, 1);
    vram_fill(m, 0x10000 + 32 * 32, 64 * 16, 0x0303);
    vram_fill(m, 0x10000 + 96 * 32, 64 * 16, 0x0404);
    obj_affine(m, 0, 0x100, 0, 0, 0x100);
    for (uint32_t i = 0; i < 128; ++i) {
        static const uint16_t attr0[4] = {0x0000, 0x0100, 0x2000, 0x2100};
        static const uint16_t attr2[4] = {0, 0x1000, 32, 96};
        obj(m, i, (uint16_t)(64 | 0x4000 | attr0[i & 3]), (uint16_t)((176 - i) | (3u << 14)),
            attr2[i & 3]);
    }
    reg(m, 0, 0x1040);
}

static const struct ppu_pixel_check checks_obj_busy_line[] = {
    {239, 64, PPU_CHECK_ANY_FRAME, RED},    {176, 80, PPU_CHECK_ANY_FRAME, RED},
    {175, 80, PPU_CHECK_ANY_FRAME, GREEN},  {174, 80, PPU_CHECK_ANY_FRAME, BLUE},
    {173, 95, PPU_CHECK_ANY_FRAME, YELLOW}, {100, 80, PPU_CHECK_ANY_FRAME, RED},
    {49, 80, PPU_CHECK_ANY_FRAME, YELLOW},  {48, 80, PPU_CHECK_ANY_FRAME, GREY},
    {100, 63, PPU_CHECK_ANY_FRAME, GREY},   {100, 96, PPU_CHECK_ANY_FRAME, GREY},
};

#define SCENE(name, line, timing)                                                                  \
    {                                                                                              \
#name, build_##name, line, timing, checks_##name,                                          \
            sizeof checks_##name / sizeof checks_##name[0]                                         \
    }

const struct ppu_scene ppu_scenes[] = {
    SCENE(mode0_tiles, 0, PPU_TIMING_STATIC),
    SCENE(mode0_scroll, 0, PPU_TIMING_STATIC),
    SCENE(mode0_vram_edge, 0, PPU_TIMING_STATIC),
    SCENE(mode0_windows, 0, PPU_TIMING_STATIC),
    SCENE(mode0_window_wrap, 0, PPU_TIMING_STATIC),
    SCENE(mode0_alpha, 0, PPU_TIMING_STATIC),
    SCENE(mode0_darken, 0, PPU_TIMING_STATIC),
    SCENE(mode1_affine, 0, PPU_TIMING_STATIC),
    SCENE(mode2_affine, 0, PPU_TIMING_STATIC),
    SCENE(mode3, 0, PPU_TIMING_STATIC),
    SCENE(mode4_page0, 0, PPU_TIMING_STATIC),
    SCENE(mode4_page1, 0, PPU_TIMING_STATIC),
    SCENE(mode5_page0, 0, PPU_TIMING_STATIC),
    SCENE(mode5_page1, 0, PPU_TIMING_STATIC),
    SCENE(hofs_dma, line_hofs_dma, PPU_TIMING_HOFS_DMA),
    SCENE(forced_blank, line_forced_blank, PPU_TIMING_FORCED_BLANK),
    SCENE(bg2x_write, line_bg2x_write, PPU_TIMING_BG2X_WRITE),
    SCENE(page_flip, line_page_flip, PPU_TIMING_PAGE_FLIP),
    SCENE(obj_flips, 0, PPU_TIMING_STATIC),
    SCENE(obj_map_1d, 0, PPU_TIMING_STATIC),
    SCENE(obj_map_2d, 0, PPU_TIMING_STATIC),
    SCENE(obj_wrap, 0, PPU_TIMING_STATIC),
    SCENE(obj_overlap, 0, PPU_TIMING_STATIC),
    SCENE(obj_semi, 0, PPU_TIMING_STATIC),
    SCENE(obj_affine, 0, PPU_TIMING_STATIC),
    SCENE(obj_bitmap, 0, PPU_TIMING_STATIC),
    SCENE(obj_window, 0, PPU_TIMING_STATIC),
    SCENE(obj_fade_bit4, 0, PPU_TIMING_STATIC),
    SCENE(obj_fade_no_bit4, 0, PPU_TIMING_STATIC),
    SCENE(obj_busy_line, 0, PPU_TIMING_STATIC),
};

const uint32_t ppu_scene_count = sizeof ppu_scenes / sizeof ppu_scenes[0];
