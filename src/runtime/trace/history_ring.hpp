// One fixed-capacity history: a power-of-two slot array, the next slot and a
// fill count that stops at the capacity. Lazily allocated rings get their
// zeroed slots on first use and keep them until the process ends.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace halvane::trace_detail {

extern bool g_alloc_fails_for_tests;

template <typename T, std::uint32_t kCapacity> struct HistoryRing {
    static_assert((kCapacity & (kCapacity - 1)) == 0, "capacity must be a power of two");
    static constexpr std::uint32_t kMask = kCapacity - 1;

    T* slots = nullptr;
    std::uint32_t next = 0;
    std::uint32_t fill = 0;

    bool allocate() {
        if (slots == nullptr && !g_alloc_fails_for_tests)
            slots = static_cast<T*>(std::calloc(kCapacity, sizeof(T)));
        return slots != nullptr;
    }

    T& push() {
        T& slot = slots[next];
        next = (next + 1) & kMask;
        if (fill < kCapacity)
            ++fill;
        return slot;
    }

    void clear() {
        next = 0;
        fill = 0;
    }

    std::uint32_t held(std::uint32_t n) const { return n == 0 || n > fill ? fill : n; }

    // Record i (0 oldest) of the newest n; n at most fill.
    const T& newest(std::uint32_t n, std::uint32_t i) const {
        return slots[(next - n + i) & kMask];
    }

    std::uint32_t copy_newest(T* out, std::uint32_t n) const {
        if (out == nullptr || n == 0 || slots == nullptr || fill == 0)
            return 0;
        if (n > fill)
            n = fill;
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = newest(n, i);
        return n;
    }
};

} // namespace halvane::trace_detail
