// One measured headless run of a GBA program for the throughput benchmark:
// the machine is built (untimed), then run for a fixed number of frames on
// the guest thread, with the wall time and the peak resident memory of the
// run. The start-up figure is a separate run from construction to the first
// emulated frame.
#pragma once

#include <cstdint>
#include <string>

#include "support/guest_runner.hpp"

namespace halvane::bench {

inline constexpr double kRealFps = 59.7275;

struct Sample {
    bool ok = false;
    std::string error;
    double seconds = 0;     // wall time of the run
    double cpu_seconds = 0; // CPU time of the process over the run (robust on a loaded host)
    std::uint64_t frames = 0;
    std::uint64_t instructions = 0; // interpreter steps; 0 when not counted
    std::uint64_t peak_rss = 0;     // bytes, this run's peak (VmHWM after a reset)
    std::uint64_t clk = 0;
    std::uint64_t idle_cycles = 0; // cycles idle-loop elision skipped in this run
};

// `frames` VBlanks of `rom` in `mode`, never stopping at a done marker.
Sample measure_run(const std::string& rom, test::RunMode mode, std::uint64_t frames);

// One stop requested from another thread `delay_us` microseconds into a run
// of `rom`: the guest cycles from the clock read just before the request to
// the run's return, and the cycles the guest ran between that read and the
// one just after (the requesting thread descheduled in between widens it).
struct BreakSample {
    bool ok = false;
    std::string error;
    std::uint64_t guest_cycles = 0;
    std::uint64_t window = 0;
};
BreakSample measure_break(const std::string& rom, test::RunMode mode, std::uint64_t delay_us);

// Seconds from building the machine to the start of its first emulated frame.
double measure_start_up(const std::string& rom, test::RunMode mode, std::string* error);

// Peak resident memory of this process since the last reset_peak_rss, in bytes.
std::uint64_t peak_rss_bytes();
void reset_peak_rss();

} // namespace halvane::bench
