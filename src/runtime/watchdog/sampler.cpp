// The sampler thread and its reports. The map belongs to the thread while it
// runs and to the exiting thread after the join.
#include "runtime/watchdog/sampler.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/clock.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/symbols/symbols.hpp"
#include "runtime/watchdog/watchdog.hpp"

namespace {

// 250 µs between samples, so at most about 4,000 samples a second.
constexpr std::uint64_t kSleepNs = 250000;
constexpr std::uint64_t kNsPerSecond = 1000000000ull;
constexpr std::size_t kReportLines = 30;

// Both the loop condition of the thread and the latch that keeps a second start from creating
// another one.
std::atomic<bool> g_running{false};
// Kept beside the map so that other threads can read a total without touching the map, which has
// no lock.
std::atomic<std::uint64_t> g_total{0};
// Defined before any exit registration, so destroyed after the exit report.
PcSampleMap g_samples;
// A pointer, because a static std::thread destroyed while still joinable would terminate the
// process.
std::thread* g_thread = nullptr;

PcSampleHeader header_from_view() {
    // Each field is loaded on its own with relaxed order, so a header may mix values from two
    // neighbouring publications. That suits a diagnostic line, but not code that needs a
    // consistent state.
    const RuntimeGuestView& v = g_runtime_guest_view;
    PcSampleHeader h;
    h.pc = v.pc.load(std::memory_order_relaxed);
    h.cpsr = v.cpsr.load(std::memory_order_relaxed);
    h.clk = v.clk.load(std::memory_order_relaxed);
    h.has_ppu = v.has_ppu.load(std::memory_order_relaxed) != 0;
    h.ppu_frame = v.ppu_frame.load(std::memory_order_relaxed);
    h.vcount = v.vcount.load(std::memory_order_relaxed);
    return h;
}

void append(std::string& out, const char* fmt, auto... args) {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0)
        out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

} // namespace

std::uint64_t runtime_parse_sample_live_seconds(const char* value) {
    if (value == nullptr)
        return 0;
    // Text without a leading number gives 0 and "5s" gives 5. Zero and negative values turn live
    // reports off.
    const long long n = std::atoll(value);
    return n >= 1 ? static_cast<std::uint64_t>(n) : 0;
}

void runtime_pc_sampler_sort(std::vector<PcSample>& samples) {
    // Highest count first; addresses with equal counts come in no fixed order.
    std::sort(samples.begin(), samples.end(),
              [](const PcSample& a, const PcSample& b) { return a.second > b.second; });
}

std::string runtime_pc_sample_report_text(const char* label, const PcSampleMap& samples,
                                          const PcSampleHeader& header) {
    std::vector<PcSample> sorted(samples.begin(), samples.end());
    std::uint64_t total = 0;
    // The total covers every address, not just those printed, so the 30 lines may add up to less
    // than 100%. An address with 250 of 1,000 samples shows 25.00%.
    for (const PcSample& s : sorted)
        total += s.second;
    // No samples give an empty text, so the report then prints nothing, not even a heading.
    if (total == 0)
        return {};
    runtime_pc_sampler_sort(sorted);
    std::string out;
    append(out, "[sample] %s samples=%llu current_pc=0x%08X cpsr=0x%08X cycles=%llu", label,
           static_cast<unsigned long long>(total), static_cast<unsigned>(header.pc),
           static_cast<unsigned>(header.cpsr), static_cast<unsigned long long>(header.clk));
    if (header.has_ppu)
        append(out, " ppu_frame=%llu vcount=%u", static_cast<unsigned long long>(header.ppu_frame),
               static_cast<unsigned>(header.vcount));
    out += '\n';
    const std::size_t lines = std::min(sorted.size(), kReportLines);
    for (std::size_t i = 0; i < lines; ++i) {
        char symbol[160];
        halvane::format_code_symbol(sorted[i].first, symbol, sizeof symbol);
        append(out, "  0x%08X%s  %5.2f%%  (%llu)\n", static_cast<unsigned>(sorted[i].first), symbol,
               static_cast<double>(sorted[i].second) * 100.0 / static_cast<double>(total),
               static_cast<unsigned long long>(sorted[i].second));
    }
    return out;
}

// Reads the map without a lock, so it may run only on the sampler thread or after that thread has
// been joined.
void runtime_pc_sampler_report(const char* label) {
    const std::string text = runtime_pc_sample_report_text(label, g_samples, header_from_view());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void runtime_pc_sampler_thread() {
    const std::uint64_t live =
        runtime_parse_sample_live_seconds(std::getenv("HALVANE_SAMPLE_LIVE_SECONDS"));
    // Looks up the default clock at each call, so the live interval follows a clock installed by a
    // test while the sleep below does not.
    const auto now = [] { return halvane::platform::default_clock().now_ns(); };
    halvane::platform::SystemClock sleeper; // a real 250 µs whatever clock tests install
    std::uint64_t next_live = live != 0 ? now() + live * kNsPerSecond : 0;
    while (g_running.load(std::memory_order_acquire)) {
        ++g_samples[g_runtime_guest_view.pc.load(std::memory_order_relaxed)];
        g_total.fetch_add(1, std::memory_order_relaxed);
        if (live != 0 && now() >= next_live) {
            runtime_pc_sampler_report("live");
            // Counted from the end of the report, so a late or slow report is not followed by a
            // burst of others.
            next_live = now() + live * kNsPerSecond;
        }
        // This also bounds how long a stop waits in join: about one sleep, plus a live report if
        // one is being printed.
        sleeper.sleep_until_ns(sleeper.now_ns() + kSleepNs);
    }
}

void runtime_pc_sampler_start() {
    static const bool asked = std::getenv("HALVANE_SAMPLE") != nullptr;
    // The flag is touched only when sampling was asked for; exchange lets one of several callers
    // through and the rest return.
    if (!asked || g_running.exchange(true))
        return;
    // The view is published and the publish bit set before the thread exists, so that its first
    // sample has a current pc to read.
    runtime_publish_guest_view();
    g_runtime_watch |= kWatchPublish;
    runtime_fast_gate_dirty();
    try {
        g_thread = new std::thread(runtime_pc_sampler_thread);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "[sample] sampler thread not started: %s\n", e.what());
        return; // the flag stays set: no second attempt
    }
    // Registered only once the thread runs, so a failed start leaves no exit report.
    std::atexit(runtime_pc_sampler_stop);
}

void runtime_pc_sampler_stop() {
    g_running.store(false, std::memory_order_release);
    if (g_thread != nullptr) {
        // The join must come before the report, as it hands the map over to this thread. A second
        // call finds no thread and only prints the report again.
        g_thread->join();
        delete g_thread;
        g_thread = nullptr;
    }
    runtime_pc_sampler_report("exit");
}

std::uint64_t runtime_pc_sampler_total() {
    return g_total.load(std::memory_order_relaxed);
}
