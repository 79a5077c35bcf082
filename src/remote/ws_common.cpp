/*
 * Reads switches from the environment, fetches little-endian values straight from the bus's memory
 * arrays, and builds and stores report text. The peeks share one bounds test and answer 0 for an
 * address they do not cover, so a caller cannot tell that from a stored 0. Nothing here keeps
 * state between calls.
 */
#include "remote/ws_common.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "gba/bus/bus.hpp"
#include "platform/durable_file.hpp"
#include "remote/ws_probe.hpp"

namespace halvane::ws {
namespace {

constexpr std::uint32_t kEwram = 0x02000000;
constexpr std::uint32_t kIwram = 0x03000000;
constexpr std::uint32_t kVram = 0x06000000;
constexpr std::uint32_t kVramBytes = 0x18000;

// Subtracting after the lower-bound test avoids the overflow that address + bytes could cause; it
// needs bytes <= size. For VRAM and 2 bytes, offset 0x17FFE passes and 0x17FFF does not.
bool inside(std::uint32_t address, std::uint32_t base, std::uint32_t size, std::uint32_t bytes) {
    return address >= base && address - base <= size - bytes;
}

} // namespace

std::uint32_t env_u32(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] == '\0')
        return 0;
    // Parsed in 64 bits so that a larger value loses its high bits instead of saturating where
    // long is 32 bits: "0x102030405" gives 0x02030405.
    return static_cast<std::uint32_t>(std::strtoull(v, nullptr, 0));
}

// Only the first character counts, so "0x1" is off and "no" is on.
bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

bool in_iwram(std::uint32_t address, std::uint32_t size) {
    return inside(address, kIwram, gba::kIwramSize, size);
}

std::uint16_t peek_u16(const gba::GbaBus& bus, std::uint32_t address) {
    const std::uint8_t* p = nullptr;
    if (inside(address, kEwram, gba::kEwramSize, 2))
        p = bus.ewram + (address - kEwram);
    else if (inside(address, kIwram, gba::kIwramSize, 2))
        p = bus.iwram + (address - kIwram);
    else if (inside(address, kVram, kVramBytes, 2))
        p = bus.vram + (address - kVram);
    if (p == nullptr)
        return 0;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint16_t peek_iwram_u16(const gba::GbaBus& bus, std::uint32_t address) {
    if (!in_iwram(address, 2))
        return 0;
    const std::uint8_t* p = bus.iwram + (address - kIwram);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t peek_iwram_u32(const gba::GbaBus& bus, std::uint32_t address) {
    if (!in_iwram(address, 4))
        return 0;
    const std::uint8_t* p = bus.iwram + (address - kIwram);
    // The top byte is widened to unsigned first, because as an int a value of 0x80 or more would
    // be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                      static_cast<std::uint32_t>(p[3]) << 24);
}

void appendf(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needed, not what fitted. Text beyond 511
    // characters is cut there, and a formatting error appends nothing.
    if (n > 0)
        out.append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                   : sizeof line - 1);
}

bool write_report(const char* tag, const char* path, const std::string& text) {
    std::string error;
    if (platform::write_file_durable(path, text.data(), text.size(), &error))
        return true;
    std::fprintf(stderr, "%s could not write %s\n", tag, path);
    return false;
}

} // namespace halvane::ws

namespace halvane {

// Each half is range-checked on its own, so at 0x06017FFE the low half is read and the high half
// is 0.
std::uint32_t ws_peek_u32(const gba::GbaBus& bus, std::uint32_t address) {
    return ws::peek_u16(bus, address) | static_cast<std::uint32_t>(ws::peek_u16(bus, address + 2))
                                            << 16;
}

} // namespace halvane
