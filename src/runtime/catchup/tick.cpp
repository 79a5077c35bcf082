// Charging cycles: the budget counted down per instruction, the catch-up
// when it is spent, DMA stall cycles, the end of a halt on any enabled
// request (taken or masked) and the delivery of a pending enabled interrupt.
// Also the resync after IO stores, the tools' flush, resync and hardware
// advance, and the entries translated code's inline charge calls out to.
#include <cstdlib>

#include "gba/bus/bus.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/devices.hpp"
#include "runtime/catchup/internal.hpp"
#include "runtime/idle/idle.hpp"
#include "runtime/irq/irq_entry.hpp"

namespace {

using namespace halvane::catchup;

constexpr std::uint32_t kIrqWakeCycles = 7;
constexpr std::uint32_t kCpsrIrqDisable = 0x80;

bool timing_live() {
    return g_runtime_speculative == 0 && g_runtime_bridge_mode == 0;
}

bool g_sparse_budget = runtime_parse_on_unless_zero(std::getenv("HALVANE_SPARSE_BUDGET"));

// Sparse, the budget runs past events that cannot act; their cycles stay
// pending until the next catch-up, which still stops at each of them in order.
void new_budget(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    g_runtime_budget =
        g_sparse_budget ? next_acting_distance(bus, ppu) : next_event_distance(bus, ppu);
}

// Zeroed before stepping: a hook inside the catch-up that stores to IO must
// not step the same cycles again, and stall it defers must survive.
void catch_up_pending(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    std::int64_t rest = g_runtime_pending;
    g_runtime_pending = 0;
    while (rest > 0) {
        const std::int64_t n = std::min<std::int64_t>(rest, 0xFFFFFFFF);
        rest -= n;
        runtime_catch_up(&bus, &ppu, static_cast<std::uint32_t>(n));
    }
}

// DMA stall: the CPU waits while the hardware runs on. From inside a catch-up
// (a hook's store) the stall waits for the next one.
void charge_dma_stall(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const std::uint32_t d = bus.io.dma_stall_cycles;
    if (d == 0)
        return;
    bus.io.dma_stall_cycles = 0;
    probe_point("dma_steal", d);
    g_runtime_clk += d;
    if (g_runtime_in_catch_up != 0) {
        g_runtime_budget -= d;
        g_runtime_pending += d;
        return;
    }
    catch_up_pending(bus, ppu);
    runtime_catch_up(&bus, &ppu, d);
    new_budget(bus, ppu);
}

// `woke`: this charge ended a halt. The wake costs 7 cycles only when the
// interrupt is taken; with IME or CPSR.I masking it the CPU just runs on.
void deliver_irq(gba::GbaBus& bus, gba::GbaPpu& ppu, bool woke) {
    if ((g_cpu.cpsr & kCpsrIrqDisable) != 0)
        return;
    if (woke) {
        g_runtime_irq_from_halt = 1;
        catch_up_pending(bus, ppu);
        probe_point("irq_wake", kIrqWakeCycles);
        g_runtime_clk += kIrqWakeCycles;
        runtime_catch_up(&bus, &ppu, kIrqWakeCycles);
        new_budget(bus, ppu);
    } else {
        g_runtime_irq_from_halt = 0;
    }
    runtime_irq(g_cpu.R[15]);
}

[[gnu::noinline]] void budget_spent(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    catch_up_pending(bus, ppu);
    new_budget(bus, ppu);
}

// What a charge may have to do besides counting, in this order: the catch-up
// of a spent budget, DMA stall, the end of a halt, an interrupt.
[[gnu::noinline]] void after_charge(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    if (g_runtime_budget <= 0)
        budget_spent(bus, ppu);
    if (bus.io.dma_stall_cycles != 0)
        charge_dma_stall(bus, ppu);
    bool woke = false;
    if (bus.io.halted != 0)
        woke = bus.io.end_halt_on_request();
    if (bus.io.irq_pending())
        deliver_irq(bus, ppu, woke);
}

// Kept free of calls but the rare one at its end, so the charge of every
// instruction needs no stack frame.
inline void charge(gba::GbaBus& bus, gba::GbaPpu& ppu, std::uint32_t cycles) {
    g_runtime_clk += cycles;
    g_runtime_budget -= cycles;
    g_runtime_pending += cycles;
    if (g_runtime_budget <= 0 || bus.io.dma_stall_cycles != 0 || bus.io.halted != 0 ||
        bus.io.irq_pending()) [[unlikely]]
        after_charge(bus, ppu);
}

[[gnu::noinline, gnu::cold]] void charge_with_extras(gba::GbaBus& bus, gba::GbaPpu& ppu,
                                                     std::uint32_t cycles) {
    if ((g_tick_extras & kExtraPump) != 0)
        pump_charge();
    probe_point("tick", cycles);
    charge(bus, ppu, cycles);
}

inline void tick(std::uint32_t cycles) {
    if (g_runtime_bridge_mode != 0) [[unlikely]] {
        g_runtime_clk += cycles;
        return;
    }
    if (g_runtime_speculative != 0) [[unlikely]] {
        g_runtime_speculative_cycles += cycles;
        return;
    }
    gba::GbaBus* const bus = g_runtime_bus;
    gba::GbaPpu* const ppu = g_runtime_ppu;
    if (bus == nullptr || ppu == nullptr || cycles == 0) [[unlikely]]
        return;
    if (g_tick_extras != 0) [[unlikely]]
        return charge_with_extras(*bus, *ppu, cycles);
    charge(*bus, *ppu, cycles);
}

} // namespace

bool runtime_tick_gate_needed() {
    const gba::GbaBus* const bus = g_runtime_bus;
    return !timing_live() || bus == nullptr || g_runtime_ppu == nullptr || g_tick_extras != 0 ||
           g_runtime_in_catch_up != 0 || bus->io.dma_stall_cycles != 0 || bus->io.halted != 0 ||
           bus->io.irq_pending();
}

// Other engines may have touched the bus directly before they charge.
extern "C" void runtime_tick(std::uint32_t cycles) {
    runtime_fast_gate_dirty();
    tick(cycles);
}

extern "C" void runtime_tick_gated(std::uint32_t cycles) {
    tick(cycles);
    runtime_fast_gate_refresh();
}

// Translated code counted the cycles itself; the gate was clear, so a bus and
// a picture chip are attached and nothing but the spent budget needs doing.
extern "C" void runtime_tick_due(std::uint32_t cycles) {
    gba::GbaBus* const bus = g_runtime_bus;
    gba::GbaPpu* const ppu = g_runtime_ppu;
    if (cycles == 0 || bus == nullptr || ppu == nullptr)
        return;
    after_charge(*bus, *ppu);
    runtime_fast_gate_refresh();
}

bool runtime_sparse_budget_on() {
    return g_sparse_budget;
}

void runtime_set_sparse_budget(bool on) {
    g_sparse_budget = on;
    runtime_resync();
}

std::int64_t runtime_cycles_to_picture_event() {
    const gba::GbaPpu* const ppu = g_runtime_ppu;
    if (ppu == nullptr)
        return 0;
    return std::int64_t{ppu->cycles_to_next_event()} - g_runtime_pending;
}

void runtime_resync() {
    gba::GbaBus* const bus = g_runtime_bus;
    gba::GbaPpu* const ppu = g_runtime_ppu;
    if (bus == nullptr || ppu == nullptr)
        return;
    probe_point("resync", 0);
    charge_dma_stall(*bus, *ppu);
    new_budget(*bus, *ppu);
}

void runtime_flush_pending() {
    if (!timing_live() || g_runtime_bus == nullptr || g_runtime_ppu == nullptr)
        return;
    catch_up_pending(*g_runtime_bus, *g_runtime_ppu);
}

void runtime_resync_live() {
    if (timing_live())
        runtime_resync();
}

void runtime_advance_hardware(std::uint32_t cycles) {
    runtime_catch_up(g_runtime_bus, g_runtime_ppu, cycles);
}

void catch_up_reset_for_tests() {
    g_runtime_clk = 0;
    g_runtime_budget = 0;
    g_runtime_pending = 0;
    g_runtime_speculative = 0;
    g_runtime_speculative_cycles = 0;
    g_runtime_vblank_starts = 0;
    g_runtime_irq_from_halt = 0;
    g_runtime_in_catch_up = 0;
    g_runtime_phase = "gen";
    runtime_fast_gate_dirty();
    hooks_reset();
    probe_reset();
    phase_reset();
    irq_entry_reset_for_tests();
}
