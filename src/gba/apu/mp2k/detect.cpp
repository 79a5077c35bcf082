/*
 * Searches a ROM image in two passes that append to one result list. The first compares five
 * consecutive literal words at every aligned offset; the second, run only when the first found
 * nothing, hashes 48-byte windows of code. A match's rom_offset is therefore the start of the
 * literal pool in the first case and the start of the hashed code in the second. Both passes
 * accept a state record only if its address lies in RAM.
 */
#include "gba/apu/mp2k/detect.hpp"

#include <array>

#include "gba/apu/mp2k/guest_memory.hpp"

namespace gba {
namespace {

constexpr std::uint32_t kSoundInfoPointer = 0x03007FF0;
constexpr std::uint32_t kIdentStopped = 0x68736D53; // "Smsh"
constexpr std::uint32_t kSoundCntH = 0x04000006;
constexpr std::uint32_t kPoolLast = 0x350;
constexpr std::size_t kMaxMatches = 4;

constexpr std::size_t kWindow = 48;
constexpr std::uint32_t kFingerprint = 0xD8158030;
constexpr std::size_t kAddressAt = 116;

bool in_ram(std::uint32_t address) {
    const std::uint32_t region = address >> 24;
    return region == 0x02 || region == 0x03;
}

// Built on the first call and kept; each entry is its index put through eight reflected shift
// steps.
const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// The routine's literal pool: SoundInfo's pointer cell, the stopped ident,
// SoundInfo itself, the sound control register and a constant.
void scan_pools(const std::uint8_t* rom, std::size_t size, std::vector<Mp2kDriverMatch>& out) {
    // Pool words are word-aligned, and the five of them take the 20 bytes the bound asks for.
    for (std::size_t o = 0; o + 20 <= size; o += 4) {
        const std::uint8_t* p = rom + o;
        if (mp2k_le32(p) != kSoundInfoPointer || mp2k_le32(p + 4) != kIdentStopped ||
            mp2k_le32(p + 12) != kSoundCntH || mp2k_le32(p + 16) != kPoolLast)
            continue;
        const std::uint32_t info = mp2k_le32(p + 8);
        // A Thumb-style odd address or a word-aligned one; never 2 mod 4.
        if (!in_ram(info) || (info & 3) == 2)
            continue;
        // Several pools may name the same record; only the first is kept, so a repeat does not use
        // up one of the four places.
        bool seen = false;
        for (const Mp2kDriverMatch& m : out)
            seen = seen || m.sound_info == info;
        if (!seen && out.size() < kMaxMatches)
            out.push_back({o, info});
    }
}

void scan_fingerprint(const std::uint8_t* rom, std::size_t size,
                      std::vector<Mp2kDriverMatch>& out) {
    // Steps by two because Thumb instructions are halfword-aligned.
    for (std::size_t i = 0; i + kWindow + 4 <= size; i += 2) {
        if (mp2k_fingerprint_crc(rom + i, kWindow) != kFingerprint)
            continue;
        // The first window that matches decides: the scan ends there even when the address word
        // lies past the image or points outside RAM.
        if (i + kAddressAt + 4 > size)
            return;
        const std::uint32_t info = mp2k_le32(rom + i + kAddressAt);
        if (in_ram(info))
            out.push_back({i, info});
        return;
    }
}

} // namespace

std::uint32_t mp2k_fingerprint_crc(const std::uint8_t* bytes, std::size_t size) {
    const std::array<std::uint32_t, 256>& table = crc_table();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < size; ++k)
        crc = table[(crc ^ bytes[k]) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::vector<Mp2kDriverMatch> mp2k_detect(const std::uint8_t* rom, std::size_t size) {
    std::vector<Mp2kDriverMatch> out;
    if (rom == nullptr || size <= 19)
        return out;
    scan_pools(rom, size, out);
    if (out.empty() && size >= kWindow + 4)
        scan_fingerprint(rom, size, out);
    return out;
}

} // namespace gba
