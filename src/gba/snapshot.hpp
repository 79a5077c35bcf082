// What every savestate payload is read from and written to. The reader is
// bounded to one section: integers are little-endian and read byte by byte,
// so a short section reads zeros for what is missing and clears `ok`; a
// block is copied whole or not at all. Writers append to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gba {

struct SnapshotReader {
    const std::uint8_t* cur = nullptr; // next byte
    const std::uint8_t* end = nullptr; // one past the section's last byte
    bool ok = true;

    std::size_t remaining() const { return static_cast<std::size_t>(end - cur); }
};

std::uint8_t get_u8(SnapshotReader& in);
std::uint16_t get_u16(SnapshotReader& in);
std::uint32_t get_u32(SnapshotReader& in);
std::uint64_t get_u64(SnapshotReader& in);
// Copies n bytes when n remain; otherwise zero-fills dst, clears `ok`, consumes
// nothing and answers false.
bool get_bytes(SnapshotReader& in, void* dst, std::size_t n);

void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v);
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v);
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v);
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v);
void put_bytes(std::vector<std::uint8_t>& out, const void* data, std::size_t n);

} // namespace gba
