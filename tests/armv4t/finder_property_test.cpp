// Scans over random images (0 to 64 KiB, bases up to 0xFFFFFFFF) with random
// seeds, regions, remaps and entry bounds keep every read inside the image
// (the sanitizer build checks each byte) and keep the record invariants.
// Half the images are made of instructions the scan reacts to, so that the
// register facts and table detection run, not only the decoder.
#include "finder_random.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Encodings that feed the scan's rules: literal loads, compares and bounded
// branches, table loads, index arithmetic, stack stores, block transfers,
// moves to PC and BX, BL halves and SWI.
constexpr std::uint32_t kArmWords[] = {
    0xE59F1004, 0xE3500005, 0x8A000002, 0x9A000002, 0x2A000002, 0x3A000002, 0xE7912100,
    0xE12FFF12, 0xE1A0F002, 0xE79FF100, 0xE58D1004, 0xE59DF004, 0xE92D4010, 0xE8BD8010,
    0xE1A0E00F, 0xE12FFF10, 0xE1A07000, 0xE5871008, 0xE28F0010, 0xE0810102, 0xEB000004,
    0xEF000005, 0xE59FF000, 0xE3A0F302, 0x012FFF1E, 0xE7F000F0, 0xE1A00100,
};
constexpr std::uint16_t kThumbHalves[] = {
    0x2805, 0xD802, 0xD902, 0xD202, 0xD302, 0x0080, 0x4901, 0x1840, 0x6800,
    0x4687, 0x4700, 0x4708, 0xB500, 0xBD00, 0xF000, 0xF801, 0xDF05, 0x9001,
    0x9801, 0x46F7, 0x4770, 0xE800, 0x00C9, 0x1852, 0x6812, 0x4710,
};

// Short idioms the scan recognises as a whole; kAddress stands for a word
// that points into the image. Thumb idioms are written two halfwords a word.
constexpr std::uint32_t kAddress = 0xFFFFFFFF;
const std::vector<std::vector<std::uint32_t>> kIdioms = {
    // cmp r0,#5; bhi; ldr r1,[pc,#4]; ldr r2,[r1,r0,lsl #2]; bx r2; table address
    {0xE3500005, 0x8A000003, 0xE59F1004, 0xE7912100, 0xE12FFF12, kAddress},
    // ldr r1,[pc,#0]; str r1,[sp,#4]; address; ldr pc,[sp,#4]
    {0xE59F1000, 0xE58D1004, kAddress, 0xE59DF004},
    // ldr r0,[pc,#0]; mov lr,pc; address; bx r0
    {0xE59F0000, 0xE1A0E00F, kAddress, 0xE12FFF10},
    // ldr r1,[pc,#4]; mov r3,r0,lsl #2; add r3,r1,r3; address; ldr r2,[r3]; mov pc,r2
    {0xE59F1004, 0xE1A03100, 0xE0813003, kAddress, 0xE5932000, 0xE1A0F002},
    // cmp r0,#5; bhi; lsls r0,r0,#2; ldr r1,[pc,#8]; adds r0,r0,r1; ldr r0,[r0];
    // mov pc,r0; nop; table address
    {0xD8042805, 0x49020080, 0x68001840, 0x46C04687, kAddress},
    // push {lr}; bl; pop {pc}
    {0xF000B500, 0xBD00F801},
};

// A random set-up followed by its image: noise, or mostly instructions and
// idioms from the lists above mixed with addresses inside the image (table
// entries, literals, code pointers with and without the Thumb bit).
std::vector<std::uint8_t> random_input(std::mt19937& rng) {
    std::vector<std::uint8_t> in(128);
    for (std::uint8_t& b : in)
        b = static_cast<std::uint8_t>(rng());
    const armv4t::test::RandomFinderLayout layout =
        armv4t::test::random_finder_layout(in.data(), in.size());
    in.resize(layout.image_offset);
    const bool code = rng() & 1;
    const bool thumb = rng() & 1;
    auto address = [&] {
        if (!layout.image_size)
            return std::uint32_t(rng());
        std::uint32_t w = layout.base + static_cast<std::uint32_t>(rng() % layout.image_size);
        return (rng() & 1) ? (w & ~3u) : (w | 1u);
    };
    std::vector<std::uint32_t> words;
    while (words.size() * 4 < layout.image_size) {
        const std::uint32_t pick = rng() % 8;
        if (!code || pick == 0) {
            words.push_back(rng());
        } else if (pick == 1) {
            words.push_back(address());
        } else if (pick == 2) {
            for (std::uint32_t w : kIdioms[rng() % kIdioms.size()])
                words.push_back(w == kAddress ? address() : w);
        } else if (thumb) {
            words.push_back(kThumbHalves[rng() % std::size(kThumbHalves)] |
                            std::uint32_t{kThumbHalves[rng() % std::size(kThumbHalves)]} << 16);
        } else {
            words.push_back(kArmWords[rng() % std::size(kArmWords)]);
        }
    }
    for (std::size_t i = 0; i < layout.image_size; ++i)
        in.push_back(static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4))));
    return in;
}

TEST(FinderProperty, RandomImagesStayInBounds) {
    std::mt19937 rng(0x5EED2101u);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::uint8_t> input = random_input(rng);
        const std::string problems = armv4t::test::run_random_finder(input.data(), input.size());
        ASSERT_EQ(problems, "") << "round " << round << " (seed 0x5EED2101), input of "
                                << input.size() << " bytes";
    }
}

} // namespace
