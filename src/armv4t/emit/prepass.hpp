// The emitter's pre-pass over one function: labels of backward targets,
// idle-loop back edges, BL instructions that are jumps (the callee overwrites
// R14 before reading it on every path), and BX instructions that return
// through a copy of the entry link value or a just-popped register.
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/emit/lowering_context.hpp"
#include "armv4t/finder/records.hpp"

#include <cstddef>
#include <cstdint>

namespace armv4t {

// Where the function's bytes are in the image.
struct EmitImage {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t base = 0;
    std::uint32_t start = 0;
    std::uint32_t load = 0; // guest address of the bytes of start
    bool thumb = false;

    explicit EmitImage(const FoundFunction& fn, const std::uint8_t* image, std::size_t image_size,
                       std::uint32_t image_base);
    unsigned width() const { return thumb ? 2u : 4u; }
    // The bytes of the instruction at guest pc lie inside the image.
    bool readable(std::int64_t pc) const;
    DecodedInsn decode(std::uint32_t pc) const; // pc must be readable
};

struct PrepassResult {
    AddressSet labels;
    AddressSet idle_backedges;
    // Idle back edges of loops that step one register by a constant on every
    // pass: no two visits of the head see the same machine, so the visit
    // can never skip anything.
    AddressSet stepping_backedges;
    AddressSet bx_returns;
    JumpCallMap jump_calls;
};

// self_loops: a branch to its own address closes a loop (a label and, being
// a loop with no body, an idle back edge); otherwise it leaves the function.
PrepassResult run_prepass(const FoundFunction& fn, const EmitImage& img, bool self_loops = false);

// Whether every path from target overwrites R14 before reading it or leaving.
bool call_is_jump(const std::uint8_t* image, std::size_t size, std::uint32_t base,
                  std::uint32_t target, bool thumb);

} // namespace armv4t
