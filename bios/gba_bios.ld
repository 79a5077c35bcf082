/* One code section at address 0: the vectors first, then the sources in the
   order the build lists them, then zeros up to 16 KiB. */
OUTPUT_ARCH(arm)
ENTRY(bios_vectors)
SECTIONS
{
    .text 0x00000000 :
    {
        KEEP(*(.text.vectors))
        *(.text)
        *(.text.tables)
        . = 0x4000;
    } = 0
    /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
