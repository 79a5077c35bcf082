/* Work RAM, the wait tables and the prefetch head as translated code reaches
 * them inline (runtime/translated_fast.h): the same effects as the bus
 * functions of guest_memory.cpp on the paths that need no call, the call
 * everywhere else. Guest thread only. */
#ifndef HALVANE_RUNTIME_ABI_RAM_VIEW_H
#define HALVANE_RUNTIME_ABI_RAM_VIEW_H

#include <stdint.h>
#include <string.h>

#include "gba/bus/runtime_waits.h"
#include "runtime/abi/fast_gate.h"
#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The attached bus's memories and exec context. ewram is null while no bus
 * is attached or HALVANE_FAST_BLOCKS=0: every access then takes the call. */
typedef struct RuntimeRamView {
    uint8_t* ewram;
    uint8_t* iwram;
    /* The exec context the bus functions store before each load. */
    uint32_t* cpu_pc;
    uint8_t* cpu_thumb;
    uint8_t* bios_readable;
    /* The bus's observer (stores it may veto go through the bus). */
    void* const* observer;
    /* The bus's pages of translated code that has run (a bit per 64 bytes,
     * counted from ewram[0]; iwram follows ewram): stores there go through
     * the bus, which notes them. */
    const uint8_t* code_pages;
    /* The cartridge as the bus's plain read finds it (fetch_plain): the
     * image, the remap unit's bound and switch, the two ROM read hooks.
     * Null unless the bus is of the plain class: its literal loads then
     * take the call. */
    const uint8_t* const* rom;
    const uint64_t* rom_size;
    const uint8_t* remap_enabled;
    void* const* rom_hook16;
    void* const* rom_hook32;
    /* Palette, VRAM and OAM as the bus stores halfwords and words there,
     * its count of video stores and the interpreter's prefetch queue the
     * bus keeps opcodes in before a store (null until the interpreter ran).
     * Null unless the bus is of the plain class: its video stores then take
     * the call. */
    uint8_t* palette;
    uint8_t* vram;
    uint8_t* oam;
    uint64_t* video_writes;
    void* const* prefetched;
    /* The bus's summary of code_pages (bit 0: a page of EWRAM marked, bit
     * 1: one of IWRAM); only a call marks a page. */
    const uint8_t* code_regions;
} RuntimeRamView;

extern RuntimeRamView g_runtime_ram;
/* Declared for C++ in guest_memory.hpp and catch_up.hpp. */
extern int (*g_runtime_read_hook)(uint32_t pc, uint32_t addr, uint32_t size, uint32_t value,
                                  uint32_t* out);
extern uint64_t g_runtime_io_accesses;
extern uint32_t g_runtime_speculative;

/* Unaligned host views of RAM bytes (the guest's little-endian order is the
 * host's). */
typedef uint32_t __attribute__((may_alias, aligned(1))) runtime_ram_u32;
typedef uint16_t __attribute__((may_alias, aligned(1))) runtime_ram_u16;
typedef uint8_t __attribute__((may_alias, aligned(1))) runtime_ram_u8;

/* The host byte of a work-RAM access of `width` bytes at addr that lies
 * wholly in one array; null for every other access. No local has its address
 * taken here or below: under the sanitizers such a local gets a guarded stack
 * slot, and a function with one can no longer end in a sibling call, which
 * translated code needs to keep guest call chains off the native stack. */
HALVANE_RULE_INLINE uint8_t* runtime_ram_host(uint32_t addr, uint32_t width) {
    const uint32_t region = addr >> 24;
    if (region == 0x02u && g_runtime_ram.ewram != 0) {
        const uint32_t off = addr & 0x3FFFFu;
        return off <= 0x40000u - width ? g_runtime_ram.ewram + off : 0;
    }
    if (region == 0x03u && g_runtime_ram.ewram != 0) {
        const uint32_t off = addr & 0x7FFFu;
        return off <= 0x8000u - width ? g_runtime_ram.iwram + off : 0;
    }
    return 0;
}

/* Whether the host byte lies in a page of translated code that has run. */
HALVANE_RULE_INLINE uint32_t runtime_ram_code_page(const uint8_t* host) {
    const uint32_t page = (uint32_t)(host - g_runtime_ram.ewram) >> 6;
    return (g_runtime_ram.code_pages[page >> 3] >> (page & 7u)) & 1u;
}

/* The parts of runtime_ram_fast_ok that only a call can change, so that a
 * fast run tests them at its head and again after each access out of line:
 * bit 0 when loads may stay inline (a bus attached, no read hook), bit 1
 * when stores may (a bus attached, no bus observer), and with bit 1 bit 2
 * when no page of EWRAM holds code that has run, bit 3 the same for IWRAM
 * (a store there needs no look at the pages). */
HALVANE_RULE_INLINE uint32_t runtime_ram_run_ok(void) {
    if (g_runtime_ram.ewram == 0)
        return 0u;
    const uint32_t load = g_runtime_read_hook == 0 ? 1u : 0u;
    if (*g_runtime_ram.observer != 0)
        return load;
    return load | 2u | ((~(uint32_t)*g_runtime_ram.code_regions & 3u) << 2);
}

/* A fast run's place of an access: the offset from ewram[0] (IWRAM follows
 * EWRAM there, as in the bus's pages) of the `width` bytes at addr when they
 * lie wholly in one of the two arrays, else RUNTIME_RAM_NOWHERE. Emitted once
 * per access, so the region is found once for the test, the wait entry and
 * the host byte. */
#define RUNTIME_RAM_NOWHERE 0xFFFFFFFFu
HALVANE_RULE_INLINE uint32_t runtime_ram_at(uint32_t addr, uint32_t width) {
    const uint32_t region = addr >> 24;
    if (region == 0x02u) {
        const uint32_t at = addr & 0x3FFFFu;
        return at <= 0x40000u - width ? at : RUNTIME_RAM_NOWHERE;
    }
    if (region == 0x03u) {
        const uint32_t off = addr & 0x7FFFu;
        return off <= 0x8000u - width ? 0x40000u + off : RUNTIME_RAM_NOWHERE;
    }
    return RUNTIME_RAM_NOWHERE;
}

/* runtime_ram_fast_in on the place runtime_ram_at found. */
HALVANE_RULE_INLINE int runtime_ram_fast_at(uint32_t at, uint32_t width, uint32_t load,
                                            uint32_t run_ok) {
    if (at == RUNTIME_RAM_NOWHERE)
        return 0;
    if (load)
        return (int)(run_ok & 1u);
    /* Bit 2 or 3 (EWRAM's or IWRAM's) holds bit 1 too. */
    if (((run_ok >> (at >> 18)) & 4u) != 0u)
        return 1;
    if ((run_ok & 2u) == 0u)
        return 0;
    const uint8_t* pages = g_runtime_ram.code_pages;
    const uint32_t first = at >> 6, last = (at + width - 1u) >> 6;
    return ((pages[first >> 3] >> (first & 7u)) & 1u) == 0u &&
           (width <= 4u || ((pages[last >> 3] >> (last & 7u)) & 1u) == 0u);
}

/* The wait entry of an access at a place runtime_ram_fast_at allowed, from
 * the run's copies of EWRAM's and IWRAM's. */
HALVANE_RULE_INLINE uint32_t runtime_ram_at_wait(uint32_t at, uint32_t ewram, uint32_t iwram) {
    return at < 0x40000u ? ewram : iwram;
}

/* runtime_ram_fast_ok with its run-wide parts from runtime_ram_run_ok:
 * the region, the bounds and (stores) the code pages. */
HALVANE_RULE_INLINE int runtime_ram_fast_in(uint32_t addr, uint32_t width, uint32_t load,
                                            uint32_t run_ok) {
    return runtime_ram_fast_at(runtime_ram_at(addr, width), width, load, run_ok);
}

/* Whether a fast run's literal loads from the cartridge may copy from the
 * image as the bus function would: an image, no ROM read hook, no block
 * remap and no read hook (the port's registers the emitter leaves out).
 * Only a call changes any of these. */
HALVANE_RULE_INLINE uint32_t runtime_rom_run_ok(void) {
    if (g_runtime_ram.rom == 0 || *g_runtime_ram.rom == 0)
        return 0u;
    return *g_runtime_ram.rom_hook16 == 0 && *g_runtime_ram.rom_hook32 == 0 &&
                   *g_runtime_ram.remap_enabled == 0u && g_runtime_read_hook == 0
               ? 1u
               : 0u;
}

/* Whether the `width` bytes at addr, in a cartridge region, lie in the image
 * while runtime_rom_run_ok answered run_ok. */
HALVANE_RULE_INLINE int runtime_rom_fast_in(uint32_t addr, uint32_t width, uint32_t run_ok) {
    const uint64_t off = addr & 0x1FFFFFFu;
    return run_ok != 0u && off <= *g_runtime_ram.rom_size && *g_runtime_ram.rom_size - off >= width;
}

/* The image's word at addr once runtime_rom_fast_in allowed it. */
HALVANE_RULE_INLINE uint32_t runtime_rom_run_u32(uint32_t addr) {
    return *(const runtime_ram_u32*)(*g_runtime_ram.rom + (addr & 0x1FFFFFFu));
}

/* Whether a fast run of translated code may make the access of `width`
 * bytes at addr (aligned as the bus aligns it) inline: plain RAM, no read
 * hook (loads), no bus observer and no page of code that has run (stores:
 * a store over running code must leave the run for the break check). The
 * pages are the bus's: counted from EWRAM's first byte, IWRAM after it; an
 * aligned access of up to a word lies in one. */
HALVANE_RULE_INLINE int runtime_ram_fast_ok(uint32_t addr, uint32_t width, uint32_t load) {
    return runtime_ram_fast_in(addr, width, load, runtime_ram_run_ok());
}

/* The bus's offset into VRAM of addr (its last 32 KiB window shows the OBJ
 * area again). */
HALVANE_RULE_INLINE uint32_t runtime_vram_offset(uint32_t addr) {
    const uint32_t o = addr & 0x1FFFFu;
    return o >= 0x18000u ? o - 0x8000u : o;
}

/* Whether a fast run's store of `width` (2 or 4) bytes at addr, aligned as
 * the bus aligns it, may go straight to palette, VRAM or OAM while
 * runtime_ram_run_ok answered run_ok (bit 1: no observer to veto it): the
 * bus's plain class, the interpreter's queue holding no opcode the store
 * goes over (the bus would keep it first, keep_fetched), and in VRAM no
 * page of code that has run (the bus notes it: the run must leave for the
 * break check). An aligned access of up to a word lies in one page. */
HALVANE_RULE_INLINE int runtime_video_fast_in(uint32_t addr, uint32_t width, uint32_t run_ok) {
    const uint32_t region = addr >> 24;
    if ((run_ok & 2u) == 0u || region - 5u > 2u || g_runtime_ram.vram == 0)
        return 0;
    if (*g_runtime_ram.prefetched != 0) {
        const uint32_t pc = *g_runtime_ram.cpu_pc;
        const uint32_t w = *g_runtime_ram.cpu_thumb != 0 ? 2u : 4u;
        if (addr < pc + 3u * w && addr + width > pc + w)
            return 0;
    }
    if (region != 6u)
        return 1;
    const uint32_t page = (0x48000u + runtime_vram_offset(addr)) >> 6;
    return ((g_runtime_ram.code_pages[page >> 3] >> (page & 7u)) & 1u) == 0u;
}

/* The cycles of a video store from the run's copies of the region's entry
 * (palette, VRAM, OAM), as runtime_waits_access_cycles finds them. */
HALVANE_RULE_INLINE uint32_t runtime_video_cycles_of(uint32_t addr, uint32_t pal, uint32_t vram,
                                                     uint32_t oam) {
    const uint32_t region = addr >> 24;
    return (region == 5u ? pal : region == 6u ? vram : oam) + 1u;
}

/* A fast run's halfword or word store once runtime_video_fast_in allowed
 * it: the bus's store after its tests (an aligned access never runs past
 * the end), counted as every store is. */
#define HALVANE_VIDEO_DIRECT_STORE(T, V, name, width)                                              \
    HALVANE_RULE_INLINE void name(uint32_t addr, T value) {                                        \
        const uint32_t a = addr & ~(width - 1u);                                                   \
        const uint32_t region = a >> 24;                                                           \
        uint8_t* host = region == 5u   ? g_runtime_ram.palette + (a & 0x3FFu)                      \
                        : region == 6u ? g_runtime_ram.vram + runtime_vram_offset(a)               \
                                       : g_runtime_ram.oam + (a & 0x3FFu);                         \
        ++*g_runtime_ram.video_writes;                                                             \
        *(V*)host = value;                                                                         \
        ++g_runtime_io_accesses;                                                                   \
    }
HALVANE_VIDEO_DIRECT_STORE(uint32_t, runtime_ram_u32, runtime_video_direct_store_u32, 4u)
HALVANE_VIDEO_DIRECT_STORE(uint16_t, runtime_ram_u16, runtime_video_direct_store_u16, 2u)
#undef HALVANE_VIDEO_DIRECT_STORE

/* The first part of a fast run's guard (runtime_fast_run_ok), before the
 * run loads its copies of the wait entries: the summary word clear. */
HALVANE_RULE_INLINE int runtime_fast_run_open(void) {
    return runtime_fast_gate_load() == 0u;
}

/* The most one word access to plain RAM costs, for a fast run's bound. */
HALVANE_RULE_INLINE uint32_t runtime_ram_cycles_max(void) {
    return runtime_waits_ram_word_max(&g_runtime_waits);
}

/* The exec context the bus function stores before a load: the running
 * instruction, from g_cpu. */
HALVANE_RULE_INLINE void runtime_ram_load_context(void) {
    const uint32_t pc = g_cpu.R[15];
    *g_runtime_ram.cpu_pc = pc;
    *g_runtime_ram.bios_readable = pc < 0x4000u ? 1u : 0u;
    *g_runtime_ram.cpu_thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0u ? 1u : 0u;
}

/* The exec context of a fast run's inline load at pc: the whole of it at
 * the run's first such load since its head or an access out of line (whole
 * set), the pc alone after it: in between only the run's inline code runs,
 * all of it outside the BIOS and in one state, so the other two still hold
 * what that load stored. */
HALVANE_RULE_INLINE void runtime_ram_run_context(uint32_t pc, uint32_t whole) {
    *g_runtime_ram.cpu_pc = pc;
    if (whole) {
        *g_runtime_ram.bios_readable = pc < 0x4000u ? 1u : 0u;
        *g_runtime_ram.cpu_thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0u ? 1u : 0u;
    }
}

/* A load from work RAM: the exec context, then the copy. */
#define HALVANE_RAM_LOAD(T, V, name, width, out_of_line)                                           \
    HALVANE_RULE_INLINE T name(uint32_t addr) {                                                    \
        const uint8_t* host = runtime_ram_host(addr, width);                                       \
        if (host == 0 || g_runtime_read_hook != 0)                                                 \
            return out_of_line(addr);                                                              \
        runtime_ram_load_context();                                                                \
        return *(const V*)host;                                                                    \
    }
HALVANE_RAM_LOAD(uint32_t, runtime_ram_u32, runtime_ram_load_u32, 4u, bus_read_u32)
HALVANE_RAM_LOAD(uint16_t, runtime_ram_u16, runtime_ram_load_u16, 2u, bus_read_u16)
HALVANE_RAM_LOAD(uint8_t, runtime_ram_u8, runtime_ram_load_u8, 1u, bus_read_u8)
#undef HALVANE_RAM_LOAD

/* A store to work RAM: aligned as the bus aligns it, counted as every store is. */
#define HALVANE_RAM_STORE(T, V, name, width, out_of_line)                                          \
    HALVANE_RULE_INLINE void name(uint32_t addr, T value) {                                        \
        uint8_t* host = runtime_ram_host(addr & ~(width - 1u), width);                             \
        if (host == 0 || *g_runtime_ram.observer != 0 || runtime_ram_code_page(host) != 0) {       \
            out_of_line(addr, value);                                                              \
            return;                                                                                \
        }                                                                                          \
        *(V*)host = value;                                                                         \
        ++g_runtime_io_accesses;                                                                   \
    }
HALVANE_RAM_STORE(uint32_t, runtime_ram_u32, runtime_ram_store_u32, 4u, bus_write_u32)
HALVANE_RAM_STORE(uint16_t, runtime_ram_u16, runtime_ram_store_u16, 2u, bus_write_u16)
HALVANE_RAM_STORE(uint8_t, runtime_ram_u8, runtime_ram_store_u8, 1u, bus_write_u8)
#undef HALVANE_RAM_STORE

/* A fast run's loads and stores at a place runtime_ram_fast_at allowed:
 * the array, and (stores) the count every store makes. */
#define HALVANE_RAM_AT_ACCESS(T, V, load_name, store_name)                                         \
    HALVANE_RULE_INLINE T load_name(uint32_t at) {                                                 \
        return *(const V*)(g_runtime_ram.ewram + at);                                              \
    }                                                                                              \
    HALVANE_RULE_INLINE void store_name(uint32_t at, T value) {                                    \
        *(V*)(g_runtime_ram.ewram + at) = value;                                                   \
        ++g_runtime_io_accesses;                                                                   \
    }
HALVANE_RAM_AT_ACCESS(uint32_t, runtime_ram_u32, runtime_ram_at_u32, runtime_ram_at_store_u32)
HALVANE_RAM_AT_ACCESS(uint16_t, runtime_ram_u16, runtime_ram_at_u16, runtime_ram_at_store_u16)
HALVANE_RAM_AT_ACCESS(uint8_t, runtime_ram_u8, runtime_ram_at_u8, runtime_ram_at_store_u8)
#undef HALVANE_RAM_AT_ACCESS

/* runtime_mem_cycles with a bus attached: the bound tables. */
HALVANE_RULE_INLINE uint32_t runtime_mem_cycles_inline(uint32_t addr, uint32_t width,
                                                       uint32_t sequential) {
    if (g_runtime_ram.ewram == 0)
        return runtime_mem_cycles(addr, width, sequential);
    return runtime_waits_access_cycles(&g_runtime_waits, addr, width, sequential);
}

/* runtime_prefetch_adjust outside a probe: the model on the bound tables. */
HALVANE_RULE_INLINE uint32_t runtime_prefetch_adjust_inline(uint32_t cycles, uint32_t data_addr,
                                                            uint32_t pc, uint32_t thumb) {
    if (g_runtime_waits.prefetch_enabled == 0u || data_addr >= 0x08000000u)
        return 0u;
    if (g_runtime_ram.ewram == 0 || g_runtime_speculative != 0u)
        return runtime_prefetch_adjust3(cycles, pc, thumb);
    return runtime_waits_prefetch_adjust(&g_runtime_waits, cycles, pc, thumb) - cycles;
}

/* runtime_prefetch_adjust_inline for a data access that runtime_ram_fast_ok
 * placed in work RAM (so a bus is attached), from an instruction at pc in a
 * cartridge region, on the fast run's copies of the prefetch flag and that
 * region's s16 and n16 entries. */
HALVANE_RULE_INLINE uint32_t runtime_prefetch_adjust_ram(uint32_t cycles, uint32_t pc,
                                                         uint32_t thumb, uint32_t enabled,
                                                         uint32_t s, uint32_t n) {
    if (enabled == 0u)
        return 0u;
    if (g_runtime_speculative != 0u)
        return runtime_prefetch_adjust3(cycles, pc, thumb);
    return runtime_waits_prefetch_step(&g_runtime_waits.prefetch_head, cycles, pc, thumb, s, n) -
           cycles;
}

/* A fast run's copy of the prefetch flag (its `enabled` below): 0 while
 * WAITCNT has prefetch off, else 1, with bit 1 in a probe
 * (g_runtime_speculative: only a call changes it), whose corrections leave
 * the head alone. */
HALVANE_RULE_INLINE uint32_t runtime_prefetch_run_flag(void) {
    if (g_runtime_waits.prefetch_enabled == 0u)
        return 0u;
    return g_runtime_speculative != 0u ? 3u : 1u;
}

/* runtime_prefetch_adjust_ram added to acc, remembered per site in the
 * fast run's locals m##_c, m##_h, m##_o and m##_r (cycles, head before and
 * after, correction): the step is a pure function of the head, the cycles
 * and the site's pc, state and s and n entries, so a loop's pass that finds
 * the same head and cycles as the last takes the last result. m##_c is 0
 * (no access costs 0 cycles) until the first step and after each reload of
 * the run's wait copies, which s and n come from; enabled is the run's
 * copy of runtime_prefetch_run_flag. */
#define RUNTIME_PREFETCH_RAM_MEMO(acc, cycles, pc, thumb, enabled, s, n, m)                        \
    do {                                                                                           \
        const uint32_t c_ = (cycles);                                                              \
        if ((enabled) == 1u) {                                                                     \
            if (g_runtime_waits.prefetch_head != m##_h || c_ != m##_c) {                           \
                m##_h = g_runtime_waits.prefetch_head;                                             \
                m##_c = c_;                                                                        \
                m##_r = runtime_waits_prefetch_step(&g_runtime_waits.prefetch_head, c_, (pc),      \
                                                    (thumb), (s), (n)) -                           \
                        c_;                                                                        \
                m##_o = g_runtime_waits.prefetch_head;                                             \
            } else {                                                                               \
                g_runtime_waits.prefetch_head = m##_o;                                             \
            }                                                                                      \
            (acc) += m##_r;                                                                        \
        } else if ((enabled) != 0u) {                                                              \
            (acc) += runtime_prefetch_adjust3(c_, (pc), (thumb));                                  \
        }                                                                                          \
    } while (0)

#ifdef __cplusplus
}
#endif

#endif
