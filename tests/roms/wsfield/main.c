/* A small field engine for the widescreen diagnostics: BG1 is a 32 x 32 ring
   of tiles that scrolls with a camera, redrawn one 16 x 16 metatile at a time
   by a Thumb routine (DrawMetatileAt) that writes 2 x 2 entries through three
   tilemap pointers kept in IWRAM. A gMain-like record holds the main
   callbacks, the player's position (in metatiles) lives in EWRAM and a map
   header word points at the layout. Every world tile looks different from
   the one 32 columns away, so a ring wrapped into the margins shows.

   Script: ten frames on a title callback, then the overworld; the player
   takes a step every fourth frame, sixteen to the right (so that every
   column of the final view was once beyond its right edge) and three
   down, and stays. Frames are paced by VBlankIntrWait. */
#include <stdint.h>

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))

#define REG_DISPCNT REG16(0x04000000u)
#define REG_DISPSTAT REG16(0x04000004u)
#define REG_BG1CNT REG16(0x0400000Au)
#define REG_BG1HOFS REG16(0x04000014u)
#define REG_BG1VOFS REG16(0x04000016u)
#define REG_DMA3SAD REG32(0x040000D4u)
#define REG_DMA3DAD REG32(0x040000D8u)
#define REG_DMA3CNT REG32(0x040000DCu)
#define REG_IE REG16(0x04000200u)
#define REG_IF REG16(0x04000202u)
#define REG_IME REG16(0x04000208u)
#define BIOS_IRQ_FLAGS REG16(0x03007FF8u)
#define BIOS_IRQ_VECTOR REG32(0x03007FFCu)

#define PALETTE ((volatile uint16_t*)0x05000000u)
#define VRAM ((volatile uint16_t*)0x06000000u)
#define BG1_SCREEN ((volatile uint16_t*)0x0600E000u) /* screen block 28 */

/* Where the camera's top-left tile sits in the ring, and where the player
   stands in the 30 x 20 view. */
#define RING_X 12
#define RING_Y 14
#define CENTRE_X 14
#define CENTRE_Y 9

struct MapLayout {
    uint16_t seed;
    uint16_t pad;
};

struct MainRecord {
    void (*callback1)(void);
    void (*callback2)(void);
    uint32_t frames;
};

struct DrawLog {
    uint32_t enabled;
    uint32_t count;
};

const struct MapLayout gLayout = {5, 0};

/* The tilemap buffers the routine draws into, in EWRAM (copied to VRAM at
   VBlank), reached through pointers as a real engine keeps them. */
uint16_t* gTilemapPtrs[3] = {(uint16_t*)0x02020000u, (uint16_t*)0x02020800u,
                             (uint16_t*)0x02021000u};
struct MainRecord gMain;
uint16_t gFieldCamera[12];
__attribute__((section(".ewram"))) int16_t gCoords[2] = {20, 25};
__attribute__((section(".ewram"))) const struct MapLayout* gMapHeader = &gLayout;
/* A global the routine writes only when asked to, for the host's tests. */
__attribute__((section(".ewram"))) struct DrawLog gDrawLog = {0, 0};

static volatile uint32_t vblanks;

__attribute__((section(".iwram"), target("arm"), noinline)) void irq_handler(void) {
    uint16_t pending = REG_IF & REG_IE;
    if (pending & 1u)
        ++vblanks;
    REG_IF = pending;
    BIOS_IRQ_FLAGS |= pending;
}

static void vblank_intr_wait(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}

/* BG1 shows world tile (wx, wy) as tile 1 + (wx + seed) mod 64 in palette
   bank wy mod 4; the other two layers get entries of their own. */
__attribute__((noinline)) uint16_t ws_tile_entry(const struct MapLayout* layout, uint32_t layer,
                                                 int32_t wx, int32_t wy) {
    if (layer == 0)
        return (uint16_t)((1 + ((wx + layout->seed) & 63)) | (wy & 3) << 12);
    return (uint16_t)(layer << 12 | ((wx ^ wy) & 0x3FF));
}

__attribute__((noinline)) void DrawMetatileAt(const struct MapLayout* layout, uint32_t cell,
                                              int32_t mx, int32_t my) {
    if (gDrawLog.enabled)
        ++gDrawLog.count;
    for (uint32_t layer = 0; layer < 3; ++layer) {
        uint16_t* map = gTilemapPtrs[layer];
        for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx)
                map[(cell + 32 * dy + dx) & 1023] =
                    ws_tile_entry(layout, layer, 2 * mx + dx, 2 * my + dy);
    }
}

static uint32_t ring_cell(int32_t k, int32_t j) {
    return ((uint32_t)(2 * j - RING_Y) & 31) * 32 + ((uint32_t)(2 * k - RING_X) & 31);
}

static int32_t camera_x(void) {
    return 2 * gCoords[0] - CENTRE_X;
}

static int32_t camera_y(void) {
    return 2 * gCoords[1] - CENTRE_Y;
}

/* The 16 metatile columns (rows) of the ring around the camera. */
static void draw_column(int32_t k) {
    const int32_t my = camera_y() >> 1;
    for (int32_t j = my - 1; j < my + 15; ++j)
        DrawMetatileAt(gMapHeader, ring_cell(k, j), k, j);
}

static void draw_row(int32_t j) {
    const int32_t mx = camera_x() >> 1;
    for (int32_t k = mx - 1; k < mx + 15; ++k)
        DrawMetatileAt(gMapHeader, ring_cell(k, j), k, j);
}

static void copy_bg1(void) {
    REG_DMA3SAD = (uint32_t)gTilemapPtrs[0];
    REG_DMA3DAD = (uint32_t)BG1_SCREEN;
    REG_DMA3CNT = 0x84000000u | 512u; /* 32-bit, now */
}

static void set_scroll(void) {
    REG_BG1HOFS = (uint16_t)(((camera_x() - RING_X) * 8) & 0x1FF);
    REG_BG1VOFS = (uint16_t)(((camera_y() - RING_Y) * 8) & 0x1FF);
    gFieldCamera[0] = (uint16_t)(camera_x() * 8);
    gFieldCamera[1] = (uint16_t)(camera_y() * 8);
    gFieldCamera[2] = (uint16_t)gCoords[0];
    gFieldCamera[3] = (uint16_t)gCoords[1];
}

/* Tile n (1-64): colour 1 + (n - 1) mod 15 in one of four patterns. */
static void build_tiles(void) {
    for (uint32_t n = 1; n <= 64; ++n) {
        const uint32_t colour = 1 + (n - 1) % 15;
        const uint32_t pattern = (n - 1) >> 4;
        volatile uint16_t* tile = VRAM + n * 16;
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t half = 0; half < 2; ++half) {
                uint16_t word = 0;
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t x = half * 4 + i;
                    uint32_t on = 1;
                    if (pattern == 1)
                        on = (y & 2) == 0;
                    else if (pattern == 2)
                        on = (x & 2) == 0;
                    else if (pattern == 3)
                        on = ((x ^ y) & 4) == 0;
                    word |= (uint16_t)((on ? colour : 0) << (4 * i));
                }
                tile[y * 2 + half] = word;
            }
        }
    }
    for (uint32_t bank = 0; bank < 4; ++bank)
        for (uint32_t i = 1; i < 16; ++i)
            PALETTE[bank * 16 + i] =
                (uint16_t)((i * 2) | (((15 - i) * 2) << 5) | ((bank * 8 + 4) << 10));
    PALETTE[0] = 0x0842;
}

void CB2_Title(void) {}

void CB2_Overworld(void) {
    const uint32_t f = gMain.frames;
    if (f < 12 || (f & 3) != 0)
        return;
    const uint32_t step = (f - 12) >> 2;
    if (step < 16) {
        ++gCoords[0];
        draw_column((camera_x() >> 1) + 14);
    } else if (step < 19) {
        ++gCoords[1];
        draw_row((camera_y() >> 1) + 14);
    }
}

int main(void) {
    build_tiles();
    for (int32_t k = (camera_x() >> 1) - 1; k < (camera_x() >> 1) + 15; ++k)
        draw_column(k);
    copy_bg1();
    set_scroll();
    REG_BG1CNT = (uint16_t)(28u << 8);

    gMain.callback2 = CB2_Title;
    BIOS_IRQ_VECTOR = (uint32_t)irq_handler;
    REG_DISPSTAT = 0x0008;
    REG_IE = 1;
    REG_IME = 1;
    REG_DISPCNT = 0x0200; /* mode 0, BG1 */

    for (;;) {
        vblank_intr_wait();
        copy_bg1();
        set_scroll();
        ++gMain.frames;
        if (gMain.frames == 10)
            gMain.callback2 = CB2_Overworld;
        gMain.callback2();
    }
}
