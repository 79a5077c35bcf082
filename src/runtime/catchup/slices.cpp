// The catch-up: the devices stepped through a run of cycles in slices that
// each end at the first event of any device (with the host fast forms, at the
// first event that can act), so every device meets its events on time and a
// long run costs one slice per event. Scanlines render
// at HBlank, frames end at VBlank start, and the shell's hooks run here.
#include "gba/bus/bus.hpp"
#include "gba/host_fast.hpp"
#include "gba/io/io.hpp"
#include "gba/io/registers.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/clock.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/devices.hpp"
#include "runtime/catchup/internal.hpp"

std::uint64_t g_runtime_quiet_catch_ups = 0;

namespace {

using namespace halvane::catchup;

constexpr std::uint32_t kLastVisibleLine = gba::GbaPpu::kVblankLine - 1;

void render_line(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const std::uint16_t dispcnt = bus.io.read16(gba::kRegDispcnt);
    if (!phase_prof_on()) {
        ppu.render_line_reusing(ppu.line, dispcnt, bus.io.regs, bus.vram, bus.oam, bus.palette,
                                bus.video_writes);
        return;
    }
    halvane::platform::Clock& clock = halvane::platform::default_clock();
    const std::uint64_t start = clock.now_ns();
    ppu.render_line_reusing(ppu.line, dispcnt, bus.io.regs, bus.vram, bus.oam, bus.palette,
                            bus.video_writes);
    note_render(clock.now_ns() - start);
}

// The hooks belong to the running game; the interpreter bridge's own runs of
// guest code never call them.
bool hooks_allowed() {
    return g_runtime_bridge_mode == 0;
}

void on_events(gba::GbaBus& bus, gba::GbaPpu& ppu, std::uint32_t events, std::uint16_t ds) {
    gba::GbaIo& io = bus.io;
    const bool hblank = (events & gba::PPU_EVENT_HBLANK_MASK) != 0;
    const bool wrapped = (events & gba::PPU_EVENT_FRAME_MASK) != 0;
    if (hblank && ppu.line <= kLastVisibleLine) {
        render_line(bus, ppu);
        if (io.dma_any_enabled())
            io.dma_trigger(gba::kDmaStartHblank);
    }
    if ((events & gba::PPU_EVENT_VBLANK_MASK) != 0) {
        ppu.end_frame(true); // whoever shows the frame reads present_buffer only
        if (++g_runtime_vblank_starts == g_runtime_end_vblank)
            runtime_end_at_vblank();
        else if (g_runtime_stop_requested != 0)
            runtime_fast_gate_dirty(); // a stop set from a signal handler may have raced a refresh
        if (io.dma_any_enabled())
            io.dma_trigger(gba::kDmaStartVblank);
        if (hooks_allowed())
            call_vblank_hook();
        if (wrapped && hooks_allowed())
            call_line_hook();
        if ((ds & gba::kDispstatVblankIrq) != 0)
            io.raise_irq(gba::kIrqVblank);
    } else if (wrapped && hooks_allowed()) {
        call_line_hook();
    }
    if (hblank && (ds & gba::kDispstatHblankIrq) != 0)
        io.raise_irq(gba::kIrqHblank);
    if ((events & gba::PPU_EVENT_VCOUNT_MASK) != 0 && (ds & gba::kDispstatVcountIrq) != 0)
        io.raise_irq(gba::kIrqVcount);
}

std::uint64_t dma_run_count(const gba::GbaIo& io) {
    return io.dma_runs[0] + io.dma_runs[1] + io.dma_runs[2] + io.dma_runs[3];
}

// Nested catch-ups (a tool's, from a hook) put the outer flag back.
struct InCatchUp {
    std::uint8_t saved = g_runtime_in_catch_up;
    InCatchUp() { g_runtime_in_catch_up = 1; }
    ~InCatchUp() { g_runtime_in_catch_up = saved; }
};

// The fast form's slices end only at events that can act (the sparse
// budget's distance): the sound chip's block ends, the line ends and the
// HBlanks of VBlank lines in between do nothing in on_events, and a device
// stepped through several of them at once lands where steps to each would
// (the sound chip mixes every block it crosses, in order). An HBlank passed
// on the way belongs to an earlier line, where it did nothing; it is dropped
// unless the chip stands in this line's HBlank.
std::uint32_t passed_events(const gba::GbaPpu& ppu, std::uint32_t events) {
    if ((events & gba::PPU_EVENT_HBLANK_MASK) != 0 && ppu.dot < gba::GbaPpu::kHblankDot)
        events &= ~gba::PPU_EVENT_HBLANK_MASK;
    return events;
}

} // namespace

void runtime_catch_up(gba::GbaBus* bus, gba::GbaPpu* ppu, std::uint32_t cycles) {
    if (bus == nullptr || ppu == nullptr)
        return;
    InCatchUp in_catch_up;
    ++g_runtime_io_accesses;
    gba::GbaIo& io = bus->io;
    const std::uint64_t dma_before = dma_run_count(io);
    const bool acting_slices = gba::g_host_fast_forms;
    bool hooks_due = false;
    while (cycles > 0) {
        const std::uint32_t g = std::min(cycles, acting_slices ? next_acting_distance(*bus, *ppu)
                                                               : next_event_distance(*bus, *ppu));
        bus->apu.advance(g);
        if (io.timers_any_enabled())
            io.timers_step(g);
        if (io.sio_active())
            io.sio_step(g);
        const std::uint32_t compare =
            (io.dispstat() >> gba::kDispstatTargetShift) & gba::kDispstatTargetMask;
        std::uint32_t events = ppu->advance(g, compare);
        if (acting_slices)
            events = passed_events(*ppu, events);
        if (events != 0) {
            hooks_due |= (events & (gba::PPU_EVENT_VBLANK_MASK | gba::PPU_EVENT_FRAME_MASK)) != 0;
            on_events(*bus, *ppu, events, io.dispstat());
        }
        cycles -= g;
    }
    if (!hooks_due && dma_run_count(io) == dma_before)
        ++g_runtime_quiet_catch_ups;
    runtime_fast_gate_dirty(); // requests, DMA stall, the frame count
}
