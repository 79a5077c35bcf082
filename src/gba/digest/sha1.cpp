/*
 * Hashes a byte range in 64-byte blocks: whole blocks are read straight from the caller's memory,
 * then the remainder is padded into one or two blocks on the stack. Each block updates the same
 * five-word state, so they must be processed in order. The final state is written out big-endian,
 * and sha1_hex turns those bytes into text.
 */
#include "gba/digest/sha1.hpp"

#include <cstring>

namespace gba {
namespace {

// n must be 1 to 31, since 0 would shift by the full 32 bits, which is undefined.
std::uint32_t rol(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void sha1_block(std::uint32_t state[5], const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 80; ++i)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // The sums rely on unsigned arithmetic wrapping at 32 bits.
        std::uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

Sha1Digest sha1_compute(const void* data, std::uint64_t length) {
    std::uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* bytes = static_cast<const std::uint8_t*>(data);

    std::uint64_t full = length / 64 * 64;
    for (std::uint64_t at = 0; at < full; at += 64)
        sha1_block(state, bytes + at);

    // The tail, the 0x80 byte and the bit length need one block, or two once
    // the tail leaves fewer than 8 bytes after the 0x80.
    std::uint8_t tail[128] = {};
    std::uint64_t rest = length - full;
    // Keeps memcpy from being handed a null pointer when the input is empty.
    if (rest)
        std::memcpy(tail, bytes + full, rest);
    tail[rest] = 0x80;
    // 55 tail bytes, the marker and 8 length bytes fill 64 exactly; 56 would need 65.
    std::uint64_t blocks_len = rest <= 55 ? 64 : 128;
    std::uint64_t bits = length * 8;
    // Stored big-endian at the end of the last block: a 3-byte input has 24 bits, so the final
    // byte is 0x18.
    for (int i = 0; i < 8; ++i)
        tail[blocks_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::uint64_t at = 0; at < blocks_len; at += 64)
        sha1_block(state, tail + at);

    Sha1Digest out;
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return out;
}

std::string sha1_hex(const Sha1Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(40, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return out;
}

} // namespace gba
