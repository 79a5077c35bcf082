/*
 * Pushes append a return PC with bit 0 cleared; returns search from the top down to the floor and
 * cut the stack at the match, so abandoned calls above it go too. Pops also pull the low-water
 * mark down, which leaves the entries below it untouched since it was set. A push onto a full
 * stack evicts from those, and aborts when none lies above the floor.
 */
#include "runtime/call_stack/call_stack.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/irq/irq_state.hpp"
#include "runtime/trace/trace.hpp"

constinit RuntimeCallStack g_runtime_call_stack = {};

namespace {

constexpr std::uint32_t kTraceCall = 7;
enum : std::uint32_t {
    kPush = 1,
    kReturnTop = 2,
    kNotFound = 3,
    kCancel = 4,
    kReturnDeep = 5,
    kEvict = 6
};

RuntimeCallStack& S = g_runtime_call_stack;

inline void trace(std::uint32_t pc, std::uint32_t addr, std::uint32_t value, std::uint32_t aux) {
    if (g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceCall, pc, addr, value, aux);
}

[[noreturn]] __attribute__((cold)) void overflow(std::uint32_t ret) {
    std::fprintf(stderr, "runtime_arm: generated call-return stack overflow at return_pc=0x%08X\n",
                 static_cast<unsigned>(ret));
    runtime_trace_dump(96);
    std::abort();
}

// Drops the oldest half of the entries between the floor and the low-water
// mark: none of them was returned to since then.
__attribute__((cold)) void evict(std::uint32_t ret) {
    if (S.floor >= S.low_water)
        overflow(ret);
    // Rounded up so that a single candidate still frees a slot. Floor 0 and mark 5 give n = 3:
    // entries from index 3 up slide to 0 and the mark becomes 2.
    const std::uint32_t n = (S.low_water - S.floor + 1) >> 1;
    std::memmove(&S.entries[S.floor], &S.entries[S.floor + n],
                 (S.top - S.floor - n) * sizeof S.entries[0]);
    S.top -= n;
    S.low_water -= n;
    S.evictions += 1;
    // True only for powers of two, so evictions 1, 2, 4, 8 are printed and a long run doesn't
    // flood stderr.
    if ((S.evictions & (S.evictions - 1)) == 0)
        std::fprintf(stderr,
                     "runtime_arm: evicted %u host-less call-return entries at return_pc=0x%08X "
                     "(eviction #%llu)\n",
                     static_cast<unsigned>(n), static_cast<unsigned>(ret),
                     static_cast<unsigned long long>(S.evictions));
    trace(ret, n, S.top, kEvict);
    if (S.top >= RuntimeCallStack::kCapacity)
        overflow(ret);
}

} // namespace

extern "C" {

void runtime_call_push_return(std::uint32_t return_pc) {
    const std::uint32_t ret = return_pc & ~1u;
    if (S.top >= RuntimeCallStack::kCapacity)
        evict(ret);
    S.entries[S.top++] = ret;
    trace(ret, ret, S.top, kPush);
}

std::uint32_t runtime_call_should_return(std::uint32_t pc) {
    const std::uint32_t p = pc & ~1u;
    // The newest match wins, so recursion with equal return PCs unwinds one level at a time. With
    // top 5 and a match at index 2, top becomes 2.
    for (std::uint32_t i = S.top; i > S.floor;) {
        --i;
        if (S.entries[i] == p) {
            trace(p, p, S.top, i + 1 == S.top ? kReturnTop : kReturnDeep);
            S.top = i;
            S.low_water = std::min(S.low_water, i);
            return 1;
        }
    }
    // Stored entries have bit 0 clear, so all ones can't be mistaken for one.
    trace(p, S.top > 0 ? S.entries[S.top - 1] : 0xFFFFFFFFu, S.top, kNotFound);
    return 0;
}

void runtime_call_cancel_return(std::uint32_t return_pc) {
    if (g_runtime_unwind_requested != 0) {
        g_cpu.R[15] = g_runtime_unwind_pc;
        return;
    }
    if (S.floor >= S.top)
        return;
    const std::uint32_t ret = return_pc & ~1u;
    if (S.entries[S.top - 1] == ret) {
        trace(ret, ret, S.top, kCancel);
        S.top -= 1;
        S.low_water = std::min(S.low_water, S.top);
    }
}

} // extern "C"

std::uint32_t runtime_call_stack_depth() {
    return S.top;
}

std::uint32_t runtime_call_stack_floor() {
    return S.floor;
}

const std::uint32_t* runtime_call_stack_data() {
    return S.entries;
}

void runtime_call_stack_restore(const std::uint32_t* values, std::uint32_t count) {
    const std::uint32_t n = values != nullptr ? std::min(count, RuntimeCallStack::kCapacity) : 0u;
    // memmove, since values may point into this same array, as runtime_call_stack_data hands it
    // out.
    if (n != 0)
        std::memmove(S.entries, values, n * sizeof S.entries[0]);
    S.top = n;
    // Restored entries above the floor count as untouched, evictable until pops lower the mark.
    S.low_water = n;
}

void halvane::call_stack_reset_for_tests() {
    S = RuntimeCallStack{};
}
