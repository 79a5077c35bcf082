// Finding the driver in synthetic images: the literal pool of its main
// routine, and the code fingerprint when there is no pool.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/apu/mp2k/detect.hpp"

namespace {

using gba::Mp2kDriverMatch;

void put32(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t v) {
    std::memcpy(rom.data() + at, &v, 4);
}

// Writes five words, 20 bytes in all, of which the third is the address that detection reports.
// The image must reach at + 20, since put32 checks no bounds.
void put_pool(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t info) {
    const std::uint32_t words[5] = {0x03007FF0, 0x68736D53, info, 0x04000006, 0x350};
    for (int k = 0; k < 5; ++k)
        put32(rom, at + 4 * k, words[k]);
}

std::string text(const std::vector<Mp2kDriverMatch>& ms) {
    std::ostringstream s;
    // The stream keeps std::hex until told otherwise, so std::dec is needed for the next offset.
    for (const Mp2kDriverMatch& m : ms)
        s << "{" << m.rom_offset << ",0x" << std::hex << m.sound_info << std::dec << "} ";
    return s.str();
}

TEST(Mp2kDetect, LiteralPools) {
    struct Pool {
        std::size_t at;
        std::uint32_t info;
    };
    struct Case {
        const char* what;
        std::size_t size;
        std::vector<Pool> pools;
        std::vector<Mp2kDriverMatch> want;
    };
    const Case cases[] = {
        {"one pool", 256, {{64, 0x03007E00}}, {{64, 0x03007E00}}},
        {"a pool filling a 20-byte image", 20, {{0, 0x02000100}}, {{0, 0x02000100}}},
        {"duplicates give one", 256, {{8, 0x03001000}, {128, 0x03001000}}, {{8, 0x03001000}}},
        {"five give the first four",
         512,
         {{0, 0x03000010},
          {40, 0x03000020},
          {80, 0x03000030},
          {120, 0x03000040},
          {160, 0x03000050}},
         {{0, 0x03000010}, {40, 0x03000020}, {80, 0x03000030}, {120, 0x03000040}}},
        {"low bits 10 refused", 128, {{0, 0x03001002}}, {}},
        {"low bits 01 kept", 128, {{0, 0x03001001}}, {{0, 0x03001001}}},
        {"low bits 00 kept", 128, {{0, 0x03001000}}, {{0, 0x03001000}}},
        {"IO is no RAM", 128, {{0, 0x04001000}}, {}},
        {"ROM is no RAM", 128, {{0, 0x08001000}}, {}},
        {"unaligned pool", 128, {{2, 0x03001000}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rom(c.size, 0xA5);
        for (const Pool& p : c.pools)
            put_pool(rom, p.at, p.info);
        const std::vector<Mp2kDriverMatch> got = gba::mp2k_detect(rom.data(), rom.size());
        // Stops on a wrong count, since the loop below indexes both lists by the same k.
        ASSERT_EQ(got.size(), c.want.size()) << c.what << ": " << text(got);
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].rom_offset, c.want[k].rom_offset) << c.what;
            EXPECT_EQ(got[k].sound_info, c.want[k].sound_info) << c.what;
        }
    }
}

TEST(Mp2kDetect, TooSmallOrNullReadsNothing) {
    std::vector<std::uint8_t> rom(20, 0);
    put_pool(rom, 0, 0x03001000);
    EXPECT_TRUE(gba::mp2k_detect(rom.data(), 19).empty()); // only 19 of its 20 bytes
    EXPECT_TRUE(gba::mp2k_detect(nullptr, 4096).empty());
}

// The function returns the raw register, so the fingerprint targets below are compared as they
// stand. Here that is ~0xCBF43926 = 0x340BC6D9.
TEST(Mp2kDetect, FingerprintRegisterHasNoFinalInversion) {
    const char* check = "123456789";
    // The usual CRC-32 of these bytes is 0xCBF43926, after inversion.
    EXPECT_EQ(gba::mp2k_fingerprint_crc(reinterpret_cast<const std::uint8_t*>(check), 9),
              ~0xCBF43926u);
}

// Fills 48 bytes at `at` with filler whose last four bytes make the register
// end at `target`: each register step's top byte names its table index.
void forge_window(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t target) {
    // The last 4 of the 48 bytes are left for later, because 4 free bytes can steer a 32-bit
    // register to any value. The image must reach at + 48.
    for (std::size_t k = 0; k < 44; ++k)
        rom[at + k] = static_cast<std::uint8_t>(k * 37 + 11);
    std::uint32_t t[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int b = 0; b < 8; ++b)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    std::uint8_t index[4];
    // Works backwards from the target. A step gives t[i] ^ (reg >> 8), and the shifted part has a
    // zero top byte, so the top byte of the result comes from t[i] alone. The table's 256 top
    // bytes all differ, so the search ends at the one match.
    std::uint32_t x = target;
    for (int k = 3; k >= 0; --k) {
        std::uint32_t i = 0;
        while ((t[i] >> 24) != (x >> 24))
            ++i;
        index[k] = static_cast<std::uint8_t>(i);
        // Undoing the step gives the earlier register except for its low byte, which is unknown
        // and stands as 0. After three steps back the top byte is still right, and the fourth
        // search needs no more.
        x = (x ^ t[i]) << 8;
    }
    // Now forwards from the real register: a byte of reg ^ index makes the step use exactly the
    // chosen table entry, and four shifts push the old register out.
    std::uint32_t reg = gba::mp2k_fingerprint_crc(rom.data() + at, 44);
    for (int k = 0; k < 4; ++k) {
        rom[at + 44 + k] = static_cast<std::uint8_t>((reg ^ index[k]) & 0xFF);
        reg = t[index[k]] ^ (reg >> 8);
    }
}

TEST(Mp2kDetect, Fingerprint) {
    struct Case {
        const char* what;
        std::size_t at;
        std::size_t size;
        std::uint32_t info;
        bool found;
    };
    const Case cases[] = {
        {"address at +116", 100, 512, 0x03001230, true},
        {"address word ends the image", 100, 220, 0x02010000, true},
        {"address word past the end", 100, 218, 0x03001230, false},
        {"address not in RAM", 100, 512, 0x08001230, false},
        {"odd window start is never tried", 101, 512, 0x03001230, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rom(c.size, 0x5A);
        forge_window(rom, c.at, 0xD8158030u);
        ASSERT_EQ(gba::mp2k_fingerprint_crc(rom.data() + c.at, 48), 0xD8158030u) << c.what;
        // The address word starts 116 bytes after the window and takes 4 more. 100 + 120 = 220
        // just fits the second case, while an image of 218 holds only half the word, so writing it
        // would overrun the buffer.
        if (c.at + 120 <= c.size)
            put32(rom, c.at + 116, c.info);
        const std::vector<Mp2kDriverMatch> got = gba::mp2k_detect(rom.data(), rom.size());
        ASSERT_EQ(got.size(), c.found ? 1u : 0u) << c.what << ": " << text(got);
        if (c.found) {
            EXPECT_EQ(got[0].rom_offset, c.at) << c.what;
            EXPECT_EQ(got[0].sound_info, c.info) << c.what;
        }
    }
}

TEST(Mp2kDetect, PoolWinsOverFingerprint) {
    std::vector<std::uint8_t> rom(512, 0x5A);
    forge_window(rom, 200, 0xD8158030u);
    // 316 is 200 + 116 and the address lies in RAM, so the fingerprint would match by itself. The
    // pool comes later in the image, at 400, and must still be the single result.
    put32(rom, 316, 0x03002000);
    put_pool(rom, 400, 0x03001000);
    const std::vector<Mp2kDriverMatch> got = gba::mp2k_detect(rom.data(), rom.size());
    ASSERT_EQ(got.size(), 1u) << text(got);
    EXPECT_EQ(got[0].sound_info, 0x03001000u);
}

} // namespace
