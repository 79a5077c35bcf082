/* A toy of the sound driver the shadow mixer follows. At boot it builds a
   running SoundInfo in IWRAM (its address at 0x03007FF0, PCM rate 13,379):
     channel 0  a looping ROM wave at fixed frequency, envelope in hold,
                right volume 255, left 0
     channel 1  a DPCM wave at volume 0
     channel 2  a non-PCM channel
   Output runs at 65,536 Hz. Each VBlank it mixes channel 0 into one half of
   a double buffer (224 samples a frame) that DMA1 plays through FIFO A on
   timer 0 at the PCM rate, changing the envelope byte every 8 frames.
   With MP2K_SWITCH_FRAME it plays a much quieter wave of its own from that
   frame on, while its records still name the first.

   Results block: value[0] = the literal pool's address, value[1] =
   SoundInfo's, value[2] = frames mixed. Never finishes. */
#include "results.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))

#define REG_VCOUNT REG16(0x04000006u)
#define REG_SOUNDCNT_L REG16(0x04000080u)
#define REG_SOUNDCNT_H REG16(0x04000082u)
#define REG_SOUNDCNT_X REG16(0x04000084u)
#define REG_SOUNDBIAS REG16(0x04000088u)
#define REG_DMA1SAD REG32(0x040000BCu)
#define REG_DMA1DAD REG32(0x040000C0u)
#define REG_DMA1CNT_H REG16(0x040000C6u)
#define REG_TM0CNT_L REG16(0x04000100u)
#define REG_TM0CNT_H REG16(0x04000102u)
#define SOUND_INFO_CELL REG32(0x03007FF0u)

#define PCM_RATE 13379u
#define FRAME_SAMPLES 224u /* 280,896 cycles / 1,254 per sample */
#define TIMER_RELOAD (65536u - 1254u)
#define DMA_FIFO 0xB640u /* enable, FIFO timing, 32-bit, repeat, fixed destination */
#define START_FRAMES 4u
#define WAVE_SIZE 64u
#define DPCM_SIZE 128u

struct wave {
    uint16_t type;
    uint16_t flags; /* loops when above 0x3FFF */
    uint32_t freq;
    uint32_t loop_start;
    uint32_t size;
    int8_t data[];
};

struct dpcm_wave {
    uint16_t type;
    uint16_t flags;
    uint32_t freq;
    uint32_t loop_start;
    uint32_t size;
    uint8_t data[];
};

/* A square wave of +-100 with a period of 32 samples. */
static const struct wave wave_a = {
    0, 0x4000, 0, 0, WAVE_SIZE, {100,  100,  100,  100,  100,  100,  100,  100,  100,  100,  100,
                                 100,  100,  100,  100,  100,  -100, -100, -100, -100, -100, -100,
                                 -100, -100, -100, -100, -100, -100, -100, -100, -100, -100, 100,
                                 100,  100,  100,  100,  100,  100,  100,  100,  100,  100,  100,
                                 100,  100,  100,  100,  -100, -100, -100, -100, -100, -100, -100,
                                 -100, -100, -100, -100, -100, -100, -100, -100, -100}};

/* Two DPCM blocks (66 bytes): a start value and small steps. */
static const struct dpcm_wave wave_dpcm = {
    0, 0x4000, 0, 0, DPCM_SIZE, {20,   0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xEC, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

/* The other wave: a small sawtooth, far quieter than wave_a. */
static int8_t quiet_wave(uint32_t i) {
    return (int8_t)((int)(i & 15u) - 8);
}

static const uint8_t envelope_steps[4] = {255, 96, 192, 48};

/* SoundInfo: 80 bytes of header, then twelve channel records of 64. */
uint8_t sound_info[0x350] __attribute__((aligned(4)));
static int8_t buffer[2 * FRAME_SAMPLES + 32] __attribute__((aligned(4)));

/* The pool's address in the low word, SoundInfo's in the high one. */
extern uint64_t toy_sound_main(void);

static void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint8_t* channel(uint32_t ch) {
    return sound_info + 80u + 64u * ch;
}

static void set_channel(uint32_t ch, uint8_t status, uint8_t type, uint8_t right, uint8_t left,
                        const void* w) {
    uint8_t* c = channel(ch);
    c[0] = status;
    c[1] = type;
    c[2] = right;
    c[3] = left;
    c[4] = 255; /* attack */
    c[5] = 255; /* decay */
    c[6] = 255; /* sustain */
    c[7] = 0;   /* release */
    c[9] = 255; /* envelope */
    put32(c + 32, PCM_RATE);
    put32(c + 36, (uint32_t)w);
}

static void boot_driver(void) {
    for (uint32_t i = 0; i < sizeof sound_info; ++i)
        sound_info[i] = 0;
    put32(sound_info, 0x68736D54u); /* "Tmsh": running */
    sound_info[6] = 3;              /* channels */
    sound_info[7] = 15;             /* master volume */
    put32(sound_info + 16, FRAME_SAMPLES);
    put32(sound_info + 20, PCM_RATE);
    set_channel(0, 0x80, 0x08, 255, 0, &wave_a);
    set_channel(1, 0x80, 0x20, 0, 0, &wave_dpcm);
    set_channel(2, 0x01, 0x01, 255, 255, &wave_a);
    SOUND_INFO_CELL = (uint32_t)sound_info;
}

static void boot_sound(void) {
    REG_SOUNDCNT_X = 0x80u;
    REG_SOUNDBIAS = 0x4200u; /* 65,536 Hz */
    REG_SOUNDCNT_L = 0;
    REG_SOUNDCNT_H = 0x0B06u;  /* FIFO A full volume on both sides, timer 0, reset */
    REG_DMA1DAD = 0x040000A0u; /* FIFO A */
    REG_DMA1SAD = (uint32_t)buffer;
    REG_DMA1CNT_H = DMA_FIFO;
    REG_TM0CNT_L = (uint16_t)TIMER_RELOAD;
    REG_TM0CNT_H = 0x80u;
}

static void wait_vblank(void) {
    while (REG_VCOUNT != 160u) {
    }
    while (REG_VCOUNT == 160u) {
    }
}

int main(void) {
    results_begin();
    const uint64_t refs = toy_sound_main();
    results_put((uint32_t)refs);
    results_put((uint32_t)(refs >> 32));
    results_put(0);
    boot_driver();
    boot_sound();

    uint32_t position = 0;
    for (uint32_t frame = 0;; ++frame) {
        wait_vblank();
        const uint32_t half = frame & 1u;
        if (half == 0) {
            /* Back to the buffer's start every two frames. */
            REG_DMA1CNT_H = 0;
            REG_DMA1SAD = (uint32_t)buffer;
            REG_DMA1CNT_H = DMA_FIFO;
        }
        uint8_t* c0 = channel(0);
        if (frame == START_FRAMES) {
            c0[0] = 0x01; /* hold */
            channel(1)[0] = 0x01;
        }
        if (frame >= START_FRAMES)
            c0[9] = envelope_steps[(frame / 8u) & 3u];
        const uint32_t m = (sound_info[7] & 15u) + 1u;
        const int32_t vol = (int32_t)((((m * c0[9]) >> 4) * c0[2]) >> 8);
        /* The half DMA reaches next frame. */
        int8_t* out = buffer + (half ^ 1u) * FRAME_SAMPLES;
#ifdef MP2K_SWITCH_FRAME
        const int quiet = frame >= MP2K_SWITCH_FRAME;
#else
        const int quiet = 0;
#endif
        for (uint32_t i = 0; i < FRAME_SAMPLES; ++i) {
            const int32_t s = quiet ? quiet_wave(position) : wave_a.data[position];
            out[i] = (int8_t)((s * vol) >> 8);
            position = (position + 1u) % WAVE_SIZE;
        }
        if (half == 1u) /* what DMA reads ahead past the end */
            for (uint32_t i = 0; i < 32u; ++i)
                buffer[2u * FRAME_SAMPLES + i] = buffer[i];
        RESULTS->value[2] = frame + 1u;
    }
}
