// The two opcodes the CPU has already fetched after the one it executes,
// with their addresses. A store to either address leaves the fetched opcode
// to run. The queue is filled lazily: a slot holds an opcode only once a
// store is about to overwrite it, and an empty slot means the memory there
// still holds what was fetched. Kept by whoever fetches for the interpreter;
// the bus fills it before a store over the next two instructions.
#pragma once

#include <cstdint>

namespace armv4t {

struct PrefetchQueue {
    // An address of no opcode: ARM addresses are word aligned, Thumb ones
    // carry bit 0 in their key.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    // Keys of the opcodes after the running instruction at pc: [0] at
    // pc + width, [1] at pc + 2 * width.
    std::uint32_t at[2] = {kEmpty, kEmpty};
    std::uint32_t op[2] = {};

    static constexpr std::uint32_t key(std::uint32_t address, bool thumb) {
        return (address & ~1u) | (thumb ? 1u : 0u);
    }
    void flush() { at[0] = at[1] = kEmpty; }

    // The opcode at `a` for the instruction about to run there: the kept one
    // when a store went over it after it was fetched, else `fetch`ed.
    template <bool Thumb, class Fetch>
    [[gnu::always_inline]] std::uint32_t next(std::uint32_t a, Fetch&& fetch) {
        const std::uint32_t head = at[0];
        if (head != kEmpty) [[unlikely]] {
            if (head == key(a, Thumb)) {
                const std::uint32_t raw = op[0];
                at[0] = at[1];
                op[0] = op[1];
                at[1] = kEmpty;
                return raw;
            }
            flush();
        }
        return fetch(a);
    }

    // Undoes `next` for an instruction at `a` that did not run: its opcode
    // comes first again.
    template <bool Thumb> void put_back(std::uint32_t a, std::uint32_t raw) {
        at[1] = at[0];
        op[1] = op[0];
        at[0] = key(a, Thumb);
        op[0] = raw;
    }

    // Before a store of `width` bytes at `address` by the instruction at
    // `pc`: when it goes over either fetched opcode, both are kept as the
    // memory holds them now (`peek` answers false where a fetch would be more
    // than a memory read; that slot stays with the memory).
    template <class Peek>
    void keep_before_store(std::uint32_t pc, bool thumb, std::uint32_t address, std::uint32_t width,
                           Peek&& peek) {
        const std::uint32_t w = thumb ? 2u : 4u;
        if (address >= pc + 3 * w || address + width <= pc + w)
            return;
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t a = pc + (i + 1) * w;
            const std::uint32_t k = key(a, thumb);
            if (at[i] != k)
                at[i] = peek(a, &op[i]) ? k : kEmpty;
        }
    }

    // The opcode fetched last when it was fetched at `address` and has been
    // stored over since: what the bus floats while the instruction two before
    // it runs. False: the memory there holds it.
    bool last_fetched(std::uint32_t address, bool thumb, std::uint32_t* out) const {
        if (at[1] != key(address, thumb))
            return false;
        *out = op[1];
        return true;
    }
};

} // namespace armv4t
