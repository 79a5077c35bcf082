/*
 * Builds a table of BIOS calls with their exact expected results. Each case gives the SWI number,
 * R0-R3 and memory before the call, then R0-R3, memory and a cycle count after it. `build`
 * assembles the cases from literals, with `regs` for calls that work on registers alone and `fill`
 * and `concat` for the byte blocks, and `bios_golden_cases` hands out one shared copy. Multi-byte
 * values in the blocks are little-endian, so 0x1234 appears as 0x34, 0x12.
 */
#include "bios_golden.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kSrc = 0x02000000;   // EWRAM: streams and tables
constexpr std::uint32_t kWram = 0x02001000;  // EWRAM destination
constexpr std::uint32_t kIwram = 0x03000000; // IWRAM destination
constexpr std::uint32_t kVram = 0x06000000;  // VRAM destination
constexpr std::uint32_t kR2 = 0x22222222;    // untouched register values
constexpr std::uint32_t kR3 = 0x33333333;

// The default 0xEE marks bytes the call must leave alone: a destination is filled with it
// beforehand, and the expected block ends in the same value, so a write past the end shows up.
std::vector<std::uint8_t> fill(std::size_t n, std::uint8_t value = 0xEE) {
    return std::vector<std::uint8_t>(n, value);
}

// Takes `a` by value, so a shared vector such as `tree8` can be extended in one case without
// changing for the next.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A case without memory.
BiosGoldenCase regs(const char* name, std::uint32_t swi, std::array<std::uint32_t, 4> in,
                    std::array<std::uint32_t, 4> out, std::uint64_t cycles) {
    // The initialiser is positional: the first empty list is memory before the call, the second
    // memory after it.
    return {name, swi, in, {}, out, {}, cycles};
}

std::vector<BiosGoldenCase> build() {
    std::vector<BiosGoldenCase> t;

    // Division: quotient, remainder, |quotient|.
    t.push_back(regs("div 7 / -2", 0x06, {7, 0xFFFFFFFE, kR2, kR3}, {0xFFFFFFFD, 1, kR2, 3}, 24));
    // Dividing by zero gives a quotient of 1 with the numerator's sign, and the numerator as
    // remainder: -9 yields -1 and -9, and 5 in the next case yields 1 and 5.
    t.push_back(
        regs("div -9 / 0", 0x06, {0xFFFFFFF7, 0, kR2, kR3}, {0xFFFFFFFF, 0xFFFFFFF7, kR2, 1}, 427));
    t.push_back(regs("div 5 / 0", 0x06, {5, 0, kR2, kR3}, {1, 5, kR2, 1}, 50));
    // The true quotient, 2^31, does not fit a signed word, so it wraps to 0x80000000; the absolute
    // value in R3 has the same bits.
    t.push_back(regs("div INT_MIN / -1", 0x06, {0x80000000, 0xFFFFFFFF, kR2, kR3},
                     {0x80000000, 0, kR2, 0x80000000}, 24));
    t.push_back(regs("div 0 / 5", 0x06, {0, 5, kR2, kR3}, {0, 0, kR2, 0}, 24));
    // Division truncates toward zero and the remainder takes the numerator's sign: -14 * 7 - 2 =
    // -100.
    t.push_back(regs("div -100 / 7", 0x06, {0xFFFFFF9C, 7, kR2, kR3},
                     {0xFFFFFFF2, 0xFFFFFFFE, kR2, 14}, 388));
    t.push_back(regs("div 1000 / 3", 0x06, {1000, 3, kR2, kR3}, {333, 1, kR2, 333}, 115));
    // Same division as above with the operands swapped on entry: here R0 is the denominator and R1
    // the numerator.
    t.push_back(regs("div_arm 1000 / 3", 0x07, {3, 1000, kR2, kR3}, {333, 1, kR2, 333}, 115));

    // Square root.
    t.push_back(regs("sqrt 0", 0x08, {0, 1, kR2, kR3}, {0, 1, kR2, kR3}, 53));
    t.push_back(regs("sqrt 1", 0x08, {1, 1, kR2, kR3}, {1, 1, kR2, kR3}, 34));
    t.push_back(regs("sqrt 2", 0x08, {2, 1, kR2, kR3}, {1, 1, kR2, kR3}, 67));
    t.push_back(regs("sqrt 16", 0x08, {16, 1, kR2, kR3}, {4, 1, kR2, kR3}, 67));
    // The root is rounded down: 31 * 31 = 961 fits in 1000, 32 * 32 = 1024 does not.
    t.push_back(regs("sqrt 1000", 0x08, {1000, 1, kR2, kR3}, {31, 1, kR2, kR3}, 200));

    // Arctangent of a 1.14 tangent; R0 sign-extended from 16 bits.
    t.push_back(
        regs("arctan 0x4000", 0x09, {0x4000, 1, kR2, kR3}, {0x2000, 0xFFFFC000, kR2, 0x8000}, 67));
    // A full circle is 0x10000, so a tangent of -1.0 gives -0x2000, or -45 degrees. R1 and R3 are
    // left-over working values that are part of the expected result: R1 is -(0x4000 * 0x4000 >>
    // 14) = -0x4000, and R0 is the input times R3, shifted right by 16.
    t.push_back(regs("arctan -0x4000", 0x09, {0xFFFFC000, 1, kR2, kR3},
                     {0xFFFFE000, 0xFFFFC000, kR2, 0x8000}, 67));
    // 0xF * 0xA2F9 >> 16 = 9, and the square of 0xF vanishes in the shift by 14, leaving R1 at 0.
    t.push_back(regs("arctan small", 0x09, {0xF, 1, kR2, kR3}, {9, 0, kR2, 0xA2F9}, 45));

    // Two-argument arctangent (x, y): full-circle angle in 16 bits.
    t.push_back(regs("arctan2 (0, -5)", 0x0A, {0, 0xFFFFFFFB, kR2, kR3},
                     {0xC000, 0xFFFFFFFB, kR2, 0x170}, 11));
    // A point on an axis needs no arctangent: the angle is a fixed quarter of the circle, here
    // 0x8000 for 180 degrees, and R1 keeps the y it came in with.
    t.push_back(
        regs("arctan2 (-3, 0)", 0x0A, {0xFFFFFFFD, 0, kR2, kR3}, {0x8000, 0, kR2, 0x170}, 11));
    t.push_back(regs("arctan2 (0x100, 0x100)", 0x0A, {0x100, 0x100, kR2, kR3},
                     {0x2000, 0xFFFFC000, kR2, 0x170}, 67));
    // Second quadrant: 0x6000 is 135 degrees, which a one-argument arctangent could not tell from
    // -45.
    t.push_back(regs("arctan2 (-0x100, 0x100)", 0x0A, {0xFFFFFF00, 0x100, kR2, kR3},
                     {0x6000, 0xFFFFC000, kR2, 0x170}, 67));
    // Just past 270 degrees. The tangent x / y is -0x40, whose arctangent is -40.7, taken down to
    // -41 by the arithmetic shift; 0xC000 + 41 = 0xC029.
    t.push_back(
        regs("arctan2 (1, -0x100)", 0x0A, {1, 0xFFFFFF00, kR2, kR3}, {0xC029, 0, kR2, 0x170}, 46));

    t.push_back(regs("checksum", 0x0D, {0, 0, kR2, kR3}, {0xBAAE187F, 1, kR2, 0x4000}, 45));

    // Copy and fill.
    t.push_back({"cpu_set fill words",
                 0x0B,
                 {kSrc, kIwram, 0x05000003, kR3},
                 {{kSrc, {0xBE, 0xBA, 0xFE, 0xCA}}, {kIwram, fill(16)}},
                 {kSrc, kIwram, 0x05000003, kR3},
                 {{kIwram,
                   {0xBE, 0xBA, 0xFE, 0xCA, 0xBE, 0xBA, 0xFE, 0xCA, 0xBE, 0xBA, 0xFE, 0xCA, 0xEE,
                    0xEE, 0xEE, 0xEE}}},
                 16});
    // With bit 26 clear the count is in halfwords: 3 units move 6 bytes.
    t.push_back({"cpu_set copy halfwords",
                 0x0B,
                 {kSrc, kIwram, 3, kR3},
                 {{kSrc, {1, 2, 3, 4, 5, 6, 7, 8}}, {kIwram, fill(8)}},
                 {kSrc, kIwram, 3, kR3},
                 {{kIwram, {1, 2, 3, 4, 5, 6, 0xEE, 0xEE}}},
                 16});
    t.push_back({"cpu_set count 0",
                 0x0B,
                 {kSrc, kIwram, 0x04000000, kR3},
                 {{kSrc, {1, 2, 3, 4}}, {kIwram, fill(4)}},
                 {kSrc, kIwram, 0x04000000, kR3},
                 {},
                 10});
    // Exactly 5 words, 20 bytes, are expected. The count is not rounded up to a block of eight
    // words, which would overwrite the four guard bytes.
    t.push_back(
        {"cpu_fast_set copy 5 words",
         0x0C,
         {kSrc, kIwram, 5, kR3},
         {{kSrc, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
          {kIwram, fill(24)}},
         {kSrc, kIwram, 5, kR3},
         {{kIwram, concat({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
                          fill(4))}},
         20});
    // Bit 24 selects fill here too, and the unit is always a word: a count of 2 writes 8 bytes.
    t.push_back({"cpu_fast_set fill",
                 0x0C,
                 {kSrc, kIwram, 0x01000002, kR3},
                 {{kSrc, {0x78, 0x56, 0x34, 0x12}}, {kIwram, fill(12)}},
                 {kSrc, kIwram, 0x01000002, kR3},
                 {{kIwram, concat({0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12}, fill(4))}},
                 14});

    // Bit unpacking; the info record sits at kSrc + 0x100.
    constexpr std::uint32_t kInfo = kSrc + 0x100;
    // The record reads: 2 source bytes, 1 bit in, 4 bits out, offset 2. Bits are taken from the
    // lowest up, so bit 0 of 0x01 becomes 1 + 2 = 3 in the first nibble and bit 7 of 0x80 becomes
    // 3 in the last. Zero units get no offset and stay 0.
    t.push_back({"bit_unpack 1 to 4 bits",
                 0x10,
                 {kSrc, kIwram, kInfo, kR3},
                 {{kSrc, {0x01, 0x80}}, {kInfo, {2, 0, 1, 4, 2, 0, 0, 0}}, {kIwram, fill(12)}},
                 {kSrc + 2, kIwram + 8, kInfo, kR3},
                 {{kIwram, concat({0x03, 0, 0, 0, 0, 0, 0, 0x30}, fill(4))}},
                 45});
    // The top bit of the offset word makes zeros take the offset as well, so each 0 becomes 2 and
    // each 1 still becomes 3.
    t.push_back({"bit_unpack 1 to 4 bits, offset on zero",
                 0x10,
                 {kSrc, kIwram, kInfo, kR3},
                 {{kSrc, {0x01, 0x80}}, {kInfo, {2, 0, 1, 4, 2, 0, 0, 0x80}}, {kIwram, fill(12)}},
                 {kSrc + 2, kIwram + 8, kInfo, kR3},
                 {{kIwram, concat({0x23, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x32}, fill(4))}},
                 45});
    // 0xE4 holds the units 0, 1, 2, 3 from the low end; the offset 0x10 goes to all but the zero.
    t.push_back({"bit_unpack 2 to 8 bits",
                 0x10,
                 {kSrc, kIwram, kInfo, kR3},
                 {{kSrc, {0xE4}}, {kInfo, {1, 0, 2, 8, 0x10, 0, 0, 0}}, {kIwram, fill(8)}},
                 {kSrc + 1, kIwram + 4, kInfo, kR3},
                 {{kIwram, concat({0x00, 0x11, 0x12, 0x13}, fill(4))}},
                 45});
    // A source width of 3 is refused: R0 and R1 come back unmoved and no output is listed.
    t.push_back({"bit_unpack source width 3",
                 0x10,
                 {kSrc, kIwram, kInfo, kR3},
                 {{kSrc, {0xFF, 0xFF}}, {kInfo, {2, 0, 3, 4, 0, 0, 0, 0}}, {kIwram, fill(8)}},
                 {kSrc, kIwram, kInfo, kR3},
                 {},
                 45});

    // Affine set-up. Source: origin x, origin y, screen x, screen y, scale x, scale y, angle.
    t.push_back(
        {"bg_affine_set unrotated",
         0x0E,
         {kSrc, kIwram, 1, kR3},
         {{kSrc,
           {0x00, 0x10, 0, 0, 0x00, 0x20, 0, 0, 8, 0, 4, 0, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0}},
          {kIwram, fill(20)}},
         {kSrc, kIwram, 1, kR3},
         {{kIwram, concat({0x00, 0x01, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x08, 0, 0, 0x00, 0x1C, 0, 0},
                          fill(4))}},
         70});
    // Angle 0x4000 is 90 degrees, so the cosine terms vanish and the matrix is 0, -0x200, 0x100,
    // 0. Screen y is 3, hence x = 0x100 + 3 * 0x200 = 0x700. The unequal scales show which one
    // goes with which sine term.
    t.push_back({"bg_affine_set quarter turn",
                 0x0E,
                 {kSrc, kIwram, 1, kR3},
                 {{kSrc, {0x00, 0x01, 0,    0,    0,    0,    0,    0,    0, 0,
                          3,    0,    0x00, 0x02, 0x00, 0x01, 0x00, 0x40, 0, 0}},
                  {kIwram, fill(16)}},
                 {kSrc, kIwram, 1, kR3},
                 {{kIwram, {0, 0, 0x00, 0xFE, 0x00, 0x01, 0, 0, 0x00, 0x07, 0, 0, 0, 0, 0, 0}}},
                 70});
    // The count is signed, so -1 does no work, just as zero would, instead of running four billion
    // times.
    t.push_back({"bg_affine_set count -1",
                 0x0E,
                 {kSrc, kIwram, 0xFFFFFFFF, kR3},
                 {{kSrc, {0x00, 0x10, 0,    0,    0x00, 0x20, 0, 0, 8, 0,
                          4,    0,    0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0}},
                  {kIwram, fill(16)}},
                 {kSrc, kIwram, 0xFFFFFFFF, kR3},
                 {},
                 10});
    {
        // Stride 8 is the spacing of the affine parameters in OAM. The eight halfwords of two
        // matrices land at offsets 0, 8, up to 56, and the six bytes between them must stay 0xEE.
        auto out = fill(64);
        const std::uint8_t halves[8][2] = {{0x00, 0x01}, {0, 0}, {0, 0}, {0x00, 0x01},
                                           {0x80, 0x00}, {0, 0}, {0, 0}, {0x00, 0x02}};
        for (int i = 0; i < 8; ++i) {
            out[i * 8] = halves[i][0];
            out[i * 8 + 1] = halves[i][1];
        }
        t.push_back(
            {"obj_affine_set two entries, stride 8",
             0x0F,
             {kSrc, kIwram, 2, 8},
             {{kSrc, {0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0x80, 0x00, 0x00, 0x02, 0, 0, 0, 0}},
              {kIwram, fill(64)}},
             {kSrc, kIwram, 2, 8},
             {{kIwram, out}},
             90});
    }
    t.push_back({"obj_affine_set count 0",
                 0x0F,
                 {kSrc, kIwram, 0, 8},
                 {{kSrc, {0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0}}, {kIwram, fill(32)}},
                 {kSrc, kIwram, 0, 8},
                 {},
                 10});

    // LZ77: "ABC" then a back-reference of 8 bytes at distance 3 (overlapping), size 11.
    const std::vector<std::uint8_t> lz_abc = {0x10, 0x0B, 0, 0, 0x10, 'A', 'B', 'C', 0x50, 0x02};
    t.push_back({"lz77 wram overlapping reference, odd size",
                 0x11,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, lz_abc}, {kWram, fill(12)}},
                 {kSrc + 10, kWram + 11, kR2, 0},
                 {{kWram, {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 0xEE}}},
                 242});
    // Video RAM takes halfwords: the eleventh byte never gets its partner.
    t.push_back({"lz77 vram overlapping reference, odd size",
                 0x12,
                 {kSrc, kVram, kR2, kR3},
                 {{kSrc, lz_abc}, {kVram, fill(12)}},
                 {kSrc + 10, kVram + 11, kR2, 0},
                 {{kVram, {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 0xEE, 0xEE}}},
                 274});
    // The header says 5 bytes, but a literal and a reference of 3 + 3 = 6 make 7. The size is
    // looked at only between tokens, so R1 ends at +7.
    t.push_back({"lz77 reference copied whole past the size",
                 0x11,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, {0x10, 0x05, 0, 0, 0x40, 'A', 0x30, 0x00}}, {kWram, fill(8)}},
                 {kSrc + 8, kWram + 7, kR2, 0},
                 {{kWram, {'A', 'A', 'A', 'A', 'A', 'A', 'A', 0xEE}}},
                 158});
    // One flag byte covers eight tokens, so the ninth literal needs a second one: 4 + 1 + 8 + 1 +
    // 1 = 15 source bytes.
    t.push_back(
        {"lz77 two flag bytes",
         0x11,
         {kSrc, kWram, kR2, kR3},
         {{kSrc, {0x10, 0x09, 0, 0, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 'i'}},
          {kWram, fill(10)}},
         {kSrc + 15, kWram + 9, kR2, 0},
         {{kWram, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xEE}}},
         336});
    // Stops straight after the header: R0 moves by 4 and the flag byte is not consumed.
    t.push_back({"lz77 size 0",
                 0x11,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, {0x10, 0, 0, 0, 0x00, 'a'}}, {kWram, fill(4)}},
                 {kSrc + 4, kWram, kR2, 0},
                 {},
                 20});

    // Run-length: 2 literals then a run of 6 cut at size 7, padded to a word.
    const std::vector<std::uint8_t> rl = {0x30, 0x07, 0, 0, 0x01, 'x', 'y', 0x83, 'z'};
    const std::vector<std::uint8_t> rl_out = {'x', 'y', 'z', 'z', 'z', 'z', 'z', 0, 0xEE, 0xEE};
    t.push_back({"rl wram, odd size",
                 0x14,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, rl}, {kWram, fill(10)}},
                 {kSrc + 9, kWram + 8, kR2, kR3},
                 {{kWram, rl_out}},
                 45});
    t.push_back({"rl vram, odd size",
                 0x15,
                 {kSrc, kVram, kR2, kR3},
                 {{kSrc, rl}, {kVram, fill(10)}},
                 {kSrc + 9, kVram + 8, kR2, kR3},
                 {{kVram, rl_out}},
                 45});

    // Huffman, 8-bit units; tree: 0 = 'a', 10 = 'b', 11 = 'c' (T = 3, stream at +12).
    const std::vector<std::uint8_t> tree8 = {0x80, 'a', 0xC0, 'b', 'c', 0, 0};
    // The stream is read as words from the top bit: 0x5B800000 starts 0 10 11 0 11 10 0 0, which
    // spells "abcacbaa".
    t.push_back({"huffman width 8",
                 0x13,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, concat(concat({0x28, 0x08, 0, 0, 0x03}, tree8), {0x00, 0x00, 0x80, 0x5B})},
                  {kWram, fill(12)}},
                 {kSrc + 16, kWram + 8, kR2, kR3},
                 {{kWram, concat({'a', 'b', 'c', 'a', 'c', 'b', 'a', 'a'}, fill(4))}},
                 45});
    // A code that straddles two stream words.
    t.push_back(
        {"huffman width 8 across stream words",
         0x13,
         {kSrc, kWram, kR2, kR3},
         {{kSrc, concat(concat({0x28, 0x14, 0, 0, 0x03}, tree8),
                        {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00})},
          {kWram, fill(24)}},
         {kSrc + 20, kWram + 20, kR2, kR3},
         {{kWram, concat(concat(concat({'a', 'c', 'c', 'c'}, fill(12, 'c')), {'b', 'a', 'a', 'a'}),
                         fill(4))}},
         45});
    // 4-bit units: 0 = 5, 1 = 0xA (leaf bytes carry high bits that must be dropped).
    t.push_back({"huffman width 4",
                 0x13,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, {0x24, 0x08, 0, 0, 0x01, 0xC0, 0x35, 0x4A, 0x00, 0x00, 0xC5, 0x63}},
                  {kWram, fill(12)}},
                 {kSrc + 12, kWram + 8, kR2, kR3},
                 {{kWram, concat({0xA5, 0x5A, 0x55, 0xAA, 0xAA, 0x55, 0xA5, 0xA5}, fill(4))}},
                 45});

    // 2-bit units: 0 = 1, 1 = 2 (leaf bytes 0xFD and 0xFE).
    t.push_back({"huffman width 2",
                 0x13,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, {0x22, 0x04, 0, 0, 0x01, 0xC0, 0xFD, 0xFE, 0x00, 0x00, 0xC3, 0xA5}},
                  {kWram, fill(8)}},
                 {kSrc + 12, kWram + 4, kR2, kR3},
                 {{kWram, concat({0x66, 0x99, 0x5A, 0xA5}, fill(4))}},
                 45});

    // Difference unfilters.
    const std::vector<std::uint8_t> d8 = {0x81, 0x05, 0, 0, 0x01, 0x02, 0xFF, 0x10, 0xF0, 0x05};
    t.push_back({"diff8 wram, odd size",
                 0x16,
                 {kSrc, kWram, kR2, kR3},
                 {{kSrc, d8}, {kWram, fill(8)}},
                 {kSrc + 9, kWram + 5, kR2, kR3},
                 {{kWram, {0x01, 0x03, 0x02, 0x12, 0x02, 0xEE, 0xEE, 0xEE}}},
                 45});
    // The last pair takes one byte past the end of the data.
    t.push_back({"diff8 vram, odd size",
                 0x17,
                 {kSrc, kVram, kR2, kR3},
                 {{kSrc, d8}, {kVram, fill(8)}},
                 {kSrc + 10, kVram + 6, kR2, kR3},
                 {{kVram, {0x01, 0x03, 0x02, 0x12, 0x02, 0x07, 0xEE, 0xEE}}},
                 45});
    // Size 5 is rounded up to three halfwords, so both pointers count 6 data bytes. The sum wraps
    // at 16 bits: 1 + 0xFFFF = 0.
    t.push_back({"diff16, odd size",
                 0x18,
                 {kSrc, kVram, kR2, kR3},
                 {{kSrc, {0x82, 0x05, 0, 0, 0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12}}, {kVram, fill(8)}},
                 {kSrc + 10, kVram + 6, kR2, kR3},
                 {{kVram, {0x01, 0x00, 0x00, 0x00, 0x34, 0x12, 0xEE, 0xEE}}},
                 45});
    t.push_back({"diff16 size 0",
                 0x18,
                 {kSrc, kVram, kR2, kR3},
                 {{kSrc, {0x82, 0, 0, 0, 0x01, 0x00}}, {kVram, fill(4)}},
                 {kSrc + 4, kVram, kR2, kR3},
                 {},
                 45});

    // Sound bias register at 0x04000088.
    t.push_back({"sound_bias on",
                 0x19,
                 {1, 0, kR2, kR3},
                 {},
                 {1, 0, kR2, kR3},
                 {{0x04000088, {0x00, 0x02}}},
                 45});
    // Starts from the level the "on" case ends with, so the call has something to bring down.
    t.push_back({"sound_bias off",
                 0x19,
                 {0, 0, kR2, kR3},
                 {{0x04000088, {0x00, 0x02}}},
                 {0, 0, kR2, kR3},
                 {{0x04000088, {0x00, 0x00}}},
                 45});

    // MIDI key to frequency; the sample rate word sits at R0 + 4.
    const std::vector<BiosGoldenBlock> wave = {{kSrc, {0, 0, 0, 0, 0x00, 0x00, 0x00, 0x10}}};
    // Key 180 with no fraction returns the sample rate word unchanged; twelve keys down halve it
    // and twelve up double it in the next two cases.
    t.push_back({"midi_key_to_freq key 180",
                 0x1F,
                 {kSrc, 180, 0, kR3},
                 wave,
                 {0x10000000, 180, 0, kR3},
                 {},
                 45});
    t.push_back({"midi_key_to_freq one octave down",
                 0x1F,
                 {kSrc, 168, 0, kR3},
                 wave,
                 {0x08000000, 168, 0, kR3},
                 {},
                 45});
    t.push_back({"midi_key_to_freq one octave up",
                 0x1F,
                 {kSrc, 192, 0, kR3},
                 wave,
                 {0x20000000, 192, 0, kR3},
                 {},
                 45});
    // R2 counts 1/256 of a key, so 0x600 adds 6 keys: 174 + 6 = 180, the unscaled rate again.
    t.push_back({"midi_key_to_freq fraction",
                 0x1F,
                 {kSrc, 174, 0x600, kR3},
                 wave,
                 {0x10000000, 174, 0x600, kR3},
                 {},
                 45});
    return t;
}

} // namespace

const std::vector<BiosGoldenCase>& bios_golden_cases() {
    // Built on the first call and kept until the program ends, so references to its cases stay
    // valid.
    static const std::vector<BiosGoldenCase> cases = build();
    return cases;
}

} // namespace halvane::test
