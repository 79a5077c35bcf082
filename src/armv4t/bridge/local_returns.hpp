// Return addresses of the calls a bridge made itself and that have not come
// back yet, newest on top. It holds a fixed number: a guest that calls
// without ever returning loses its oldest entries, and a return to one of
// those is then judged against the outer frames instead.
#pragma once

#include <cstdint>

namespace halvane::bridge {

class LocalReturns {
public:
    static constexpr std::uint32_t kCapacity = 4096;

    // Bit 0 is ignored throughout.
    void push(std::uint32_t ret) {
        ring_[(start_ + count_) % kCapacity] = ret & ~1u;
        if (count_ < kCapacity)
            ++count_;
        else
            start_ = (start_ + 1) % kCapacity;
    }
    // Pops every entry on top that equals `ret`.
    void pop_all(std::uint32_t ret) {
        ret &= ~1u;
        while (count_ > 0 && ring_[(start_ + count_ - 1) % kCapacity] == ret)
            --count_;
    }
    bool contains(std::uint32_t ret) const {
        ret &= ~1u;
        for (std::uint32_t i = 0; i < count_; ++i)
            if (ring_[(start_ + i) % kCapacity] == ret)
                return true;
        return false;
    }
    std::uint32_t size() const { return count_; }
    // The oldest entry still held; 0 when empty.
    std::uint32_t oldest() const { return count_ > 0 ? ring_[start_] : 0u; }

private:
    std::uint32_t ring_[kCapacity];
    std::uint32_t start_ = 0;
    std::uint32_t count_ = 0;
};

} // namespace halvane::bridge
