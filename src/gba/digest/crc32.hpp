// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, init and final xor 0xFFFFFFFF).
#pragma once

#include <cstdint>

namespace gba {

// 0 for an empty range.
std::uint32_t crc32_compute(const void* data, std::uint64_t length);

} // namespace gba
