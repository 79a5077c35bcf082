// What the function emitter learns in its pre-pass and hands to every
// instruction lowering. The sets and maps are owned by the emitter and live
// for one emit_function call; the lowerings only read them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace armv4t {

// Key: guest pc * 2 + Thumb bit.
using KnownFunctionMap = std::unordered_map<std::uint64_t, std::string>;
using AddressSet = std::unordered_set<std::uint32_t>;
using KeySet = std::unordered_set<std::uint64_t>;
using JumpCallMap = std::unordered_map<std::uint32_t, std::uint32_t>;

struct LoweringContext {
    const KnownFunctionMap* known_functions = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t thumb = 0;
    std::uint8_t bx_returns = 0; // the current instruction's BX returns
    const AddressSet* idle_backedges = nullptr;
    // Of those, the ones whose visit the ahead-of-time form leaves out while
    // fast forms are on.
    const AddressSet* stepping_backedges = nullptr;
    const AddressSet* runtime_immediates = nullptr;
    const JumpCallMap* jump_calls = nullptr;
    const AddressSet* labels = nullptr;
    // Ahead-of-time code checks runtime_break (overlays: runtime_should_yield).
    std::uint8_t static_form = 0;
    // The BIOS translation ends Thumb BX LR, POP {PC} and POP {R4-R7, PC} in
    // the runtime's whole-instruction returns.
    std::uint8_t bios_returns = 0;
    // Lowering a member of a fast run: cycles go to the run's _fcyc, a local
    // branch charges the run before its goto, and a memory access outside
    // plain RAM charges the run and takes the instruction's slow form.
    std::uint8_t fast = 0;
    // In a fast run: every flag this instruction sets is set again before
    // anything reads it or the run can be left, so its flag update goes.
    std::uint8_t flags_dead = 0;
    // In a fast run: the flags its members before this one may have changed
    // (N 8, Z 4, C 2, V 1), which an exit here writes back to the CPSR.
    std::uint8_t fast_dirty = 0;
    // In a fast run whose last member branches back to its head (0: none):
    // that head; the back edge checks the guard on the run's kept bound
    // (_fbound) and stays in the run with its flags in locals.
    std::uint32_t fast_loop_head = 0;
    // The target the BL prefix just before the current instruction leaves in
    // LR, when there is one (0: none).
    std::uint32_t bl_prefix_target = 0;
};

// The target recorded for the call at pc, or null.
inline const std::uint32_t* find_jump_target(const JumpCallMap* jump_calls, std::uint32_t pc) {
    if (jump_calls == nullptr)
        return nullptr;
    auto it = jump_calls->find(pc);
    return it == jump_calls->end() ? nullptr : &it->second;
}

} // namespace armv4t
