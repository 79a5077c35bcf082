// Weak stand-ins until the dispatch code's call-return stack is linked in; its
// definitions take precedence wherever both are present.
#include <algorithm>
#include <cstring>

#include "runtime/state/call_stack_seam.hpp"

namespace {
constexpr std::uint32_t kCapacity = 1024;
std::uint32_t g_entries[kCapacity];
std::uint32_t g_top = 0;
} // namespace

__attribute__((weak)) std::uint32_t runtime_call_stack_depth() {
    return g_top;
}

__attribute__((weak)) const std::uint32_t* runtime_call_stack_data() {
    return g_entries;
}

__attribute__((weak)) void runtime_call_stack_restore(const std::uint32_t* values,
                                                      std::uint32_t count) {
    const std::uint32_t n = values != nullptr ? std::min(count, kCapacity) : 0u;
    if (n != 0)
        std::memmove(g_entries, values, n * sizeof g_entries[0]);
    g_top = n;
}
