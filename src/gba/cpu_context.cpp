/*
 * Swaps null for a constant zero, so the header's readers can dereference unchecked; only the
 * pointers are kept, so their targets must outlive their use.
 */
#include "gba/cpu_context.hpp"

namespace gba {

namespace {
const std::uint32_t kNoPc = 0;
const std::uint64_t kNoCycles = 0;
} // namespace

namespace detail {
const std::uint32_t* g_context_pc = &kNoPc;
const std::uint64_t* g_context_cycles = &kNoCycles;
} // namespace detail

void set_cpu_context(const std::uint32_t* r15, const std::uint64_t* cycle_clock) {
    detail::g_context_pc = r15 != nullptr ? r15 : &kNoPc;
    detail::g_context_cycles = cycle_clock != nullptr ? cycle_clock : &kNoCycles;
}

} // namespace gba
