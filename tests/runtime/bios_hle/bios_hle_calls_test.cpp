// Which numbers the software BIOS takes, its backend names, how a cost is charged,
// and the call details the shared vectors leave out.
#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/bios_hle/float_field.hpp"

#include "bios_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using halvane::bios_hle::Registers;
using halvane::test::BiosTestMemory;

// Runs software BIOS calls on a test memory and checks the registers, cycles and bytes they leave;
// cost splitting and float conversion are called directly. Expected values are fixed numbers or
// are recomputed here with wider host arithmetic. Input is loaded at the source address and output
// read back 0x1000 bytes higher, so the small streams used here never overlap their results.
constexpr std::uint32_t kSrc = 0x02000000;
constexpr std::uint32_t kDst = 0x02001000;

TEST(BiosHleNumbers, TakesExactlyTheNativeSetAndDeclinesTheRest) {
    for (std::uint32_t n = 0; n < 0x100; ++n) {
        const bool native = (n >= 0x06 && n <= 0x19) || n == 0x1F;
        EXPECT_EQ(halvane::bios_hle::implements(n), native) << "SWI 0x" << std::hex << n;
    }
    EXPECT_FALSE(halvane::bios_hle::implements(0xFFFFFFFFu));
}

TEST(BiosHleNumbers, DeclinedCallTouchesNothing) {
    // 0x05 and 0x1A lie just outside the native range, 0x1E and 0x20 on either side of the lone
    // 0x1F.
    for (std::uint32_t n : {0x00u, 0x02u, 0x05u, 0x1Au, 0x1Eu, 0x20u, 0xFFu}) {
        BiosTestMemory memory;
        const BiosTestMemory before = memory;
        Registers regs;
        regs.r[0] = 1;
        regs.r[1] = 2;
        regs.r[2] = 3;
        regs.r[3] = 4;
        // Starting from a non-zero count shows a declined call that clears the cycles as well as
        // one that adds to them.
        std::uint64_t cycles = 77;
        EXPECT_FALSE(halvane::bios_hle::run_call(n, regs, memory, cycles)) << std::hex << n;
        EXPECT_EQ(cycles, 77u) << std::hex << n;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(regs.r[i], static_cast<std::uint32_t>(i + 1)) << "R" << i;
        EXPECT_EQ(halvane::test::memory_differences(before, memory), "");
        // An access outside mapped memory changes no byte, so the comparison above cannot show it;
        // the counters do.
        EXPECT_EQ(memory.unmapped_reads + memory.unmapped_writes, 0u);
    }
}

TEST(BiosHleNames, BackendSelectorNames) {
    EXPECT_STREQ(bios_backend_name(0), "LLE (recompiled BIOS)");
    EXPECT_STREQ(bios_backend_name(1), "HLE (with LLE fallback)");
    EXPECT_STREQ(bios_backend_name(2), "unknown");
    EXPECT_STREQ(bios_backend_name(0xFFFFFFFFu), "unknown");
}

TEST(BiosHleCharge, CostsPastThirtyTwoBitsAreSplitIntoTicks) {
    struct Case {
        std::uint64_t cycles;
        std::vector<std::uint32_t> ticks;
    };
    // A tick holds at most 0xFFFFFFFF, so 0x100000005 becomes one full tick and a rest of 6. A
    // cost of zero makes no tick.
    const Case cases[] = {
        {0, {}},
        {45, {45}},
        {0xFFFFFFFFull, {0xFFFFFFFFu}},
        {0x100000005ull, {0xFFFFFFFFu, 6}},
        {60ull * 0x7FFFFFFF + 10, {}}, // the largest affine cost: only the tick count is checked
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> got;
        halvane::bios_hle::charge_cycles(c.cycles, [&](std::uint32_t n) { got.push_back(n); });
        std::uint64_t sum = 0;
        for (std::uint32_t n : got) {
            // A zero tick would leave the sum correct, so it has to be caught on its own.
            EXPECT_NE(n, 0u) << "zero tick for " << c.cycles;
            sum += n;
        }
        EXPECT_EQ(sum, c.cycles) << "ticks do not add up";
        // Longer costs are held to the rounded-up quotient: 60 * 0x7FFFFFFF + 10 is 128849018830,
        // which needs 30 ticks, the last one not full.
        if (c.cycles < 0x200000000ull)
            EXPECT_EQ(got, c.ticks) << "cost " << c.cycles;
        else
            EXPECT_EQ(got.size(), (c.cycles + 0xFFFFFFFEull) / 0xFFFFFFFFull) << c.cycles;
    }
}

TEST(BiosHleFloat, ConversionsAreDefinedForEveryFloat) {
    using halvane::bios_hle::detail::float_to_field;
    // A plain C++ cast of NaN, infinity or a value beyond the integer range is undefined. The
    // helper gives 0 for NaN, the nearest 64-bit signed limit for the others, and truncates
    // towards zero.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(float_to_field(std::nan("")), 0u);
    EXPECT_EQ(float_to_field(inf), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(float_to_field(-inf), 0x8000000000000000ull);
    EXPECT_EQ(float_to_field(1e30), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(float_to_field(3.9), 3u);
    EXPECT_EQ(float_to_field(-3.9), static_cast<std::uint64_t>(-3));
    // 70000.5 truncates to 70000, and the 16-bit field keeps 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<std::uint16_t>(float_to_field(70000.5)), 70000u & 0xFFFF);
}

TEST(BiosHleMidi, HugeKeyGivesADefinedValue) {
    struct Case {
        std::uint32_t f;
        std::uint32_t expected;
    };
    // 2^-huge is 0: F / 0 saturates, 0 / 0 is NaN and gives 0.
    for (const Case c : {Case{0x10000000, 0xFFFFFFFF}, Case{0, 0}}) {
        BiosTestMemory memory;
        memory.load(kSrc + 4,
                    {static_cast<std::uint8_t>(c.f), static_cast<std::uint8_t>(c.f >> 8),
                     static_cast<std::uint8_t>(c.f >> 16), static_cast<std::uint8_t>(c.f >> 24)});
        // R0 receives the low half of the 64-bit conversion, so the saturated 0x7FFFFFFFFFFFFFFF
        // shows as 0xFFFFFFFF.
        const auto r = halvane::test::call_bios(0x1F, memory, kSrc, 0xFFFFFFFF, 0xFFFFFFFF);
        EXPECT_EQ(r.regs.r[0], c.expected) << "F = 0x" << std::hex << c.f;
        EXPECT_EQ(r.cycles, 45u);
    }
}

// Every key and fine step a song can play, against the formula with the power
// of two correctly rounded (from long double): the power must not come from the
// host's exp2f, which misrounds a few of these. The rates make the quotient
// large enough that most powers show in R0.
TEST(BiosHleMidi, PowerIsCorrectlyRoundedForEveryKeyAndFineStep) {
    // As a float, 0xFFFFFFFF rounds up to 2^32, while 13379 << 10 is exact.
    for (const std::uint32_t rate : {0xFFFFFFFFu, 13379u << 10}) {
        BiosTestMemory memory;
        memory.load(kSrc + 4,
                    {static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(rate >> 8),
                     static_cast<std::uint8_t>(rate >> 16), static_cast<std::uint8_t>(rate >> 24)});
        int failures = 0;
        // The failure limit stops a systematic error from printing up to 65536 messages for a
        // rate.
        for (std::uint32_t key = 0; key < 256 && failures < 10; ++key) {
            for (std::uint32_t fine = 0; fine < 256 && failures < 10; ++fine) {
                // Key 60 with fine 0 gives x = 10 and a power of 1024, so the second rate yields
                // 13379. x is rounded to float first; only the power is taken in long double.
                const float x =
                    (180.0f - static_cast<float>(key) - static_cast<float>(fine) / 256.0f) / 12.0f;
                const float power = static_cast<float>(std::exp2(static_cast<long double>(x)));
                // The quotient can pass 32 bits and then keeps its low half: key 192 gives a power
                // of 0.5, and 2^32 / 0.5 = 2^33 leaves 0.
                const auto want = static_cast<std::uint32_t>(
                    halvane::bios_hle::detail::float_to_field(static_cast<float>(rate) / power));
                const auto r = halvane::test::call_bios(0x1F, memory, kSrc, key, fine);
                if (r.regs.r[0] != want)
                    ++failures;
                EXPECT_EQ(r.regs.r[0], want) << "rate 0x" << std::hex << rate << std::dec << " key "
                                             << key << " fine " << fine << " (power 2^" << x << ")";
            }
        }
    }
}

TEST(BiosHleAffine, NegativeCountsChargeTenAndWriteNothing) {
    for (std::uint32_t swi : {0x0Eu, 0x0Fu}) {
        // Read as signed, these are 0, -1 and the lowest 32-bit integer. Taken as unsigned, the
        // last two would be billions of entries.
        for (std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
            BiosTestMemory memory;
            memory.load(kSrc, std::vector<std::uint8_t>(64, 0x11));
            const BiosTestMemory before = memory;
            const auto r = halvane::test::call_bios(swi, memory, kSrc, kDst, count, 8);
            EXPECT_EQ(r.cycles, 10u) << "SWI 0x" << std::hex << swi << " count 0x" << count;
            EXPECT_EQ(halvane::test::memory_differences(before, memory), "")
                << "SWI 0x" << std::hex << swi << " count 0x" << count;
        }
    }
}

TEST(BiosHleAffine, ExtremeScalesStayDefined) {
    // Largest scales and origins: the products leave the 16-bit fields but must not
    // reach an undefined conversion (the sanitizer build checks).
    BiosTestMemory memory;
    memory.load(kSrc, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80,
                       0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x20, 0,    0});
    const auto r = halvane::test::call_bios(0x0E, memory, kSrc, kDst, 1);
    // 10 for the call, as with an empty count, plus 60 for the single entry.
    EXPECT_EQ(r.cycles, 70u);
    EXPECT_EQ(memory.unmapped_writes, 0u);
}

TEST(BiosHleSources, StreamsAlignTheirSourceAsTheBiosDoes) {
    // Run-length reads its header aligned but its data from the given source + 4;
    // Huffman and the difference filters align everything.
    struct Case {
        const char* what;
        std::uint32_t swi;
        std::vector<std::uint8_t> bytes;
        std::uint32_t r0_out;
        std::vector<std::uint8_t> out;
    };
    // For the run-length case the data starts at (source + 1) + 4, which skips the 0xEE; four
    // bytes are read, ending at source + 9. Its three letters are padded to a whole word, so R1
    // moves by 4. In the filter case the second byte is the running sum 5 + 1 = 6. The Huffman
    // bits are taken from the top of the last word: 0x5 is 0101, giving p, q, p, q.
    const Case cases[] = {
        {"rl from source + 1",
         0x14,
         {0x30, 0x03, 0, 0, 0xEE, 0x02, 'a', 'b', 'c'},
         kSrc + 9,
         {'a', 'b', 'c', 0}},
        {"diff8 from source + 2", 0x16, {0x81, 0x02, 0, 0, 0x05, 0x01}, kSrc + 6, {0x05, 0x06}},
        {"huffman from source + 3",
         0x13,
         {0x28, 0x04, 0, 0, 0x01, 0xC0, 'p', 'q', 0x00, 0x00, 0x00, 0x50},
         kSrc + 12,
         {'p', 'q', 'p', 'q'}},
    };
    const std::uint32_t offsets[] = {1, 2, 3};
    // The offsets are matched to the cases by index, so the two arrays must be reordered together.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        BiosTestMemory memory;
        memory.load(kSrc, c.bytes);
        const auto r = halvane::test::call_bios(c.swi, memory, kSrc + offsets[i], kDst);
        EXPECT_EQ(r.regs.r[0], c.r0_out) << c.what;
        EXPECT_EQ(r.regs.r[1], kDst + c.out.size()) << c.what;
        for (std::size_t k = 0; k < c.out.size(); ++k)
            EXPECT_EQ(*memory.byte(kDst + k), c.out[k]) << c.what << " byte " << k;
    }
}

TEST(BiosHleHuffman, WidthsOtherThanTwoFourEightAreRefused) {
    // Header width 0 means 8; 2 works; 1, 3 and 15 do nothing.
    struct Case {
        std::uint8_t header;
        bool decodes;
    };
    for (const Case c : {Case{0x20, true}, Case{0x22, true}, Case{0x21, false}, Case{0x23, false},
                         Case{0x2F, false}}) {
        BiosTestMemory memory;
        memory.load(kSrc, {c.header, 0x04, 0, 0, 0x01, 0xC0, 0x00, 0x03, 0x55, 0x55, 0x55, 0x55});
        // The 0xEE filling tells an untouched destination from a decoded one.
        memory.load(kDst, {0xEE, 0xEE, 0xEE, 0xEE});
        const auto r = halvane::test::call_bios(0x13, memory, kSrc, kDst, 0, 0x99);
        EXPECT_EQ(r.cycles, 45u);
        // R3 must survive whether the stream is decoded or refused, and the cost is 45 either way.
        EXPECT_EQ(r.regs.r[3], 0x99u);
        if (c.decodes) {
            EXPECT_EQ(r.regs.r[1], kDst + 4) << "header 0x" << std::hex << int{c.header};
            EXPECT_NE(*memory.byte(kDst), 0xEE) << "header 0x" << std::hex << int{c.header};
        } else {
            EXPECT_EQ(r.regs.r[0], kSrc) << "header 0x" << std::hex << int{c.header};
            EXPECT_EQ(r.regs.r[1], kDst) << "header 0x" << std::hex << int{c.header};
            EXPECT_EQ(*memory.byte(kDst), 0xEE) << "header 0x" << std::hex << int{c.header};
        }
    }
}

} // namespace

namespace {

TEST(BiosHleSqrt, GivesTheIntegerSquareRootAcrossTheRange) {
    std::vector<std::uint32_t> xs;
    for (std::uint32_t x = 0; x < 5000; ++x)
        xs.push_back(x);
    // These roots probe both sides of a perfect square, where an off-by-one shows. 46340 and 46341
    // have squares just below and above 2^31. 65535 is the largest root whose square fits in 32
    // bits; 65536 * 65536 would wrap to 0.
    for (std::uint32_t r : {255u, 256u, 4095u, 46340u, 46341u, 65535u}) {
        xs.push_back(r * r - 1);
        xs.push_back(r * r);
        xs.push_back(r * r + 1);
    }
    xs.push_back(0xFFFFFFFFu);
    halvane::test::BiosTestMemory memory;
    for (std::uint32_t x : xs) {
        const auto r = halvane::test::call_bios(0x08, memory, x, 0);
        // The floating-point root is only a first guess, which the two loops correct. They need 64
        // bits: for 0xFFFFFFFF the test value 65536 * 65536 must not wrap to 0.
        std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
        while (root * root > x)
            --root;
        while ((root + 1) * (root + 1) <= x)
            ++root;
        EXPECT_EQ(r.regs.r[0], root) << "sqrt of " << x;
    }
}

TEST(BiosHleArctan2, AnglesLieInTheRightQuadrantAllAround) {
    // The polynomial is an approximation; a wrong branch is a quarter turn off.
    halvane::test::BiosTestMemory memory;
    for (int step = 0; step < 256; ++step) {
        for (double radius : {3.0, 200.0, 30000.0}) {
            // The small offset keeps the angles off the axes, but at a short radius a coordinate
            // can still round to 0, and such points are skipped.
            const double a = step * 2 * M_PI / 256 + 0.001;
            const auto x = static_cast<std::int32_t>(std::lround(radius * std::cos(a)));
            const auto y = static_cast<std::int32_t>(std::lround(radius * std::sin(a)));
            if (x == 0 || y == 0)
                continue;
            const auto r = halvane::test::call_bios(0x0A, memory, static_cast<std::uint32_t>(x),
                                                    static_cast<std::uint32_t>(y));
            // A full turn is 65536 units, so pi is 32768. atan2 is negative in the lower half:
            // -pi/2 gives -16384, which becomes 49152.
            double exact = std::atan2(y, x) * 32768.0 / M_PI;
            if (exact < 0)
                exact += 65536.0;
            int diff = static_cast<int>(r.regs.r[0]) - static_cast<int>(std::lround(exact));
            // Wraps the difference into -32768..32767, so angles on either side of zero count as
            // close: 2 against 65535 is -65533, which becomes 3.
            diff = ((diff % 65536) + 65536 + 32768) % 65536 - 32768;
            // 16 units are about 0.09 degrees, whereas a wrong quadrant is off by about 16384.
            EXPECT_LE(std::abs(diff), 16)
                << "(x, y) = (" << x << ", " << y << "): got 0x" << std::hex << r.regs.r[0]
                << ", exact about 0x" << std::lround(exact);
            EXPECT_LE(r.regs.r[0], 0xFFFFu);
        }
    }
}

} // namespace
