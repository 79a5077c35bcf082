// What the widescreen probe and sidecar share: their switches, the guest
// memory peeks and the report file. Internal to src/remote.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
class GbaBus;
}

namespace halvane::ws {

// C notation (decimal, "0x" hex, leading-0 octal) cut to 32 bits; unset or
// empty is 0.
std::uint32_t env_u32(const char* name);
// Set, not empty and not beginning with "0".
bool env_on(const char* name);

// Little-endian u16 from EWRAM, IWRAM or VRAM when both bytes lie in one of
// them, else 0.
std::uint16_t peek_u16(const gba::GbaBus& bus, std::uint32_t address);
// The u16 at `address` little-endian when both bytes lie in IWRAM, else 0.
std::uint16_t peek_iwram_u16(const gba::GbaBus& bus, std::uint32_t address);
std::uint32_t peek_iwram_u32(const gba::GbaBus& bus, std::uint32_t address);
bool in_iwram(std::uint32_t address, std::uint32_t size);

// printf-style append.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the report; on failure prints "<tag> could not write <path>".
bool write_report(const char* tag, const char* path, const std::string& text);

// A 16-bit IO register from the register bytes.
inline std::uint16_t io16(const std::uint8_t* io, std::uint32_t offset) {
    return static_cast<std::uint16_t>(io[offset] | io[offset + 1] << 8);
}

// Floor division for any sign.
inline std::int32_t floor_div(std::int32_t a, std::int32_t b) {
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace halvane::ws
