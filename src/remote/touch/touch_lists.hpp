// The two containers of the touch model: a fixed ring allocated once at its
// full size, and a list that keeps only its newest entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace halvane {

template <typename T, std::size_t N> class FixedRing {
    static_assert((N & (N - 1)) == 0, "ring size must be a power of two");

public:
    explicit FixedRing(const T& initial) : slots_(std::make_unique<T[]>(N)) { fill(initial); }

    static constexpr std::size_t size() { return N; }
    // Any index: it is taken modulo the ring size.
    T& operator[](std::uint64_t index) { return slots_[index & (N - 1)]; }
    const T& operator[](std::uint64_t index) const { return slots_[index & (N - 1)]; }
    void fill(const T& value) { std::fill_n(slots_.get(), N, value); }

private:
    std::unique_ptr<T[]> slots_;
};

// Holds at most the newest kCap entries, oldest first. The storage may run to
// twice the cap before the oldest are dropped in one move, so an append at the
// cap costs no shift of the whole list; readers only ever see the newest kCap.
template <typename T, std::size_t kCap> class NewestList {
public:
    static constexpr std::size_t capacity() { return kCap; }

    void push_back(const T& value) {
        if (items_.size() >= 2 * kCap)
            drop_oldest();
        items_.push_back(value);
    }
    std::size_t size() const { return items_.size() - first(); }
    bool empty() const { return items_.empty(); }
    T& operator[](std::size_t i) { return items_[first() + i]; }
    const T& operator[](std::size_t i) const { return items_[first() + i]; }
    T* begin() { return items_.data() + first(); }
    T* end() { return items_.data() + items_.size(); }
    const T* begin() const { return items_.data() + first(); }
    const T* end() const { return items_.data() + items_.size(); }
    void clear() { items_.clear(); }

    // The entries, oldest first, moved out; the list is left empty.
    std::vector<T> take() {
        drop_oldest();
        return std::exchange(items_, {});
    }

private:
    std::size_t first() const { return items_.size() > kCap ? items_.size() - kCap : 0; }
    void drop_oldest() {
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(first()));
    }

    std::vector<T> items_;
};

} // namespace halvane
