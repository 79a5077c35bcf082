/*
 * Builds and tears down the emulated machine that the sidecar tests run on, and supplies the guest
 * draw routine they count. The constructor resets the runtime and hooks, attaches a new bus and
 * picture chip, and installs a one-row dispatch table leading to the fake routine. That routine
 * takes its arguments from guest registers and writes through the map pointers the constructor
 * stored. The machine state, call counter and stop switch are globals, so only one stage may live
 * at a time.
 */
#include "remote/ws/ws_stage.hpp"

#include <gtest/gtest.h>

#include "gba/ppu/compose_wide.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/dispatch/dispatch.hpp"

namespace halvane::test {

std::uint64_t g_fake_draw_calls = 0;
bool g_fake_draw_stops = false;

namespace {

extern "C" void fake_draw() {
    // Reports its own entry, so the tests can see whether the sidecar counts native runs as game
    // draws.
    if (g_runtime_fn_entry_hook != nullptr)
        g_runtime_fn_entry_hook(kDraw);
    ++g_fake_draw_calls;
    const std::uint32_t cell = g_cpu.R[1];
    const std::uint32_t mx = g_cpu.R[2];
    const std::uint32_t my = g_cpu.R[3];
    // Scratch registers and the stack, as compiled code leaves them.
    g_cpu.R[4] = 0xDEAD0004;
    g_cpu.R[13] -= 20;
    bus_write_u32(g_cpu.R[13], 0x12345678);
    runtime_tick(40);
    if (g_fake_draw_stops) {
        // Leaves with R15 inside the routine and R13 still 20 too low, so the caller has both to
        // detect and to undo.
        g_cpu.R[15] = kDraw + 6; // a break check sent it home
        return;
    }
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        const std::uint32_t map = bus_read_u32(kPtrs + 4 * layer);
        // Each map has 32 x 32 entries, and the mask wraps the cell number: from cell 1000 the
        // lower row lands at 1032 & 1023 = 8.
        for (std::uint32_t dy = 0; dy < 2; ++dy)
            for (std::uint32_t dx = 0; dx < 2; ++dx)
                bus_write_u16(map + 2 * ((cell + 32 * dy + dx) & 1023),
                              staged_entry(layer, 2 * mx + dx, 2 * my + dy));
    }
    g_cpu.R[13] += 20;
    runtime_return_bx_lr();
}

const DispatchEntry kRows[] = {{kDraw, 1, 0, 0, fake_draw}};

} // namespace

// Keeps layers and neighbouring tiles distinct: layer 1, tile (18, 44) gives 0x4C12. Rows repeat
// after 16, columns after 256.
std::uint16_t staged_entry(std::uint32_t layer, std::uint32_t wx, std::uint32_t wy) {
    return static_cast<std::uint16_t>(layer << 14 | (wy & 15) << 8 | (wx & 0xFF));
}

WsStage::WsStage() {
    runtime_reset_for_tests();
    gba::ppu_reset_wide_hooks();
    ws_probe_reset_for_tests();
    ws_sidecar_reset_for_tests();
    bus = std::make_unique<gba::GbaBus>();
    ppu = std::make_unique<gba::GbaPpu>();
    runtime_attach_bus(bus.get());
    runtime_attach_ppu(ppu.get());
    runtime_set_dispatch_tables_for_test(kRows, 1, nullptr, 0);
    g_cpu.R[13] = 0x03007F00;
    g_cpu.cpsr = 0x1F;
    g_fake_draw_calls = 0;
    g_fake_draw_stops = false;
    // The game's tilemap buffers in EWRAM.
    for (std::uint32_t layer = 0; layer < 3; ++layer)
        put32(kPtrs + 4 * layer, 0x02010000 + 0x800 * layer);
}

WsStage::~WsStage() {
    // The runtime lets go here, before the members free the bus and picture chip.
    runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
    runtime_reset_for_tests();
    gba::ppu_reset_wide_hooks();
}

void WsStage::put32(std::uint32_t address, std::uint32_t value) {
    put16(address, static_cast<std::uint16_t>(value));
    put16(address + 2, static_cast<std::uint16_t>(value >> 16));
}

void WsStage::put16(std::uint32_t address, std::uint16_t value) {
    std::uint8_t* p = nullptr;
    if (address >> 24 == 2)
        p = bus->ewram + (address & 0x3FFFF);
    else if (address >> 24 == 3)
        p = bus->iwram + (address & 0x7FFF);
    else if (address >> 24 == 6)
        p = bus->vram + (address - 0x06000000);
    else if (address >> 24 == 4)
        p = bus->io.regs + (address & 0x3FF);
    // Returns from put16 for an address outside the four regions, before the null pointer is
    // written.
    ASSERT_NE(p, nullptr) << std::hex << address;
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void WsStage::stage_field(std::int16_t x, std::int16_t y, std::uint32_t callback2) {
    put16(kCoords, static_cast<std::uint16_t>(x));
    put16(kCoords + 2, static_cast<std::uint16_t>(y));
    put32(kMapHeader, kLayout);
    put32(kMain + 4, callback2);
}

std::string stderr_of(void (*fn)()) {
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace halvane::test
