// emit_function over random images and found-function records: every read
// stays inside the image (the sanitizer build checks each byte) and every
// text ends in the fall-through tail of the record's end. Half the images are
// built from instructions the pre-pass and the callee walk react to.
#include "armv4t/emit/function.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace armv4t {
namespace {

// Entries are drawn with repeats and laid out from offset 0, low byte first. Each base below is a
// multiple of four, so whole words sit on aligned addresses even where fn.start does not.
constexpr std::uint32_t kArmWords[] = {
    0xE1A0400E, 0xE12FFF14, 0xE8BD0008, 0xE12FFF13, 0xE12FFF1E, 0xEB000000, 0xEBFFFFFC,
    0xEAFFFFFD, 0x0AFFFFFC, 0xE5910000, 0xE5B10004, 0xE590F000, 0xE7910062, 0xE1D100F0,
    0xE1C100B0, 0xE1010092, 0xE14F0092, 0xE0100291, 0xE0B10392, 0xE0D10392, 0xE10F0000,
    0xE129F000, 0x1F000005, 0xE7F000F0, 0xE92D4000, 0xE3A0E000, 0xE590E000, 0xF3A00001,
};
constexpr std::uint16_t kThumbHalves[] = {
    0x4770, 0xBC08, 0x4718, 0xF000, 0xF802, 0xF7FF, 0xFFFE, 0xE7FE, 0xD0FC, 0x6808,
    0x4801, 0x5E08, 0x4348, 0xDF05, 0xB500, 0xBD00, 0x46F4, 0x4760, 0xDE00, 0x8808,
};

// A quarter of the draws can be any address, a quarter lie 0 to 15 bytes below base (wrapping when
// base is 0), and half run from base to 15 bytes past the image's end. The added 16 also keeps the
// modulus above zero for an empty image.
std::uint32_t pick_address(std::mt19937& rng, std::uint32_t base, std::size_t size) {
    switch (rng() % 4) {
    case 0:
        return static_cast<std::uint32_t>(rng());
    case 1:
        return base - static_cast<std::uint32_t>(rng() % 16);
    default:
        return base + static_cast<std::uint32_t>(rng() % (size + 16));
    }
}

TEST(EmitRandom, ImagesAndRecordsStayInBounds) {
    // The fixed seed makes a round number enough to reproduce a failure. Adding, dropping or
    // reordering a draw changes what later rounds test.
    std::mt19937 rng(0x5eed);
    const std::uint32_t bases[] = {0x08000000, 0x00000000, 0x03000000, 0xFFFFF000, 0x0DFFFF00};
    const KnownFunctionMap known;
    for (int round = 0; round < 3000; ++round) {
        const std::uint32_t base = bases[rng() % 5];
        std::vector<std::uint8_t> image(rng() % 512);
        const bool code = rng() & 1;
        const bool thumb = rng() & 1;
        // Random bytes go in first, so a tail too short for a whole instruction stays random: in a
        // 7-byte ARM image, bytes 4 to 6.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(rng());
        if (code && thumb) {
            for (std::size_t i = 0; i + 1 < image.size(); i += 2) {
                const std::uint16_t h = kThumbHalves[rng() % std::size(kThumbHalves)];
                image[i] = static_cast<std::uint8_t>(h);
                image[i + 1] = static_cast<std::uint8_t>(h >> 8);
            }
        } else if (code) {
            for (std::size_t i = 0; i + 3 < image.size(); i += 4) {
                const std::uint32_t w = kArmWords[rng() % std::size(kArmWords)];
                for (int b = 0; b < 4; ++b)
                    image[i + b] = static_cast<std::uint8_t>(w >> (8 * b));
            }
        }
        FoundFunction fn;
        fn.mode = thumb ? 1 : static_cast<std::uint8_t>(rng() % 3 == 0 ? 2 : 0);
        fn.start = pick_address(rng, base, image.size());
        if (!thumb && (rng() & 3))
            fn.start &= ~3u;
        // One end in eight is arbitrary and may lie below start. The others reach up to 599 bytes
        // on, past even the largest image of 511 bytes.
        fn.end = (rng() % 8 == 0) ? static_cast<std::uint32_t>(rng())
                                  : fn.start + static_cast<std::uint32_t>(rng() % 600);
        if (rng() % 3 == 0)
            fn.load_address = pick_address(rng, base, image.size());
        for (unsigned n = rng() % 4; n > 0; --n)
            fn.resume_points.push_back(fn.start + static_cast<std::uint32_t>(rng() % 64));
        // The key is twice the address plus the Thumb bit, so Thumb code at 0x08000000 gives
        // 0x10000001. Widening before the multiplication keeps the address's top bit.
        KeySet hooks = {std::uint64_t{fn.start} * 2 + (fn.mode == 1 ? 1 : 0)};
        const bool with_hooks = rng() & 1;
        // The copy leaves nothing readable past the vector's end.
        std::vector<std::uint8_t> exact(image);
        const std::string text =
            emit_function(fn, exact.empty() ? nullptr : exact.data(), exact.size(), base, &known,
                          nullptr, with_hooks ? &hooks : nullptr);
        char tail[160];
        std::snprintf(tail, sizeof tail,
                      "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n"
                      "    runtime_dispatch(0x%08Xu);\n    return;\n",
                      fn.end, fn.end, fn.end);
        const std::string want(tail);
        // Without this check, a shorter text would wrap the unsigned subtraction below and make
        // substr throw.
        ASSERT_GE(text.size(), want.size()) << "round " << round;
        ASSERT_EQ(text.substr(text.size() - want.size()), want)
            << "round " << round << " start 0x" << std::hex << fn.start << " end 0x" << fn.end
            << " base 0x" << base << " size " << std::dec << image.size();
        // The only hook key is this function's own, so the entry call must appear exactly when the
        // set is passed.
        ASSERT_EQ(text.find("gba_mod_function_entry") != std::string::npos, with_hooks)
            << "round " << round;
    }
}

} // namespace
} // namespace armv4t
