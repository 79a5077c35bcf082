/*
 * Turns a termination signal into a stop request and later into the process exit code.
 */
#include "runtime/run/run_signals.hpp"

#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_state.hpp"

namespace halvane {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int signal) {
    g_run_signal = signal;
    runtime_request_stop();
}

} // namespace

volatile std::sig_atomic_t g_run_signal = 0;

RunSignals::RunSignals() {
    // Cleared before the handlers go in, so a signal arriving right after is not lost.
    g_run_signal = 0;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &previous_[i]);
}

RunSignals::~RunSignals() {
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}

int RunSignals::exit_code_after(int exit_code) {
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143, whatever code the run itself ended with.
    return g_run_signal != 0 ? 128 + g_run_signal : exit_code;
}

} // namespace halvane
