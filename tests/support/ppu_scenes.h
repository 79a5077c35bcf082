/* Picture scenes shared by the host compositor tests, the fixture PNG tool and
   the video test program: each builds a screen into video memory and IO
   registers and lists pixels it must show. C, so that the GBA program can build
   the same scenes on hardware registers. */
#ifndef HALVANE_PPU_SCENES_H
#define HALVANE_PPU_SCENES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __arm__
#define PPU_SCENE_MEM volatile
#else
#define PPU_SCENE_MEM
#endif

/* Where a scene writes: IO registers (index = offset / 2, 0 = DISPCNT), VRAM
   (0x18000 bytes), OAM and palette RAM (1 KiB each), all 16-bit accesses. */
struct ppu_scene_mem {
    PPU_SCENE_MEM uint16_t* io;
    PPU_SCENE_MEM uint16_t* vram;
    PPU_SCENE_MEM uint16_t* oam;
    PPU_SCENE_MEM uint16_t* palette;
};

#define PPU_CHECK_ANY_FRAME 0xFFu

/* A pixel the scene must show, as BGR555 (compared after 8-bit expansion), in
   the given frame of the scene's hold (or any frame). */
struct ppu_pixel_check {
    uint8_t x;
    uint8_t y;
    uint8_t frame;
    uint16_t color;
};

/* How a scene changes while it is shown; the video program does this with DMA,
   VCOUNT polling or writes at VBlank, host tests with `line_setup`. */
enum ppu_scene_timing {
    PPU_TIMING_STATIC = 0,
    PPU_TIMING_HOFS_DMA = 1,     /* BG0HOFS = line, by HBlank DMA */
    PPU_TIMING_FORCED_BLANK = 2, /* forced blank on lines 40..59 */
    PPU_TIMING_BG2X_WRITE = 3,   /* BG2X = -64.0 from line 80 */
    PPU_TIMING_PAGE_FLIP = 4     /* mode 4 frame select = frame number AND 1 */
};

struct ppu_scene {
    const char* name;
    void (*build)(const struct ppu_scene_mem* m);
    /* The register state of one line of frame `frame` of the hold; null for
       static scenes. */
    void (*line_setup)(const struct ppu_scene_mem* m, uint32_t frame, uint32_t line);
    uint32_t timing;
    const struct ppu_pixel_check* checks;
    uint32_t check_count;
};

/* Frames each scene of the video program is held for. */
#define PPU_SCENE_HOLD_FRAMES 4u

extern const struct ppu_scene ppu_scenes[];
extern const uint32_t ppu_scene_count;

/* DISPCNT set to forced blank, the display registers 0x08-0x55 zeroed, VRAM and
   palette zeroed, every sprite disabled. */
void ppu_scene_clear(const struct ppu_scene_mem* m);

#ifdef __cplusplus
}
#endif

#endif
