// The PC sampler: a host thread, started at the first bus attach when
// HALVANE_SAMPLE exists, that counts the guest PC it sees every 250 µs and
// prints a profile by count (live every HALVANE_SAMPLE_LIVE_SECONDS, and at
// exit after the thread is joined). It reads only the published guest view.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using PcSampleMap = std::unordered_map<std::uint32_t, std::uint64_t>;
using PcSample = std::pair<std::uint32_t, std::uint64_t>;

// The guest view the report's header shows.
struct PcSampleHeader {
    std::uint32_t pc = 0;
    std::uint32_t cpsr = 0;
    std::uint64_t clk = 0;
    bool has_ppu = false;
    std::uint64_t ppu_frame = 0;
    std::uint32_t vcount = 0;
};

// Once per process, when HALVANE_SAMPLE is set (even empty): the thread
// starts and the exit report is registered. Called by runtime_attach_bus.
void runtime_pc_sampler_start();
void runtime_pc_sampler_thread();
// The profile of the samples so far on standard error.
void runtime_pc_sampler_report(const char* label);
// Largest count first.
void runtime_pc_sampler_sort(std::vector<PcSample>& samples);
// Clears the running flag, joins the thread when it was started, then the
// report labelled "exit".
void runtime_pc_sampler_stop();
// Samples taken so far (0 while the sampler does not run).
std::uint64_t runtime_pc_sampler_total();

// HALVANE_SAMPLE_LIVE_SECONDS: 1 or more, else 0 (no live reports).
std::uint64_t runtime_parse_sample_live_seconds(const char* value);
// The report's text; "" without samples.
std::string runtime_pc_sample_report_text(const char* label, const PcSampleMap& samples,
                                          const PcSampleHeader& header);
