// Control mode: the TCP server on the calling thread for the whole run, the
// guest on a core thread of its own that the server's requests drive; no
// window, no present in place. Internal to the run driver.
#pragma once

#include "runtime/run/machine.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {

// Serves until quit (or a port that cannot be opened), stops and joins the
// core thread, flushes the battery save; the exit code.
int run_control(RunMachine& machine, RunStart& run, const RunOptions& options);

} // namespace halvane
