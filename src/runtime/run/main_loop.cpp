// The main loop on the calling thread: one core slice per iteration, the
// replayed or demo keys after it, the battery save kept on disk, and the
// frame dumps when the guest does not present in place. Per-frame work runs only when the frame
// count changes.
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/run/core_step.hpp"
#include "runtime/run/local_run.hpp"
#include "runtime/state/battery_save.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kAutosaveFrames = 60;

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
        if (local.stop)
            break;
        core_step(m.counters, bus, ppu);
        input_after_core_step(local.input, bus.io, ppu.frame_count);
        // No widescreen sidecar draws here.
        if (!local.present_in_place && frame_dump_at_new_frame(local.dumps, ppu, bus))
            local.stop = true;
        if (bus.save.dirty != 0 && ppu.frame_count - local.autosave_baseline >= kAutosaveFrames) {
            flush_battery_save(flush);
            local.autosave_baseline = ppu.frame_count;
        }
        if (c.frames >= 0 && ppu.frame_count - local.frame_limit_baseline >= frame_limit)
            break;
        if (++loop_steps == local.step_limit)
            break;
    }
}

} // namespace halvane
