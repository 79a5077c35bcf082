/*
 * Converts between integers or raw blocks and the byte stream of a savestate. The fixed-width
 * getters and putters all pass through get_le and put_le, except put_u8, which appends directly,
 * so byte order is decided in one place. Reads advance the shared cursor, so they must follow the
 * order of the writes exactly.
 */
#include "gba/snapshot.hpp"

#include <cstring>

namespace gba {

namespace {

// Takes what is there before failing: with one byte 0x34 left, a 2-byte read answers 0x0034 and
// clears `ok`.
std::uint64_t get_le(SnapshotReader& in, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        std::uint64_t b = 0;
        if (in.cur != nullptr && in.cur < in.end)
            b = *in.cur++;
        else
            in.ok = false;
        v |= b << (8 * i);
    }
    return v;
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::uint8_t get_u8(SnapshotReader& in) {
    return static_cast<std::uint8_t>(get_le(in, 1));
}

std::uint16_t get_u16(SnapshotReader& in) {
    return static_cast<std::uint16_t>(get_le(in, 2));
}

std::uint32_t get_u32(SnapshotReader& in) {
    return static_cast<std::uint32_t>(get_le(in, 4));
}

std::uint64_t get_u64(SnapshotReader& in) {
    return get_le(in, 8);
}

bool get_bytes(SnapshotReader& in, void* dst, std::size_t n) {
    // The order matters: `cur` is compared with `end` before remaining(), whose unsigned result
    // would be huge if the cursor were past the end.
    const bool fits = n == 0 || (in.cur != nullptr && in.cur <= in.end && in.remaining() >= n);
    if (!fits) {
        std::memset(dst, 0, n);
        in.ok = false;
        return false;
    }
    // Skips memcpy for an empty block, where either pointer may be null.
    if (n != 0) {
        std::memcpy(dst, in.cur, n);
        in.cur += n;
    }
    return true;
}

void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    put_le(out, v, 2);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_le(out, v, 4);
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put_le(out, v, 8);
}

void put_bytes(std::vector<std::uint8_t>& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

} // namespace gba
