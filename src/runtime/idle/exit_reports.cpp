// The elision switch, the exit reports of the elision and of the scanline
// timing, and their registration before main.
#include <cstdio>
#include <cstdlib>

#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"
#include "runtime/idle/internal.hpp"

namespace {

void phase_stats_at_exit() {
    if (runtime_phase_stats().enabled)
        runtime_print_phase_stats();
}

} // namespace

bool runtime_parse_on_unless_zero(const char* value) {
    return value == nullptr || value[0] != '0' || value[1] != '\0';
}

bool halvane::idle::read_switches_and_register_reports() {
    const bool on = runtime_parse_on_unless_zero(std::getenv("HALVANE_IDLE_ELISION"));
    if (on)
        std::atexit(runtime_print_idle_stats);
    // The timing switch is read by its owner; the report looks at it then.
    std::atexit(phase_stats_at_exit);
    return on;
}

void runtime_print_idle_stats() {
    std::uint64_t iterations = 0, cycles = 0, skip_ops = 0;
    runtime_idle_stats(&iterations, &cycles, &skip_ops);
    if (cycles == 0)
        return;
    std::fprintf(stderr,
                 "[idle] elided %llu loop iterations (%llu cycles) over %llu skip ops across %zu "
                 "site(s)\n",
                 static_cast<unsigned long long>(iterations),
                 static_cast<unsigned long long>(cycles), static_cast<unsigned long long>(skip_ops),
                 runtime_idle_site_count());
}

void runtime_print_phase_stats() {
    const RuntimePhaseStats s = runtime_phase_stats();
    const double avg = s.render_calls != 0
                           ? static_cast<double>(s.render_ns) / static_cast<double>(s.render_calls)
                           : 0.0;
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(s.render_ns),
                 static_cast<unsigned long long>(s.render_calls), avg);
}
