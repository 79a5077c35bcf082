// What dispatch asks of self-heal when no table covers a PC: the healed
// function registry, the miss handler, and the interpreter bridge that runs
// the missed code. Guest thread only.
#pragma once

#include <cstdint>

// Runs the healed function of (pc & ~1, thumb) and answers 1, or answers 0
// when none is registered or self-heal is inactive.
int self_heal_dispatch(std::uint32_t pc, std::uint32_t thumb);

// The healed function of (pc & ~1, thumb), counted as one native call, or
// null; dispatch calls it as a sibling call so chains through healed code stay
// flat. A RAM entry whose live bytes no longer match its CRC is erased.
using HealedEntryFn = void (*)();
HealedEntryFn self_heal_take_entry(std::uint32_t pc, std::uint32_t thumb);

// Asks for a heal of (pc, thumb). True: a healed function is registered now
// and may be dispatched; false: the PC stays on the interpreter for this call.
bool self_heal_request(std::uint32_t pc, bool thumb);

// The miss handler (state from CPSR.T): one-shot RAM dumps, the strict-static
// abort, the miss record with its first-miss diagnostics, a heal request, and
// otherwise the interpreter bridge. Answers what ran the code answered.
std::uint32_t runtime_dispatch_miss(std::uint32_t target);

// Runs the guest from pc on the interpreter until it returns to its caller
// (stop_pc 0: the return address on the call-return stack, else LR; a limit
// of 0 is the default limit, whose exhaustion aborts).
std::uint32_t runtime_interp_bridge(std::uint32_t pc, std::uint32_t thumb, std::uint32_t stop_pc,
                                    std::uint64_t max_insns);

// The registry as the coverage reports read it. (pc, thumb) is healed: true,
// and its native-call count when native_calls is not null.
bool self_heal_lookup(std::uint32_t pc, bool thumb, std::uint64_t* native_calls);
// Healed functions, their native calls, heals in flight and failed heals; a
// null pointer skips that value.
void self_heal_stats(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* inflight,
                     std::uint64_t* failed);
// Recompilation was switched on for this run.
bool self_heal_enabled();

namespace halvane {
// Clears the one-shot dump and notice flags of the miss handler.
void dispatch_miss_reset_for_tests();
} // namespace halvane
