// The savestate reader and writer helpers. The shared ones live in
// gba/snapshot.hpp; until that header is in this tree, the same interface is
// provided here so the save memory builds on its own.
#pragma once

#if __has_include("gba/snapshot.hpp")
#include "gba/snapshot.hpp"
#else
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gba {

// A cursor over bytes it does not own, so the buffer must outlive it. The functions below clear
// `ok` but never set it again, so a caller can make several reads and test it once at the end.
struct SnapshotReader {
    const std::uint8_t* cur = nullptr;
    const std::uint8_t* end = nullptr;
    bool ok = true;

    // Needs `cur` at or before `end`; a negative distance would turn into a huge unsigned count.
    std::size_t remaining() const { return static_cast<std::size_t>(end - cur); }
};

namespace snapshot_detail {
// Bytes 0x34 0x12 read as 0x1234. Each missing byte counts as zero, so a 4-byte read with two
// bytes left still consumes those two. `bytes` must not exceed 8, the width of the result.
inline std::uint64_t get_le(SnapshotReader& in, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        // Held in 64 bits so that a shift of up to 56 keeps the byte.
        std::uint64_t b = 0;
        if (in.cur != nullptr && in.cur < in.end)
            b = *in.cur++;
        else
            in.ok = false;
        v |= b << (8 * i);
    }
    return v;
}
inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
} // namespace snapshot_detail

inline std::uint8_t get_u8(SnapshotReader& in) {
    return static_cast<std::uint8_t>(snapshot_detail::get_le(in, 1));
}
inline std::uint32_t get_u32(SnapshotReader& in) {
    return static_cast<std::uint32_t>(snapshot_detail::get_le(in, 4));
}
inline std::uint64_t get_u64(SnapshotReader& in) {
    return snapshot_detail::get_le(in, 8);
}
// Zero bytes succeed even on a null cursor. A failed read leaves `cur` where it was, so a smaller
// read after it can still deliver data while `ok` stays false.
inline bool get_bytes(SnapshotReader& in, void* dst, std::size_t n) {
    if (n != 0 && (in.cur == nullptr || in.remaining() < n)) {
        std::memset(dst, 0, n);
        in.ok = false;
        return false;
    }
    if (n != 0) {
        std::memcpy(dst, in.cur, n);
        in.cur += n;
    }
    return true;
}
inline void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    snapshot_detail::put_le(out, v, 4);
}
inline void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    snapshot_detail::put_le(out, v, 8);
}
// Writes no length of its own; for a block of variable size the caller must store the count first,
// as save_state does.
inline void put_bytes(std::vector<std::uint8_t>& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

} // namespace gba
#endif
