// The set-up of a run on the calling thread: the window, the frame dumps,
// the input automation, the step limit, the start state (--load-state or a pending
// suspend) and, headless, the present callback that stops the guest at its
// last frame.
#include "runtime/run/local_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "remote/ws_probe.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/run_signals.hpp"
#include "runtime/run/windowed_run.hpp"
#include "runtime/state/battery_save.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane {
namespace {

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool present_in_place_allowed() {
    const char* v = std::getenv("HALVANE_PRESENT_IN_PLACE");
    if (v != nullptr && v[0] == '0')
        return false;
    return !ws_sidecar_armed();
}

// The state the run starts from: --load-state, else a pending suspend state
// when the game resumes at start. False ends the run with 1.
bool load_start_state(LocalRun& local, const RunOptions& options) {
    const LaunchConfig& c = local.run.config;
    const gba::GbaPpu& ppu = *local.machine.ppu;
    std::string error;
    if (!c.load_state.empty()) {
        if (!load_state_into_core(c.load_state, &error)) {
            runtime_error_line("--load-state \"%s\" failed: %s", c.load_state.c_str(),
                               error.c_str());
            return false;
        }
        std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%llu\n", c.load_state.c_str(),
                    static_cast<unsigned>(g_cpu.R[15]),
                    static_cast<unsigned long long>(ppu.frame_count));
        std::fflush(stdout);
        return true;
    }
    if (options.resume_suspend_at_start == 0)
        return true;
    const std::string marker = suspend_sidecar_path(c, ".suspend.pending");
    const std::string state = suspend_sidecar_path(c, ".suspend.state");
    if (!file_exists(marker) || !file_exists(state))
        return true; // a marker without its state stays for a later run
    if (load_state_into_core(state, &error)) {
        std::printf("suspend_resumed path=\"%s\" frame=%llu\n", state.c_str(),
                    static_cast<unsigned long long>(ppu.frame_count));
        std::fflush(stdout);
        local.machine.presented_frame = ppu.frame_count - 1;
    } else {
        runtime_error_line("suspend resume failed: %s (booting normally)", error.c_str());
    }
    clear_suspend_marker(c);
    return true;
}

// Headless, the guest presents in place and stops itself at the
// frame limit or after the last frame dump.
void install_headless_present(LocalRun& local) {
    std::fputs("[halvane:runtime] headless present-in-place ON (unwind at final frame only; "
               "HALVANE_PRESENT_IN_PLACE=0 to disable)\n",
               stderr);
    const FrameLimitContext limit{local.machine.ppu.get(), local.frame_limit_baseline,
                                  &local.run.config};
    LocalRun* l = &local;
    runtime_set_present_callback([l, limit] {
        if (frame_dump_at_new_frame(l->dumps, *l->machine.ppu, *l->machine.bus))
            l->stop = true;
        if (frame_limit_reached(limit))
            l->stop = true;
        return l->stop;
    });
    local.present_in_place = true;
}

} // namespace

int run_local(RunMachine& machine, RunStart& run, const RunOptions& options) {
    LaunchConfig& c = run.config;
    LocalRun local{machine, run, read_frame_dump_switches(), {}};
    // Points into `local`, so it goes first.
    std::unique_ptr<WindowedRun> windowed;
    local.options = &options;
    frame_phase_from_environment(local.phase_ring);
    if (c.window != 0) {
        windowed = std::make_unique<WindowedRun>();
        if (!open_windowed_run(*windowed, local, options))
            return 1;
        local.windowed = windowed.get();
    }
    if (!set_up_input_automation(local.input, c))
        return 1;
    const bool allowed = present_in_place_allowed();
    if (c.steps_set != 0)
        local.step_limit = c.steps < 0 ? 0 : static_cast<std::uint64_t>(c.steps);
    if (!load_start_state(local, options))
        return 1;
    if (windowed)
        install_windowed_hooks(*windowed, allowed);
    set_up_demo_input(local.input, c);
    local.autosave_baseline = machine.ppu->frame_count;
    local.frame_limit_baseline = machine.ppu->frame_count;
    // Replayed and demo keys are applied between core steps, so the guest
    // must come back to the loop at every frame.
    if (!windowed && c.frames >= 0 && allowed && !local.input.demo.active &&
        !local.input.replay.active)
        install_headless_present(local);
    if (local.input.replay.active)
        apply_input_replay(local.input.replay, machine.bus->io, machine.ppu->frame_count);
    if (windowed)
        host_frame_service(windowed->service);
    // A guest that never comes back to where it presents (parked in a
    // handler, or in an exception mode) still ends two frames past the limit.
    // The limit's own VBlank is the one of frame `frames`, the (frames + 1)th.
    if (c.frames >= 0 && !windowed)
        g_runtime_end_vblank = g_runtime_vblank_starts + static_cast<std::uint32_t>(c.frames) + 3;

    int exit_code;
    {
        const RunSignals signals;
        run_main_loop(local);
        g_runtime_end_vblank = 0;
        exit_code = shut_down_local_run(local);
    }
    return RunSignals::exit_code_after(exit_code);
}

} // namespace halvane
