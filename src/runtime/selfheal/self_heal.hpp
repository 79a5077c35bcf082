// What dispatch asks of self-heal when no table covers a PC: the healed
// function registry, the miss handler, and the interpreter bridge that runs
// the missed code. Guest thread only.
#pragma once

#include <cstdint>

// Runs the healed function of (pc & ~1, thumb) and answers 1, or answers 0
// when none is registered or self-heal is inactive.
int self_heal_dispatch(std::uint32_t pc, std::uint32_t thumb);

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

namespace halvane {
// Clears the one-shot dump and notice flags of the miss handler.
void dispatch_miss_reset_for_tests();
} // namespace halvane
