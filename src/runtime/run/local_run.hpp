// The run on the calling thread once the machine is built: in a host window
// or headless, the main loop around the core step, and the shutdown with its
// final report. Internal to the run driver.
#pragma once

#include <cstdint>

#include "remote/frame_phase.hpp"
#include "runtime/run/frame_dump.hpp"
#include "runtime/run/input_automation.hpp"
#include "runtime/run/machine.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {

struct WindowedRun;

// What the loop and the shutdown share.
struct LocalRun {
    RunMachine& machine;
    RunStart& run;
    FrameDumps dumps;
    InputAutomation input;
    std::uint64_t step_limit = ~std::uint64_t{0};
    std::uint64_t frame_limit_baseline = 0;
    std::uint64_t autosave_baseline = 0;
    std::int32_t frames_presented = 0;
    std::uint64_t sidecar_seen_frame = ~std::uint64_t{0}; // frame the sidecar last looked at
    bool stop = false;
    bool present_in_place = false; // the headless present callback is installed
    bool terminated_with_suspend = false;
    const RunOptions* options = nullptr;
    FramePhaseRing phase_ring{};                        // on when HALVANE_FRAME_PHASE names a file
    std::uint64_t trace_seen_frame = ~std::uint64_t{0}; // frame of the last write-trace step
    WindowedRun* windowed = nullptr; // set while a window run lasts
};

// Set-up, loop and shutdown; the run's exit code.
int run_local(RunMachine& machine, RunStart& run, const RunOptions& options);

// The loop (nothing when the step limit is 0).
void run_main_loop(LocalRun& local);
// The fixed shutdown order after the loop; the exit code.
int shut_down_local_run(LocalRun& local);

} // namespace halvane
