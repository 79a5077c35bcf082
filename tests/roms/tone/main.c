/* The tone program: plays one tone at a time, each held for TONE_FRAMES
   frames, at both output rates in turn (32,768 Hz, then 65,536 Hz):
     0  FIFO A on timer 0 (reload 0xFC00), fed by DMA1, from a 16-byte +-100 table
     1  FIFO B likewise on timer 1 and DMA2
     2  square 2 at frequency 1792 (512 Hz), volume 15
   Each direct-sound tone plays at full volume on both sides.

   Results block: value[0] = the tone being played (TONE_SETUP while the next
   one is set up), value[1] = the SOUNDBIAS rate bits of the current pass.
   The block is finished after both passes; then the passes repeat without
   naming their tones, so a player's sound holds every tone long after the
   start-up. */
#include "results.h"

#define REG8(a) (*(volatile uint8_t*)(a))
#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))

#define REG_VCOUNT REG16(0x04000006u)
#define REG_SOUND2CNT_L REG16(0x04000068u)
#define REG_SOUND2CNT_H REG16(0x0400006Cu)
#define REG_SOUNDCNT_L REG16(0x04000080u)
#define REG_SOUNDCNT_H REG16(0x04000082u)
#define REG_SOUNDCNT_X REG16(0x04000084u)
#define REG_SOUNDBIAS REG16(0x04000088u)
#define FIFO_A_ADDR 0x040000A0u
#define FIFO_B_ADDR 0x040000A4u
#define DMA_SAD(n) REG32(0x040000B0u + 12u * (n))
#define DMA_DAD(n) REG32(0x040000B4u + 12u * (n))
#define DMA_CNT_H(n) REG16(0x040000BAu + 12u * (n))
#define TM_CNT_L(n) REG16(0x04000100u + 4u * (n))
#define TM_CNT_H(n) REG16(0x04000102u + 4u * (n))

/* Enable, sound-FIFO timing, 32-bit, repeat, fixed destination. */
#define DMA_FIFO 0xB640u
#define TONE_FRAMES 8u
#define TONE_SETUP 0xFFFFFFFFu
#define TONE_COUNT 3u
/* 16,384 FIFO bytes a second for TONE_FRAMES frames, with room to spare. */
#define STREAM_BYTES 4096u

static const int8_t tone_table[16] = {100,  100,  100,  100,  100,  100,  100,  100,
                                      -100, -100, -100, -100, -100, -100, -100, -100};
static int8_t stream[STREAM_BYTES] __attribute__((aligned(4)));

static void wait_frames(uint32_t n) {
    while (n-- > 0) {
        while (REG_VCOUNT != 160u) {
        }
        while (REG_VCOUNT == 160u) {
        }
    }
}

static void silence(void) {
    for (uint32_t n = 0; n < 2; ++n) {
        TM_CNT_H(n) = 0;
        DMA_CNT_H(n + 1u) = 0;
    }
    REG_SOUND2CNT_H = 0;
    REG_SOUNDCNT_L = 0;
    REG_SOUNDCNT_H = 0x8800u; /* both FIFOs emptied, nothing routed */
}

/* FIFO A (f 0) or B (f 1): timer f, DMA f + 1. */
static void start_fifo(uint32_t f) {
    const uint16_t routing = f == 0 ? 0x0B04u  /* A: full volume, both sides, reset */
                                    : 0xF008u; /* B: full volume, both sides, timer 1, reset */
    REG_SOUNDCNT_H = (uint16_t)(routing | 2u);
    DMA_SAD(f + 1u) = (uint32_t)stream;
    DMA_DAD(f + 1u) = f == 0 ? FIFO_A_ADDR : FIFO_B_ADDR;
    DMA_CNT_H(f + 1u) = DMA_FIFO;
    TM_CNT_L(f) = 0xFC00u;
    TM_CNT_H(f) = 0x0080u;
}

static void start_square2(void) {
    REG_SOUNDCNT_H = 2u;       /* PSG at full ratio */
    REG_SOUNDCNT_L = 0x2277u;  /* square 2 on both sides, both volumes 7 */
    REG_SOUND2CNT_L = 0xF080u; /* duty 50 %, envelope 15, holding */
    REG_SOUND2CNT_H = 0x8000u | 1792u;
}

/* Both passes; `report` names each tone in the results block. */
static void play_passes(uint32_t report) {
    for (uint32_t rate = 0; rate < 2; ++rate) {
        REG_SOUNDBIAS = (uint16_t)(0x0200u | (rate << 14));
        if (report)
            RESULTS->value[1] = rate;
        for (uint32_t tone = 0; tone < TONE_COUNT; ++tone) {
            if (report)
                RESULTS->value[0] = TONE_SETUP;
            silence();
            if (tone < 2)
                start_fifo(tone);
            else
                start_square2();
            if (report)
                RESULTS->value[0] = tone;
            wait_frames(TONE_FRAMES);
        }
    }
}

int main(void) {
    results_begin();
    results_put(TONE_SETUP);
    results_put(0);
    for (uint32_t i = 0; i < STREAM_BYTES; ++i)
        stream[i] = tone_table[i & 15u];
    REG_SOUNDCNT_X = 0x80u;
    play_passes(1);
    RESULTS->value[0] = TONE_SETUP;
    silence();
    RESULTS->done = RESULTS_DONE;
    for (;;)
        play_passes(0);
}
