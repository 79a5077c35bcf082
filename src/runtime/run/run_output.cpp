/*
 * Reads on/off environment switches and prints the run's progress and error lines.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/run/run_state.hpp"

namespace halvane {

std::optional<bool> env_flag(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr)
        return std::nullopt;
    // Only the first character counts: "no" and "false" turn the switch on, "01" turns it off.
    return v[0] != '\0' && v[0] != '0';
}

void progress_line(const LaunchConfig& config, const char* format, ...) {
    if (config.quiet)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    // Flushed each time so progress appears at once even when stdout is a pipe or file.
    std::fflush(stdout);
}

void runtime_error_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("[halvane:runtime] ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

} // namespace halvane
