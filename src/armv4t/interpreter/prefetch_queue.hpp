// The two opcodes the CPU has already fetched after the one it executes,
// with their addresses. A store to either address leaves the fetched opcode
// to run; only a refill (after a branch, an exception or a change of state)
// reads the memory again. Kept by whoever fetches for the interpreter.
#pragma once

#include <cstdint>

namespace armv4t {

struct PrefetchQueue {
    // An address of no opcode: ARM addresses are word aligned, Thumb ones
    // carry bit 0 in their key.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    std::uint32_t at[2] = {kEmpty, kEmpty}; // key of the opcode at [0] (next) and [1]
    std::uint32_t op[2] = {};

    static constexpr std::uint32_t key(std::uint32_t address, bool thumb) {
        return (address & ~1u) | (thumb ? 1u : 0u);
    }
    void flush() { at[0] = at[1] = kEmpty; }

    // The opcode at `a` for the instruction about to run there, `fetch`ed only
    // when the queue does not hold it; then the opcodes after it are fetched
    // (`peek` answers false where a fetch would be more than a memory read,
    // and that opcode is read when it runs).
    template <bool Thumb, class Fetch, class Peek>
    [[gnu::always_inline]] std::uint32_t advance(std::uint32_t a, Fetch&& fetch, Peek&& peek) {
        constexpr std::uint32_t w = Thumb ? 2u : 4u;
        const std::uint32_t k = key(a, Thumb);
        std::uint32_t raw;
        if (at[0] == k) [[likely]] {
            raw = op[0];
            at[0] = at[1];
            op[0] = op[1];
        } else {
            raw = fetch(a);
            at[0] = peek(a + w, &op[0]) ? k + w : kEmpty;
        }
        at[1] = peek(a + 2 * w, &op[1]) ? k + 2 * w : kEmpty;
        return raw;
    }

    // Undoes `advance` for an instruction that did not run: its opcode
    // comes first again.
    template <bool Thumb> void put_back(std::uint32_t a, std::uint32_t raw) {
        at[1] = at[0];
        op[1] = op[0];
        at[0] = key(a, Thumb);
        op[0] = raw;
    }

    // The opcode fetched last when it was fetched at `address`: what the bus
    // floats while the instruction two before it runs.
    bool last_fetched(std::uint32_t address, bool thumb, std::uint32_t* out) const {
        if (at[1] != key(address, thumb))
            return false;
        *out = op[1];
        return true;
    }
};

} // namespace armv4t
