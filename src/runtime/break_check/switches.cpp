// The break check's switches: parsed by pure functions, read once.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/break_check/break_internal.hpp"

namespace {

constexpr std::uint32_t kDefaultDepthLimit = 512;
constexpr unsigned long kMaxDepthLimit = 1023;

} // namespace

bool runtime_parse_yield_on_vblank(const char* value) {
    return value == nullptr || std::strcmp(value, "0") != 0;
}

std::uint32_t runtime_parse_present_depth(const char* value) {
    if (value == nullptr || *value == '\0')
        return kDefaultDepthLimit;
    // strtoul sets errno on overflow but never clears it, so a stale error would reject a good
    // value.
    errno = 0;
    const unsigned long n = std::strtoul(value, nullptr, 0);
    // Text without digits parses as 0 and "-1" wraps to a huge value, so both give 512; trailing
    // text is ignored, so "64k" counts as 64.
    if (errno != 0 || n < 1 || n > kMaxDepthLimit)
        return kDefaultDepthLimit;
    return static_cast<std::uint32_t>(n);
}

bool runtime_yield_on_vblank() {
    // Fixed at first use; present_in_place relies on this when it latches g_present_off.
    static const bool on = runtime_parse_yield_on_vblank(std::getenv("HALVANE_YIELD_ON_VBLANK"));
    return on;
}

std::uint32_t runtime_present_depth_limit() {
    static const std::uint32_t limit =
        runtime_parse_present_depth(std::getenv("HALVANE_PRESENT_IN_PLACE_CALL_DEPTH"));
    return limit;
}
