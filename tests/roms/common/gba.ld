/* ROM at 0x08000000; code and data copied to IWRAM; the last 256 bytes of
   EWRAM hold the results block; IWRAM above 0x03007E00 holds the stacks.
   Code a program copies to video memory itself runs at 0x06017000, past
   the picture of mode 3. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    rom   (rx)  : ORIGIN = 0x08000000, LENGTH = 32M
    ewram (rwx) : ORIGIN = 0x02000000, LENGTH = 256K - 256
    iwram (rwx) : ORIGIN = 0x03000000, LENGTH = 32K - 512
    vram  (rwx) : ORIGIN = 0x06017000, LENGTH = 4K
}

SECTIONS {
    .text : {
        KEEP(*(.crt0))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > rom

    .iwram : {
        __iwram_start = .;
        *(.iwram .iwram.*)
        . = ALIGN(4);
        __iwram_end = .;
    } > iwram AT > rom
    __iwram_lma = LOADADDR(.iwram);

    .data : {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > iwram AT > rom
    __data_lma = LOADADDR(.data);

    .ewram : {
        __ewram_data_start = .;
        *(.ewram .ewram.*)
        . = ALIGN(4);
        __ewram_data_end = .;
    } > ewram AT > rom
    __ewram_data_lma = LOADADDR(.ewram);

    .vram : {
        __vram_start = .;
        *(.vram .vram.*)
        . = ALIGN(4);
        __vram_end = .;
    } > vram AT > rom
    __vram_lma = LOADADDR(.vram);

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > iwram

    /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
