// SIGINT, SIGTERM and SIGHUP end a run as its limit would: the handler only
// sets flags (the loop's and the runtime's stop, so translated code returns),
// and the loop leaves, flushes the save and prints its report. Internal to the
// run driver.
#pragma once

#include <csignal>

namespace halvane {

// The signal that asked the run to end, 0 while none has.
extern volatile std::sig_atomic_t g_run_signal;

// Installs the handlers for its lifetime and puts the previous ones back.
class RunSignals {
public:
    RunSignals();
    ~RunSignals();
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

    // 128 + the signal once one arrived, else `exit_code`.
    static int exit_code_after(int exit_code);

private:
    struct sigaction previous_[3];
};

} // namespace halvane
