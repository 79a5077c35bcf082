// The GBA BIOS dump: exactly 16 KiB, optionally checked against a SHA-1.
#pragma once

#include <cstdint>
#include <string>

namespace gba {

struct BiosImage {
    static constexpr std::uint32_t kSize = 16384;

    bool loaded = false;
    std::uint8_t data[kSize] = {};
    std::string sha1_hex;

    // Loads and checks `path`; an empty `expected_sha1` accepts any 16 KiB file.
    // On failure answers false with `loaded` false and, when `error` is given, why.
    bool load(const std::string& path, const std::string& expected_sha1, std::string* error);

    // Bounded little-endian reads; 0 before a successful load or past the end.
    std::uint8_t read8(std::uint32_t offset) const;
    std::uint16_t read16(std::uint32_t offset) const;
    std::uint32_t read32(std::uint32_t offset) const;
};

} // namespace gba
