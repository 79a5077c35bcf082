#include "measure.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "runtime/break_check/break_state.hpp"
#include "runtime/idle/idle.hpp"
#include "support/temp_dir.hpp"

namespace halvane::bench {

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

test::RunConfig config_for(const std::string& rom, test::RunMode mode, std::uint64_t frames) {
    test::RunConfig config;
    config.mode = mode;
    config.rom_path = rom;
    config.max_frames = frames;
    config.stop_at_done = false;
    config.memory_hashes = false; // nothing here reads them
    if (mode == test::RunMode::Healed) {
        // One cache for the process: the first run fills it. The kernels
        // run from IWRAM, which heals only with its switch.
        static const test::TempDir cache;
        setenv("HALVANE_RAM_OVERLAY_HEAL", "1", 0);
        config.heal_cache = cache.path();
    }
    return config;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

std::uint64_t peak_rss_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024u;
    return 0;
}

void reset_peak_rss() {
    // "5" resets the high-water mark to the current resident size.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

Sample measure_run(const std::string& rom, test::RunMode mode, std::uint64_t frames) {
    Sample s;
    reset_peak_rss();
    test::GuestRunner runner(config_for(rom, mode, frames));
    if (!runner.load(&s.error))
        return s;
    const double start = now_seconds();
    const double cpu_start = cpu_seconds();
    const test::RunResult r = runner.run();
    s.seconds = now_seconds() - start;
    s.cpu_seconds = cpu_seconds() - cpu_start;
    s.peak_rss = peak_rss_bytes();
    // Read before the runner's teardown clears them.
    runtime_idle_stats(nullptr, &s.idle_cycles, nullptr);
    if (r.stop != test::RunStop::FrameCap) {
        s.error = "stopped early: " + r.describe();
        return s;
    }
    s.ok = true;
    s.frames = r.frames;
    s.clk = r.clk;
    if (mode == test::RunMode::ForcedInterpreter)
        s.instructions = r.core_steps - r.halted_steps;
    return s;
}

BreakSample measure_break(const std::string& rom, test::RunMode mode, std::uint64_t delay_us) {
    BreakSample s;
    // Far more frames than the delay covers: the run ends at the stop.
    test::GuestRunner runner(config_for(rom, mode, 1000000));
    if (!runner.load(&s.error))
        return s;
    std::uint64_t before = 0, after = 0;
    std::thread requester([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        before = __atomic_load_n(&g_runtime_clk, __ATOMIC_SEQ_CST);
        runtime_request_stop();
        after = __atomic_load_n(&g_runtime_clk, __ATOMIC_SEQ_CST);
    });
    const test::RunResult r = runner.run();
    requester.join();
    if (r.stop != test::RunStop::Stopped) {
        s.error = "not stopped by the request: " + r.describe();
        return s;
    }
    s.ok = true;
    // An idle skip taken back when it met the request may leave the clock
    // below the read before it: the stop came at once.
    s.guest_cycles = r.clk > before ? r.clk - before : 0;
    s.window = after - before;
    return s;
}

double measure_start_up(const std::string& rom, test::RunMode mode, std::string* error) {
    const double start = now_seconds();
    test::GuestRunner runner(config_for(rom, mode, 1));
    if (!runner.load(error))
        return -1;
    const test::RunResult r = runner.run();
    if (r.stop != test::RunStop::FrameCap) {
        *error = "stopped early: " + r.describe();
        return -1;
    }
    return now_seconds() - start;
}

} // namespace halvane::bench
