/* Calls the decompressor with a corrupt and a plausible length, copies the
   byte copy routine to IWRAM and calls it there with a small and a corrupt
   count, then leaves what it saw in the first bytes of SRAM. */
#include <stdint.h>

void lzss_decompress(volatile uint8_t* dst, const uint8_t* src);
extern const uint16_t ram_copy_source[];
extern const uint16_t ram_copy_source_end[];

typedef void (*copy_fn)(volatile uint8_t* dst, const uint8_t* src, uint32_t count);

#define RAM_COPY_AT 0x03007D64u
#define SRAM ((volatile uint8_t*)0x0E000000u)

/* Lengths stored big-endian, as the guard reads them. */
const uint8_t corrupt_header[4] = {0x00, 0x20, 0x00, 0x00};
const uint8_t plausible_header[4] = {0x00, 0x00, 0x01, 0x00};
const uint8_t copy_data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

int main(void) {
    volatile uint8_t* skipped = (volatile uint8_t*)0x02000010u;
    volatile uint8_t* ran = (volatile uint8_t*)0x02000014u;
    volatile uint8_t* copied = (volatile uint8_t*)0x02000100u;
    volatile uint8_t* clamped = (volatile uint8_t*)0x02010000u;
    *skipped = 0;
    *ran = 0;
    copied[0] = copied[7] = 0;
    clamped[0] = 0;

    lzss_decompress(skipped, corrupt_header);
    lzss_decompress(ran, plausible_header);

    volatile uint16_t* to = (volatile uint16_t*)RAM_COPY_AT;
    for (const uint16_t* from = ram_copy_source; from < ram_copy_source_end; ++from)
        *to++ = *from;
    const copy_fn copy = (copy_fn)(RAM_COPY_AT | 1u);
    copy(copied, copy_data, 8);
    copy(clamped, copy_data, 0x10001);

    SRAM[0] = 'G';
    SRAM[1] = *skipped;
    SRAM[2] = *ran;
    SRAM[3] = copied[0];
    SRAM[4] = copied[7];
    SRAM[5] = clamped[0];
    for (;;) {
    }
}
