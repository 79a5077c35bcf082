// halvane_bench: throughput of the execution modes on whole GBA programs,
// headless and in-process. Each program runs a fixed number of frames in
// each mode this executable offers, several times; the medians are printed
// as frames per second, the multiple of real time, guest instructions per
// second and peak resident memory, with the start-up time to the first
// frame. The plain build offers the forced interpreter; a build that links a
// program's translated tables (HALVANE_BENCH_TRANSLATED_ROM) also runs that
// program as translated code. A build of it that leaves every second
// function out (HALVANE_BENCH_HEALED) runs it self-healed instead, from a
// cache the first run fills: "translated" then names those runs.
//
//   halvane_bench [--frames N] [--runs N] [--idle-frames N] [--no-idle]
//                 [--mode forced|translated] [--break-latency N] [program.gba...]
//
// --break-latency N requests a stop from another thread N times, each at
// another time into a run (translated code where this build has it, else
// the forced interpreter; --mode chooses), and prints the guest cycles from
// each request to the run's return against one scanline (1,232 cycles); it
// fails when a request took longer.
//
// --mode runs that mode alone (no comparison, no child run), so that a
// profile of the whole process measures that mode; the forced interpreter
// also prints the guest instructions it ran.
//
// With no program: the CPU-bound benchmark program, then the idle-heavy
// public test programs. When the translated runs skip idle-loop cycles, the
// same runs are repeated with elision off (in a child process: the switch is
// read before main) to show what the elision gains.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "measure.hpp"
#include "platform/process.hpp"
#include "runtime/idle/idle.hpp"
#include "support/test_files.hpp"

namespace {

using halvane::bench::Sample;
using halvane::test::RunMode;

struct Options {
    std::uint64_t frames = 600;
    std::uint64_t idle_frames = 600;
    unsigned runs = 5;
    bool idle = true;
    bool figures_child = false;       // internal: translated runs only, one "figures" line
    const char* mode = nullptr;       // --mode: one mode alone
    std::uint64_t break_requests = 0; // --break-latency
    std::vector<std::string> programs;
};

// The public programs that finish their checks within a few frames and then
// wait in a loop: what idle-loop elision exists for.
const char* const kIdlePrograms[] = {"arm/arm.gba", "thumb/thumb.gba", "memory/memory.gba"};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "halvane_bench: %s\nusage: halvane_bench [--frames N] [--runs N] "
                 "[--idle-frames N] [--no-idle] [--mode forced|translated] [--break-latency N] "
                 "[program.gba...]\n",
                 why);
    std::exit(2);
}

std::uint64_t parse_count(const char* flag, const char* text) {
    char* end = nullptr;
    const unsigned long long v = text != nullptr ? std::strtoull(text, &end, 10) : 0;
    if (text == nullptr || *text == '\0' || *end != '\0' || v == 0 || v > 1000000)
        usage((std::string(flag) + " needs a count from 1 to 1000000").c_str());
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(a, "--frames") == 0) {
            o.frames = parse_count(a, next);
            ++i;
        } else if (std::strcmp(a, "--idle-frames") == 0) {
            o.idle_frames = parse_count(a, next);
            ++i;
        } else if (std::strcmp(a, "--runs") == 0) {
            o.runs = static_cast<unsigned>(std::min<std::uint64_t>(parse_count(a, next), 100));
            ++i;
        } else if (std::strcmp(a, "--no-idle") == 0) {
            o.idle = false;
        } else if (std::strcmp(a, "--mode") == 0) {
            if (next == nullptr ||
                (std::strcmp(next, "forced") != 0 && std::strcmp(next, "translated") != 0))
                usage("--mode needs forced or translated");
            o.mode = next;
            ++i;
        } else if (std::strcmp(a, "--break-latency") == 0) {
            o.break_requests = parse_count(a, next);
            ++i;
        } else if (std::strcmp(a, "--figures-child") == 0) {
            o.figures_child = true;
        } else if (a[0] == '-') {
            usage((std::string("unknown option ") + a).c_str());
        } else {
            o.programs.emplace_back(a);
        }
    }
    return o;
}

bool same_file(const std::string& a, const char* b) {
    std::error_code ec;
    return b != nullptr && *b != '\0' && std::filesystem::equivalent(a, b, ec);
}

const char* translated_rom() {
#ifdef HALVANE_BENCH_TRANSLATED_ROM
    return HALVANE_BENCH_TRANSLATED_ROM;
#else
    return nullptr;
#endif
}

#ifdef HALVANE_BENCH_HEALED
constexpr RunMode kTranslatedMode = RunMode::Healed;
constexpr const char* kTranslatedName = "self-healed";
#else
constexpr RunMode kTranslatedMode = RunMode::Translated;
constexpr const char* kTranslatedName = "translated";
#endif

struct Figures {
    bool ok = false;
    double fps = 0, cpu_fps = 0, insns_per_s = 0, start_up_ms = 0, rss_mib = 0;
    std::uint64_t idle_cycles = 0;  // skipped by idle-loop elision, summed over the runs
    std::uint64_t instructions = 0; // counted ones, summed over the runs
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median figures of `runs` runs; `insns_per_frame` stands in for modes
// that do not count instructions (the engines run the same instructions).
// Without `start_up` the start-up runs are left out (its figure is 0).
Figures measure(const std::string& rom, RunMode mode, std::uint64_t frames, unsigned runs,
                double* insns_per_frame, bool start_up = true) {
    Figures f;
    std::vector<double> fps, cpu_fps, ips, start, rss;
    for (unsigned i = 0; i < runs; ++i) {
        std::string error;
        const double s = start_up ? halvane::bench::measure_start_up(rom, mode, &error) : 0;
        const Sample m = halvane::bench::measure_run(rom, mode, frames);
        if (s < 0 || !m.ok) {
            std::fprintf(stderr, "halvane_bench: %s: %s\n", rom.c_str(),
                         (s < 0 ? error : m.error).c_str());
            return f;
        }
        const double per_frame = m.instructions != 0 ? static_cast<double>(m.instructions) /
                                                           static_cast<double>(m.frames)
                                                     : *insns_per_frame;
        if (m.instructions != 0)
            *insns_per_frame = per_frame;
        fps.push_back(static_cast<double>(m.frames) / m.seconds);
        cpu_fps.push_back(static_cast<double>(m.frames) / m.cpu_seconds);
        ips.push_back(per_frame * cpu_fps.back());
        start.push_back(s * 1000.0);
        rss.push_back(static_cast<double>(m.peak_rss) / (1024.0 * 1024.0));
        f.idle_cycles += m.idle_cycles;
        f.instructions += m.instructions;
    }
    f.ok = true;
    f.fps = median(fps);
    f.cpu_fps = median(cpu_fps);
    f.insns_per_s = median(ips);
    f.start_up_ms = median(start);
    f.rss_mib = median(rss);
    return f;
}

void print_row(const char* mode, const Figures& f) {
    if (!f.ok) {
        std::printf("  %-20s failed\n", mode);
        return;
    }
    std::printf("  %-20s %9.1f %8.2fx %9.1f %8.2fx %9.1f %9.1f %11.2f\n", mode, f.fps,
                f.fps / halvane::bench::kRealFps, f.cpu_fps, f.cpu_fps / halvane::bench::kRealFps,
                f.insns_per_s / 1e6, f.rss_mib, f.start_up_ms);
}

constexpr const char* kFiguresTag = "figures ";

// The translated runs of `rom` again in a child with elision off; its median
// wall and CPU frames per second, or !ok.
Figures unelided_in_child(const std::string& rom, std::uint64_t frames, unsigned runs,
                          std::uint64_t* skipped) {
    Figures f;
    const char* old = std::getenv("HALVANE_IDLE_ELISION");
    const std::string saved = old != nullptr ? old : "";
    setenv("HALVANE_IDLE_ELISION", "0", 1);
    halvane::platform::ProcessResult child;
    std::string error;
    const bool started = halvane::platform::run_process({"/proc/self/exe", "--figures-child",
                                                         "--frames", std::to_string(frames),
                                                         "--runs", std::to_string(runs), rom},
                                                        {}, &child, &error);
    if (old != nullptr)
        setenv("HALVANE_IDLE_ELISION", saved.c_str(), 1);
    else
        unsetenv("HALVANE_IDLE_ELISION");
    if (!started || !child.succeeded()) {
        std::fprintf(stderr, "halvane_bench: %s: the run with elision off failed%s%s\n",
                     rom.c_str(), started ? "" : ": ", error.c_str());
        return f;
    }
    const std::size_t at = child.output.find(kFiguresTag);
    unsigned long long cycles = 0;
    if (at == std::string::npos ||
        std::sscanf(child.output.c_str() + at + std::strlen(kFiguresTag), "%lf %lf %lf %lf %llu",
                    &f.fps, &f.cpu_fps, &f.start_up_ms, &f.rss_mib, &cycles) != 5) {
        std::fprintf(stderr, "halvane_bench: %s: no figures from the run with elision off\n",
                     rom.c_str());
        return f;
    }
    *skipped = cycles;
    f.ok = true;
    return f;
}

// The child's side: the translated runs only, their figures on one line.
int figures_child(const Options& o) {
    if (o.programs.size() != 1 || !same_file(o.programs[0], translated_rom()))
        usage("--figures-child needs the one program this build translates");
    double insns_per_frame = 0;
    const Figures f = measure(o.programs[0], kTranslatedMode, o.frames, o.runs, &insns_per_frame);
    if (!f.ok)
        return 1;
    std::printf("%s%.6f %.6f %.6f %.6f %llu\n", kFiguresTag, f.fps, f.cpu_fps, f.start_up_ms,
                f.rss_mib, static_cast<unsigned long long>(f.idle_cycles));
    return 0;
}

bool bench_program(const std::string& rom, std::uint64_t frames, unsigned runs) {
    std::printf("%s, %llu frames, median of %u runs\n",
                std::filesystem::path(rom).filename().c_str(),
                static_cast<unsigned long long>(frames), runs);
    // Wall-clock figures, then the same per CPU second of the process (which
    // a loaded host disturbs less); instructions per CPU second.
    std::printf("  %-20s %9s %9s %9s %9s %9s %9s %11s\n", "mode", "fps", "x real", "cpu fps",
                "x real", "Minsn/s", "peak MiB", "start-up ms");
    double insns_per_frame = 0;
    const Figures interp = measure(rom, RunMode::ForcedInterpreter, frames, runs, &insns_per_frame);
    print_row("forced interpreter", interp);
    if (interp.ok) // exact: the per-frame figure is the count over the frames
        std::printf("  guest instructions a run: %.0f\n",
                    insns_per_frame * static_cast<double>(frames));
    bool ok = interp.ok;
    if (same_file(rom, translated_rom())) {
        const Figures aot = measure(rom, kTranslatedMode, frames, runs, &insns_per_frame);
        const bool elision = runtime_idle_elision_on();
        const std::uint64_t skipped = aot.idle_cycles;
        print_row(elision ? kTranslatedName : "translated, no elision", aot);
        ok = ok && aot.ok;
        if (aot.ok && interp.ok)
            std::printf("  %s / forced interpreter: %.1fx (CPU time %.1fx)\n", kTranslatedName,
                        aot.fps / interp.fps, aot.cpu_fps / interp.cpu_fps);
        std::printf("  idle-loop elision %s; %llu cycles skipped over the translated runs\n",
                    elision ? "on" : "off", static_cast<unsigned long long>(skipped));
        if (aot.ok && skipped != 0) {
            // The instructions the elided loops would have run count as run:
            // the per-frame figure is the interpreter's.
            std::uint64_t off_skipped = 0;
            Figures off = unelided_in_child(rom, frames, runs, &off_skipped);
            off.insns_per_s = insns_per_frame * off.cpu_fps;
            print_row("translated, no elision", off);
            ok = ok && off.ok;
            if (off.ok)
                std::printf("  elision gain: %.2fx (CPU time %.2fx); %llu cycles skipped with "
                            "elision off\n",
                            aot.fps / off.fps, aot.cpu_fps / off.cpu_fps,
                            static_cast<unsigned long long>(off_skipped));
        }
    }
    std::fflush(stdout);
    return ok;
}

// One mode alone, without the start-up runs. The forced interpreter's line
// "guest instructions N" counts the whole process's guest work, for profiles.
bool bench_one_mode(const std::string& rom, std::uint64_t frames, unsigned runs, const char* mode) {
    const bool forced = std::strcmp(mode, "forced") == 0;
    if (!forced && !same_file(rom, translated_rom())) {
        std::fprintf(stderr, "halvane_bench: %s: this build does not translate it\n", rom.c_str());
        return false;
    }
    std::printf("%s, %llu frames, %u runs, %s alone\n",
                std::filesystem::path(rom).filename().c_str(),
                static_cast<unsigned long long>(frames), runs, mode);
    double insns_per_frame = 0;
    const Figures f = measure(rom, forced ? RunMode::ForcedInterpreter : kTranslatedMode, frames,
                              runs, &insns_per_frame, false);
    print_row(forced ? "forced interpreter" : kTranslatedName, f);
    if (f.ok && forced)
        std::printf("guest instructions %llu\n", static_cast<unsigned long long>(f.instructions));
    std::fflush(stdout);
    return f.ok;
}

// One scanline of guest time: a requested stop must be honoured within it.
constexpr std::uint64_t kScanlineCycles = 1232;

// The figure counts from the clock read before the request, so it overstates
// the delay by up to the cycles between the reads around it (a few dozen: the
// reads cross cores). A request whose reads lie further apart (the requester
// descheduled in between) is made again.
constexpr std::uint64_t kRequestWindow = 256;

bool bench_break_latency(const std::string& rom, std::uint64_t requests, RunMode mode) {
    std::printf("%s, %llu stops requested from another thread, %s\n",
                std::filesystem::path(rom).filename().c_str(),
                static_cast<unsigned long long>(requests),
                mode == kTranslatedMode ? kTranslatedName : "forced interpreter");
    std::vector<double> cycles;
    std::uint64_t again = 0;
    for (std::uint64_t i = 0; cycles.size() < requests; ++i) {
        // Spread over 1-40 ms of the run: somewhere else in the program each time.
        const std::uint64_t delay_us = 1000 + (i * 7919u) % 39000u;
        const halvane::bench::BreakSample b = halvane::bench::measure_break(rom, mode, delay_us);
        if (!b.ok) {
            std::fprintf(stderr, "halvane_bench: %s: %s\n", rom.c_str(), b.error.c_str());
            return false;
        }
        // An idle program's clock jumps many lines at a time in little host
        // time, so its windows are often wide: it needs more tries.
        if (b.window > kRequestWindow && again < 100 * requests) {
            ++again;
            continue;
        }
        cycles.push_back(static_cast<double>(b.guest_cycles));
    }
    const double worst = *std::max_element(cycles.begin(), cycles.end());
    std::printf(
        "  guest cycles from request to return: median %.0f, max %.0f (one scanline: "
        "%llu); %llu requests made again (clock reads around them over %llu cycles apart)\n",
        median(cycles), worst, static_cast<unsigned long long>(kScanlineCycles),
        static_cast<unsigned long long>(again), static_cast<unsigned long long>(kRequestWindow));
    const bool within = worst <= static_cast<double>(kScanlineCycles);
    std::printf("  %s\n", within ? "every stop honoured within one scanline"
                                 : "a stop took longer than one scanline");
    std::fflush(stdout);
    return within;
}

} // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    if (o.figures_child)
        return figures_child(o);
    std::vector<std::pair<std::string, std::uint64_t>> work;
    for (const std::string& p : o.programs)
        work.emplace_back(p, o.frames);
    if (o.programs.empty() && o.mode != nullptr && std::strcmp(o.mode, "translated") == 0) {
        if (translated_rom() == nullptr)
            usage("--mode translated needs a build that translates a program");
        work.emplace_back(translated_rom(), o.frames);
    } else if (o.programs.empty()) {
        work.emplace_back(halvane::test::gba_program("bench.gba"), o.frames);
        const std::string dir = halvane::test::testroms_dir();
        if (o.idle && dir.empty())
            std::printf("public test programs not found: idle-heavy runs skipped\n");
        for (const char* p : kIdlePrograms)
            if (o.idle && !dir.empty())
                work.emplace_back(dir + "/gba-tests/" + p, o.idle_frames);
    }
    std::printf("halvane_bench: %u host cores\n", std::thread::hardware_concurrency());
    if (o.break_requests != 0) {
        const bool forced =
            o.mode != nullptr ? std::strcmp(o.mode, "forced") == 0 : translated_rom() == nullptr;
        const std::string rom = !o.programs.empty() ? o.programs[0]
                                : forced            ? halvane::test::gba_program("bench.gba")
                                                    : std::string(translated_rom());
        if (!forced && !same_file(rom, translated_rom()))
            usage("--break-latency on translated code needs the program this build translates");
        return bench_break_latency(rom, o.break_requests,
                                   forced ? RunMode::ForcedInterpreter : kTranslatedMode)
                   ? 0
                   : 1;
    }
    bool ok = true;
    for (const auto& [rom, frames] : work)
        ok = (o.mode != nullptr ? bench_one_mode(rom, frames, o.runs, o.mode)
                                : bench_program(rom, frames, o.runs)) &&
             ok;
    return ok ? 0 : 1;
}
