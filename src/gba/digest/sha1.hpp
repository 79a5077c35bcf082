// SHA-1 of a whole byte range in one call, and its lowercase hex form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gba {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1_compute(const void* data, std::uint64_t length);

// 40 lowercase hex digits; callers compare against it exactly.
std::string sha1_hex(const Sha1Digest& digest);

} // namespace gba
