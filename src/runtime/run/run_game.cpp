/*
 * Takes a run from its arguments to its exit code; start-up or machine construction may end it
 * early with a code of their own.
 */
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/run/control_run.hpp"
#include "runtime/run/local_run.hpp"
#include "runtime/run/machine.hpp"
#include "runtime/run/run_guard.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {

RunExitGuard::~RunExitGuard() {
    g_runtime_ram_dispatch = nullptr;
    g_runtime_force_interp = nullptr;
}

int run_game(int argc, const char* const* argv, const RunOptions& options) {
    // Declared first so that it is destroyed last. The machine goes before `run`, whose save lock
    // is thus held until the machine is gone.
    RunExitGuard guard;
    RunStart run;
    if (std::optional<int> exit_code = run_start_up(run, argc, argv, options))
        return *exit_code;
    RunMachine machine;
    if (std::optional<int> exit_code = build_machine(machine, run, options))
        return *exit_code;
    if (run.config.tcp_port > 0)
        return run_control(machine, run, options);
    return run_local(machine, run, options);
}

} // namespace halvane
