// SHA-1 and CRC-32 against published vectors and digests made with sha1sum.
#include "gba/digest/crc32.hpp"
#include "gba/digest/sha1.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes (i * 7 + 3) & 0xFF: distinct neighbours, so swapped bytes or words show.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // 7 shares no factor with 256, so values repeat only after 256 bytes: index 0 gives 3, 1 gives
    // 10, 36 gives 255 and 37 wraps to 6.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// SHA-1 pads with one 0x80 byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55 +
// 1 + 8) while 56 spill into a second. 63, 64 and 65 straddle the block size itself. The million
// bytes are exactly 15,625 blocks, which leaves a final block of padding alone.
TEST(Sha1, MatchesKnownDigests) {
    struct Case {
        const char* name;
        std::string input;
        const char* hex;
    } cases[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"fips 56 bytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"55 bytes", pattern(55), "ddf57317ef34bfee3b6df83d359098930eb278bc"},
        {"56 bytes", pattern(56), "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
        {"63 bytes", pattern(63), "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
        {"64 bytes", pattern(64), "bede92be29c3874e1b54ddc77988d606fc857a8e"},
        {"65 bytes", pattern(65), "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},
    };
    for (const auto& c : cases) {
        std::string got = gba::sha1_hex(gba::sha1_compute(c.input.data(), c.input.size()));
        EXPECT_EQ(got, c.hex) << c.name << " (" << c.input.size() << " bytes)";
    }
}

TEST(Sha1, HexIsLowercaseInByteOrder) {
    // Bytes below 0x10, such as 0x01 and 0x0A, must keep their leading zero, or the text would be
    // shorter than 40 digits.
    gba::Sha1Digest d = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xFA, 0xCE,
                         0x0F, 0xF0, 0x00, 0xFF, 0xDE, 0xAD, 0xBE, 0xEF, 0xC0, 0x0A};
    EXPECT_EQ(gba::sha1_hex(d), "abcdef0123456789face0ff000ffdeadbeefc00a");
}

// Empty input gives 0 because the initial all-ones value and the final inversion cancel out.
TEST(Crc32, MatchesCheckValues) {
    struct Case {
        std::string input;
        std::uint32_t crc;
    } cases[] = {
        {"", 0u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        std::uint32_t got = gba::crc32_compute(c.input.data(), c.input.size());
        EXPECT_EQ(got, c.crc) << std::hex << "\"" << c.input << "\": got 0x" << got
                              << " expected 0x" << c.crc;
    }
}

} // namespace
