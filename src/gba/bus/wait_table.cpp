// Wait-state tables: how WAITCNT and the memory control register fill them,
// and the cost of accesses, fetches and the game-pak prefetch buffer.
#include "gba/bus/runtime_waits.h"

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
constinit std::uint32_t g_runtime_ram_word_max = runtime_waits_ram_word_max(&kPowerOn);

void runtime_waits_changed(const RuntimeWaitTable* t) {
    if (t == &g_runtime_waits)
        g_runtime_ram_word_max = runtime_waits_ram_word_max(t);
}

void RuntimeWaitTable::reset_defaults() {
    *this = kPowerOn;
    runtime_waits_changed(this);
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
    runtime_waits_changed(this);
    return true;
}

std::uint32_t RuntimeWaitTable::access_cycles(std::uint32_t address, std::uint8_t width_bytes,
                                              bool sequential) const {
    return runtime_waits_access_cycles(this, address, width_bytes, sequential ? 1u : 0u);
}

std::uint32_t RuntimeWaitTable::prefetch_adjust(std::uint32_t c, std::uint32_t pc, bool thumb) {
    return runtime_waits_prefetch_adjust(this, c, pc, thumb ? 1u : 0u);
}
