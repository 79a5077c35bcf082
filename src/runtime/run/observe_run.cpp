/*
 * Gives the observe server direct access to a run's live machine and starts or stops it. The hooks
 * are filled first and the server is then started from them. They hold raw pointers to the
 * machine's bus, picture chip and frame count, so the machine must outlive the running server, and
 * so must the window behind the picture copy.
 */
#include "runtime/run/observe_run.hpp"

#include <cstddef>
#include <cstdio>

#include "runtime/catchup/catch_up.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/selfheal/coverage_report.hpp"
#include "runtime/trace/trace.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {

void fill_observe_hooks(ObserveHooks& hooks, RunMachine& machine, const RunOptions& options,
                        ObserverRequestSlot* slot, ObserveFrameCopy copy_last_frame) {
    static_assert(offsetof(GbaCpuState, cpsr) == 16 * sizeof(std::uint32_t),
                  "the server reads R0..R15 and the CPSR as one block");
    hooks = ObserveHooks{};
    hooks.slot = slot;
    hooks.copy_last_frame = std::move(copy_last_frame);
    hooks.game_command = options.tcp_command_hook;
    hooks.misses = [] { return coverage_json(); };
    // The registers are handed over as a flat word array, in which index 16 is the CPSR.
    hooks.machine.cpu = reinterpret_cast<std::uint32_t*>(&g_cpu);
    hooks.machine.bus = machine.bus.get();
    hooks.machine.ppu = machine.ppu.get();
    hooks.machine.runtime_trace = [](RuntimeTraceEntry* out, unsigned max) {
        return runtime_trace_copy(out, max);
    };
    hooks.frame = &machine.ppu->frame_count;
    hooks.vblank_starts = &g_runtime_vblank_starts;
}

ObserveFrameCopy window_frame_copy(HostWindow* window) {
    // Without a window the hook answers false and leaves the picture and its size untouched.
    return [window](std::vector<std::uint8_t>& rgb, int& width, int& height) {
        return window != nullptr && host_window_copy_last_frame(*window, rgb, &width, &height);
    };
}

bool start_observe_server(ObserveRun& observe, int port) {
    // Checked before the cast to 16 bits, which would turn 70000 into port 4464.
    if (port < 1 || port > 65535)
        return false;
    observe.server.start(observe_callbacks(observe.hooks), static_cast<std::uint16_t>(port),
                         observe.hooks.slot);
    std::fprintf(stderr,
                 "[halvane:runtime] windowed observe TCP on 127.0.0.1:%d (reads, touch_*, game "
                 "commands, queued savestates; no step)\n",
                 port);
    return true;
}

void observe_server_stop(ObserveRun& observe) {
    observe.server.stop();
}

} // namespace halvane
