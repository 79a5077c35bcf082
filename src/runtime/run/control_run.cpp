/*
 * Runs the machine under a TCP server: the calling thread serves requests while a second thread
 * steps the guest, and both share one TcpCoreControl. run_control first fills a set of hooks with
 * pointers to live counters and with functions for stepping, saving, loading and reporting, then
 * starts the core thread and serves until the server returns. Only after the core thread has been
 * told to quit and joined does it flush the battery save and write the closing reports. A failure
 * to start the thread skips the serving but not this closing work.
 */
#include "runtime/run/control_run.hpp"

#include <cstddef>
#include <exception>

#include "mods/state/mod_state.hpp"
#include "platform/guest_thread.hpp"
#include "remote/exit_artifacts.hpp"
#include "remote/session_diagnostics.hpp"
#include "remote/tcp_control.hpp"
#include "remote/tcp_debug_server.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/run/core_step.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/selfheal/coverage_report.hpp"
#include "runtime/state/battery_save.hpp"
#include "runtime/state/snapshot.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane {
namespace {

static_assert(offsetof(GbaCpuState, cpsr) == 16 * sizeof(std::uint32_t),
              "the server reads R0..R15 and the CPSR as one block");

// The machine as the server's handlers read it.
TcpDebugCallbacks control_machine(RunMachine& m, std::uint32_t* last_step_cycles) {
    TcpDebugCallbacks cb;
    // The register record is handed over as a plain array of words, so R0 is index 0 and the CPSR
    // index 16; the assertion above keeps that layout.
    cb.cpu = reinterpret_cast<std::uint32_t*>(&g_cpu);
    cb.bus = m.bus.get();
    cb.ppu = m.ppu.get();
    cb.runtime_trace = [](RuntimeTraceEntry* out, unsigned max) {
        return runtime_trace_copy(out, max);
    };
    // These are addresses, not copies, so a reader sees the counters move; m and the caller's
    // last_step_cycles must outlive the callbacks.
    cb.irq_entries = &g_runtime_irq_entries;
    cb.swi_entries = &m.counters.swi_entries;
    cb.halt_steps = &m.counters.halted_steps;
    cb.vblank_irqs_raised = &m.counters.vblank_irqs;
    cb.steps = &m.counters.steps;
    cb.cycles_elapsed = &g_runtime_clk;
    cb.last_step_cycles = last_step_cycles;
    cb.sync_frames = &m.counters.synced_frames;
    return cb;
}

} // namespace

int run_control(RunMachine& m, RunStart& run, const RunOptions& options) {
    gba::GbaBus& bus = *m.bus;
    gba::GbaPpu& ppu = *m.ppu;
    // The server reads the step's cycles as 32 bits; the core keeps this copy.
    std::uint32_t last_step_cycles = 0;

    TcpCoreControl control;
    TcpControlHooks hooks;
    hooks.control = &control;
    // Starts at the present frame, so the first trace record waits until the picture chip has
    // finished another one.
    std::uint64_t traced_frame = ppu.frame_count;
    hooks.slice.run = [&m, &bus, &ppu, &last_step_cycles, &traced_frame] {
        core_step(m.counters, bus, ppu);
        runtime_flush_pending(); // the tools read the devices between steps
        last_step_cycles = static_cast<std::uint32_t>(m.counters.last_step_cycles);
        // A slice is usually shorter than a frame, so the count is compared with the last one
        // written; otherwise each step would write a record.
        if (m.wram_trace.active() && ppu.frame_count != traced_frame) {
            traced_frame = ppu.frame_count;
            m.wram_trace.write_frame();
        }
    };
    hooks.slice.frame_marker = [] { return g_runtime_vblank_starts; };
    hooks.machine = control_machine(m, &last_step_cycles);
    hooks.slice.cpu = hooks.machine.cpu;
    hooks.slice.frame = &ppu.frame_count;
    hooks.slice.vblank_starts = &g_runtime_vblank_starts;
    hooks.save_file = [](const std::string& path, std::string& err) {
        SnapshotSources sources = snapshot_sources_template();
        sources.mod_states = &mod_state_providers();
        return snapshot_save_file(path, sources, &err);
    };
    hooks.load_file = [&m, &ppu](const std::string& path, std::string& err) {
        if (!load_state_into_core(path, &err))
            return false;
        // The loaded state can bring another frame count, and without this copy the server would
        // report the old one until the next step refreshes it.
        m.counters.synced_frames = ppu.frame_count;
        return true;
    };
    hooks.fingerprint_file = [](const std::string& path) {
        return static_cast<unsigned>(runtime_insn_fp_save(path.c_str()));
    };
    hooks.misses = [] { return coverage_json(); };
    hooks.game_command = options.tcp_command_hook;

    bool served = false;
    bool core_failed = false;
    platform::GuestThread core;
    try {
        // The thread holds control and hooks by reference, and the slice refers to further locals
        // of this function, so it has to be joined before they go out of scope.
        core.start([&control, &hooks] { tcp_core_thread(control, hooks.slice); });
    } catch (const std::exception& e) {
        runtime_error_line("control mode: cannot start the core thread: %s", e.what());
        core_failed = true;
    }
    if (core.joinable()) {
        TcpDebugServer server;
        const TcpDebugCallbacks callbacks = tcp_control_callbacks(hooks);
        served =
            tcp_debug_server(server, static_cast<std::uint16_t>(run.config.tcp_port), callbacks);
        {
            // The state changes under the mutex so that a core thread between testing it and going
            // to sleep cannot miss the notification, which would leave join waiting.
            std::lock_guard<std::mutex> hold(control.mutex);
            control.state = TcpRunState::kQuit;
            control.cv.notify_all();
        }
        try {
            core.join();
        } catch (const std::exception& e) {
            runtime_error_line("control mode: the core thread failed: %s", e.what());
            core_failed = true;
        }
    }

    // With the core thread joined, no guest step is changing the save memory while it is written.
    BatterySaveFlush flush{&bus, &run.config, {}};
    const bool flushed = flush_battery_save(flush);
    write_session_diagnostics(options, "exit", ppu.frame_count);
    // Before self-heal stops with the machine, so heals in flight count as such.
    write_exit_artifacts(run.header, bus);
    // Exit code 0 needs all three: a served session, a flushed save and a core thread that neither
    // failed to start nor ended in an exception.
    return served && flushed && !core_failed ? 0 : 1;
}

} // namespace halvane
