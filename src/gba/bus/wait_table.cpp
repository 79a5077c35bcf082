// Wait-state tables: how WAITCNT and the memory control register fill them,
// and the cost of accesses, fetches and the game-pak prefetch buffer.
#include "gba/bus/runtime_waits.h"

#include <algorithm>
#include <cstdint>

namespace {

// Second-access waits of wait states 0-2 (two entries each, by the one-bit
// field), then the first-access and SRAM waits (by the two-bit field).
constexpr std::uint8_t kWaitcntDecode[10] = {2, 1, 4, 1, 8, 1, 4, 3, 2, 8};

constexpr void set_region(RuntimeWaitTable& t, unsigned r, std::uint8_t n16, std::uint8_t s16,
                          std::uint8_t n32, std::uint8_t s32) {
    t.n16[r] = n16;
    t.s16[r] = s16;
    t.n32[r] = n32;
    t.s32[r] = s32;
}

// What WAITCNT = 0 and memory control 0x0D000020 give.
constexpr RuntimeWaitTable power_on_table() {
    RuntimeWaitTable t{};
    set_region(t, 2, 2, 2, 5, 5);
    set_region(t, 5, 0, 0, 1, 1);
    set_region(t, 6, 0, 0, 1, 1);
    for (unsigned r = 8; r <= 9; ++r)
        set_region(t, r, 4, 2, 7, 5);
    for (unsigned r = 10; r <= 11; ++r)
        set_region(t, r, 4, 4, 9, 9);
    for (unsigned r = 12; r <= 13; ++r)
        set_region(t, r, 4, 8, 13, 17);
    for (unsigned r = 14; r <= 15; ++r)
        set_region(t, r, 4, 4, 9, 9);
    return t;
}

constexpr RuntimeWaitTable kPowerOn = power_on_table();

} // namespace

constinit RuntimeWaitTable g_runtime_waits = kPowerOn;

void RuntimeWaitTable::reset_defaults() {
    *this = kPowerOn;
}

void RuntimeWaitTable::apply_waitcnt(std::uint16_t w) {
    const std::uint8_t sram = kWaitcntDecode[6 + (w & 3)];
    const std::uint8_t first[3] = {kWaitcntDecode[6 + ((w >> 2) & 3)],
                                   kWaitcntDecode[6 + ((w >> 5) & 3)],
                                   kWaitcntDecode[6 + ((w >> 8) & 3)]};
    const std::uint8_t second[3] = {kWaitcntDecode[0 + ((w >> 4) & 1)],
                                    kWaitcntDecode[2 + ((w >> 7) & 1)],
                                    kWaitcntDecode[4 + ((w >> 10) & 1)]};
    for (unsigned k = 0; k < 3; ++k) {
        const std::uint8_t n = first[k], s = second[k];
        for (unsigned r = 8 + 2 * k; r <= 9 + 2 * k; ++r)
            set_region(*this, r, n, s, static_cast<std::uint8_t>(n + s + 1),
                       static_cast<std::uint8_t>(2 * s + 1));
    }
    for (unsigned r = 14; r <= 15; ++r)
        set_region(*this, r, sram, sram, static_cast<std::uint8_t>(2 * sram + 1),
                   static_cast<std::uint8_t>(2 * sram + 1));
    prefetch_enabled = (w >> 14) & 1;
}

bool RuntimeWaitTable::apply_memory_control(std::uint32_t value) {
    // Bits 24-27 hold 15 minus the EWRAM wait; 15 there would mean no wait at all.
    const std::uint8_t f = static_cast<std::uint8_t>(15 - ((value >> 24) & 0xF));
    if (f == 0)
        return false;
    set_region(*this, 2, f, f, static_cast<std::uint8_t>(2 * f + 1),
               static_cast<std::uint8_t>(2 * f + 1));
    return true;
}

std::uint32_t RuntimeWaitTable::access_cycles(std::uint32_t address, std::uint8_t width_bytes,
                                              bool sequential) const {
    if (address > 0x0FFFFFFF)
        return 1;
    const std::uint32_t r = address >> 24;
    if (r >= 14) // SRAM sits on an 8-bit bus: every access costs the same
        return n16[r] + 1u;
    if (width_bytes == 4)
        return (sequential ? s32 : n32)[r] + 1u;
    return (sequential ? s16 : n16)[r] + 1u;
}

// The prefetch buffer fetches up to 8 halfwords ahead of the pipeline while
// the CPU is busy with work outside the cartridge. `c` is that work; the
// result takes back the buffered fetch time and turns the instruction's own
// non-sequential fetch into a sequential one. Unsigned arithmetic throughout:
// the caller uses the result minus `c` as a (possibly negative) correction.
std::uint32_t RuntimeWaitTable::prefetch_adjust(std::uint32_t c, std::uint32_t pc, bool thumb) {
    const std::uint32_t r = pc >> 24;
    if (r < 8 || r > 13 || prefetch_enabled == 0)
        return c;
    const std::uint32_t pos = pc + (thumb ? 4u : 8u);
    const std::uint32_t d = prefetch_head - pos;
    std::uint32_t buffered = 0, room = 8;
    if (d <= 15) {
        buffered = d >> 1;
        room = 8 - buffered;
    }
    const std::uint32_t s = s16[r], n = n16[r];
    std::uint32_t k = room;
    for (std::uint32_t j = 1; j <= room; ++j) {
        if (c <= j * s + 1) {
            k = j;
            break;
        }
    }
    const std::uint32_t t = k * s + 1;
    prefetch_head = pos + 2 * (buffered + k - 1);
    return std::max(c, t) - t - (n - s);
}
