/* The video test program: shows every picture scene of ppu_scenes.c in turn,
   each held for PPU_SCENE_HOLD_FRAMES frames, with the timed scenes driven the
   way a game does it (HBlank DMA, VCOUNT polling, writes in VBlank).

   Results block: value[0] = index of the scene being shown (0xFFFFFFFF while one
   is built, the scene count once all are done), value[1] = which frame of its
   hold is being drawn, value[2] = the scene count. Both are written two lines
   into the VBlank before that frame, so a harness that samples the block at
   VBlank start sees the frame that just ended. */
#include "ppu_scenes.h"
#include "results.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define REG_DISPCNT REG16(0x04000000u)
#define REG_VCOUNT REG16(0x04000006u)
#define REG_BG0HOFS REG16(0x04000010u)
#define REG_BG2X REG32(0x04000028u)
#define REG_DMA0SAD REG32(0x040000B0u)
#define REG_DMA0DAD REG32(0x040000B4u)
#define REG_DMA0CNT_L REG16(0x040000B8u)
#define REG_DMA0CNT_H REG16(0x040000BAu)

/* Enable, HBlank start, repeat, fixed destination, 16-bit. */
#define DMA_HBLANK_HOFS 0xA240u
#define SCENE_BUILDING 0xFFFFFFFFu

static uint16_t hofs_table[228];

static void wait_line(uint32_t line) {
    while (REG_VCOUNT != line) {
    }
}

/* Returns two lines into the next VBlank. */
static void wait_vblank(void) {
    while (REG_VCOUNT >= 160) {
    }
    while (REG_VCOUNT < 162) {
    }
}

static void announce(uint32_t scene, uint32_t frame) {
    RESULTS->value[0] = scene;
    RESULTS->value[1] = frame;
}

/* Register state for the frame about to start. */
static void before_frame(uint32_t timing, uint32_t frame) {
    switch (timing) {
    case PPU_TIMING_HOFS_DMA:
        REG_DMA0CNT_H = 0;
        REG_BG0HOFS = hofs_table[0];
        REG_DMA0SAD = (uint32_t)&hofs_table[1];
        REG_DMA0DAD = 0x04000010u;
        REG_DMA0CNT_L = 1;
        REG_DMA0CNT_H = DMA_HBLANK_HOFS;
        break;
    case PPU_TIMING_BG2X_WRITE:
        REG_BG2X = 0;
        break;
    case PPU_TIMING_PAGE_FLIP:
        REG_DISPCNT = (uint16_t)(0x0404u | ((frame & 1u) << 4));
        break;
    default:
        break;
    }
}

/* What happens while the frame is drawn. */
static void during_frame(uint32_t timing) {
    switch (timing) {
    case PPU_TIMING_FORCED_BLANK:
        wait_line(40);
        REG_DISPCNT |= 0x0080;
        wait_line(60);
        REG_DISPCNT &= (uint16_t)~0x0080u;
        break;
    case PPU_TIMING_BG2X_WRITE:
        wait_line(80);
        REG_BG2X = 0x0FFFC000u; /* -64.0 */
        break;
    default:
        break;
    }
}

int main(void) {
    const struct ppu_scene_mem mem = {
        (volatile uint16_t*)0x04000000u,
        (volatile uint16_t*)0x06000000u,
        (volatile uint16_t*)0x07000000u,
        (volatile uint16_t*)0x05000000u,
    };
    for (uint32_t i = 0; i < 228; ++i)
        hofs_table[i] = (uint16_t)i;

    results_begin();
    RESULTS->value[0] = SCENE_BUILDING;
    RESULTS->value[1] = 0;
    RESULTS->value[2] = ppu_scene_count;
    RESULTS->count = 3;

    for (uint32_t s = 0; s < ppu_scene_count; ++s) {
        const struct ppu_scene* scene = &ppu_scenes[s];
        RESULTS->value[0] = SCENE_BUILDING;
        scene->build(&mem);
        for (uint32_t f = 0; f < PPU_SCENE_HOLD_FRAMES; ++f) {
            wait_vblank();
            before_frame(scene->timing, f);
            announce(s, f);
            during_frame(scene->timing);
        }
        wait_vblank(); /* the last held frame has ended */
        REG_DMA0CNT_H = 0;
    }
    RESULTS->value[0] = ppu_scene_count;
    results_finish();
}
