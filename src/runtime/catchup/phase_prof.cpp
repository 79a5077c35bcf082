// Scanline render timing behind HALVANE_PHASE_PROF, read before main: on for
// any value but exactly "0". The exit report reads runtime_phase_stats.
#include <cstdlib>
#include <cstring>

#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/internal.hpp"

namespace halvane::catchup {

namespace {

bool read_phase_switch() {
    const char* text = std::getenv("HALVANE_PHASE_PROF");
    return text != nullptr && std::strcmp(text, "0") != 0;
}

const bool g_phase_prof = read_phase_switch();
std::uint64_t g_render_calls = 0;
std::uint64_t g_render_ns = 0;

} // namespace

bool phase_prof_on() {
    return g_phase_prof;
}

void note_render(std::uint64_t ns) {
    ++g_render_calls;
    g_render_ns += ns;
}

void phase_reset() {
    g_render_calls = 0;
    g_render_ns = 0;
}

} // namespace halvane::catchup

RuntimePhaseStats runtime_phase_stats() {
    return {halvane::catchup::g_phase_prof, halvane::catchup::g_render_calls,
            halvane::catchup::g_render_ns};
}
