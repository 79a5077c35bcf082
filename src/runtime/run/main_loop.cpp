// The main loop on the calling thread: one core slice per iteration, the
// replayed or demo keys after it, the battery save kept on disk, and the
// frame dumps when the guest does not present in place, the widescreen
// sidecar and the memory write trace once a frame; with a window the paused step and the
// frames the guest did not present in place. Per-frame work runs only when the frame count
// changes.
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/run/core_step.hpp"
#include "runtime/run/local_run.hpp"
#include "runtime/run/run_signals.hpp"
#include "runtime/run/windowed_run.hpp"
#include "runtime/state/battery_save.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kAutosaveFrames = 60;

// Once per new frame: the active fill for a widened view, else the copy of
// what the game drew itself.
void widescreen_sidecar_step(LocalRun& local, const gba::GbaPpu& ppu) {
    if (!ws_sidecar_armed() || ppu.frame_count == local.sidecar_seen_frame)
        return;
    local.sidecar_seen_frame = ppu.frame_count;
    if (!ws_sidecar_active())
        ws_sidecar_sync();
    else if (ppu.frame_width() > 240)
        ws_sidecar_frame();
}

} // namespace

void run_main_loop(LocalRun& local) {
    if (local.step_limit == 0)
        return;
    RunMachine& m = local.machine;
    gba::GbaBus& bus = *m.bus;
    const gba::GbaPpu& ppu = *m.ppu;
    const LaunchConfig& c = local.run.config;
    const std::uint64_t frame_limit = static_cast<std::uint32_t>(c.frames);
    BatterySaveFlush flush{&bus, &c, {}};
    std::uint64_t loop_steps = 0;
    for (;;) {
        if (local.stop || g_run_signal != 0)
            break;
        if (local.windowed != nullptr && local.windowed->service.paused) {
            windowed_paused_step(*local.windowed);
            continue;
        }
        // Between steps this loop looks at the frame count, the save chip and
        // the step count: a slice ends at the accesses and catch-ups that
        // move the first two and at the step limit.
        ForceInterpSlice slice;
        slice.max_steps = std::min(kForceInterpSliceSteps, local.step_limit - loop_steps);
        loop_steps += core_step(m.counters, bus, ppu, slice);
        input_after_core_step(local.input, bus.io, ppu.frame_count);
        widescreen_sidecar_step(local, ppu);
        if (local.windowed != nullptr)
            windowed_loop_frame(*local.windowed, local);
        else if (!local.present_in_place && frame_dump_at_new_frame(local.dumps, ppu, bus))
            local.stop = true;
        if (m.wram_trace.active() && ppu.frame_count != local.trace_seen_frame) {
            local.trace_seen_frame = ppu.frame_count;
            m.wram_trace.write_frame();
        }
        if (bus.save.dirty != 0 && ppu.frame_count - local.autosave_baseline >= kAutosaveFrames) {
            flush_battery_save(flush);
            local.autosave_baseline = ppu.frame_count;
        }
        // With the headless present callback installed the run ends at the
        // VBlank it stops on, which both engines reach at the same guest time;
        // a core step of the interpreter ends far sooner than one of
        // translated code, so the count alone would stop them a frame apart.
        // The count then only backs the callback up, one frame later, for a
        // guest that never presents (it never leaves a handler); one outside
        // User and System is left to the VBlank that stops it a frame after.
        const std::uint64_t backstop = !local.present_in_place                    ? 0
                                       : psr_user_or_system(psr_mode(g_cpu.cpsr)) ? 1
                                                                                  : 2;
        if (local.windowed == nullptr && c.frames >= 0 &&
            ppu.frame_count - local.frame_limit_baseline >= frame_limit + backstop)
            break;
        if (loop_steps >= local.step_limit)
            break;
    }
}

} // namespace halvane
