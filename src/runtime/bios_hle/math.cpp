// Division, square root and the two arctangents, with the BIOS's own cycle counts.
#include "runtime/bios_hle/calls.hpp"

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace halvane::bios_hle::detail {
namespace {

using u32 = std::uint32_t;
using s32 = std::int32_t;
using u64 = std::uint64_t;
using s64 = std::int64_t;

// Internal cycles of the ARM7 multiplier for one operand value.
u64 multiply_cost(u32 x) {
    // Bits above the low byte all zero or all one mean a small positive or negative operand. So
    // 0xFF and 0xFFFFFF00 cost 1, 0x100 costs 2 and 0x123456 costs 3.
    if ((x >> 8) == 0 || (x >> 8) == 0xFFFFFFu)
        return 1;
    if ((x >> 16) == 0 || (x >> 16) == 0xFFFFu)
        return 2;
    if ((x >> 24) == 0 || (x >> 24) == 0xFFu)
        return 3;
    return 4;
}

// 32-bit signed quotient truncated toward zero; never divides by 0 or overflows.
u32 quotient(u32 n, u32 d) {
    if (d == 0)
        return 0;
    // Divides in 64 bits, so INT32_MIN / -1 gives 2^31 and is cut to 0x80000000 without overflow.
    return static_cast<u32>(static_cast<s64>(static_cast<s32>(n)) / static_cast<s32>(d));
}

// Leaves the quotient in R0, the remainder in R1 and the quotient's magnitude in R3. The operands
// come in by value, so these writes cannot disturb them.
u64 divide(Registers& regs, u32 n_bits, u32 d_bits) {
    const s32 n = static_cast<s32>(n_bits);
    const s32 d = static_cast<s32>(d_bits);
    int k;
    if (d == 0) {
        if (n < 0) {
            regs.r[0] = 0xFFFFFFFFu;
            regs.r[1] = n_bits;
            regs.r[3] = 1;
            // Equals 32 * 13 + 11, the general formula below with k = 32 and a negative n, which
            // has no leading zeros.
            return 427;
        }
        regs.r[0] = 1;
        regs.r[1] = n_bits;
        regs.r[3] = 1;
        // Treats the zero divisor as having 32 leading zeros, as countl_zero would.
        k = 32;
    } else if (d == -1 && n == INT32_MIN) {
        regs.r[0] = 0x80000000u;
        regs.r[1] = 0;
        regs.r[3] = 0x80000000u;
        return 24;
    } else {
        // Truncates toward zero and the remainder takes the sign of n: -7 / 2 leaves -3, -1 and 3.
        const s64 q = static_cast<s64>(n) / d;
        const s64 r = static_cast<s64>(n) % d;
        regs.r[0] = static_cast<u32>(q);
        regs.r[1] = static_cast<u32>(r);
        regs.r[3] = static_cast<u32>(q < 0 ? -q : q);
        k = std::countl_zero(d_bits);
    }
    if (n == 0)
        return 24;
    // Estimates the quotient bits from the leading zeros of the raw operands. For 100 / 7 that is
    // 29 - 25 = 4 steps, so 4 * 13 + 11 = 63 cycles. A negative operand has no leading zeros.
    int j = k - std::countl_zero(n_bits);
    if (j < 1)
        j = 1;
    return static_cast<u64>(j) * 13 + 11;
}

// s and r are the working values at the end of the series, kept because the calls return them in
// registers.
struct Arctan {
    u32 result; // 16-bit angle in the low half
    u32 s;
    u32 r;
    u64 cycles;
};

// The tangent a has 14 fraction bits and a full turn is 0x10000, so 0x4000 (1.0) gives about
// 0x2000, an eighth of a turn.
Arctan arctan_of(u32 a) {
    const u32 aa = a * a;
    if (static_cast<s32>(aa) <= 255)
        return {(a * 0xA2F9u) >> 16, 0, 0xA2F9u, 45};
    // The negated square, again with 14 fraction bits; its sign makes the terms of the series
    // alternate.
    const u32 s = 0u - static_cast<u32>(static_cast<s32>(aa) >> 14);
    u32 r = 0xA9;
    u64 cycles = 37 + multiply_cost(aa);
    // Horner evaluation from the highest power down, so the order of the constants matters. Each
    // product's size adds to the cycle count.
    for (u32 k : {0x390u, 0x91Cu, 0xFB6u, 0x16AAu, 0x2081u, 0x3651u, 0xA2F9u}) {
        const u32 p = s * r;
        cycles += multiply_cost(p);
        r = static_cast<u32>(static_cast<s32>(p) >> 14) + k;
    }
    return {(a * r) >> 16, s, r, cycles};
}

} // namespace

u64 div(Registers& regs, GuestMemory&) {
    return divide(regs, regs.r[0], regs.r[1]);
}

// Same division with the operands swapped: R1 is divided by R0.
u64 div_arm(Registers& regs, GuestMemory&) {
    return divide(regs, regs.r[1], regs.r[0]);
}

u64 sqrt(Registers& regs, GuestMemory&) {
    const u64 x = regs.r[0];
    if (x == 0)
        return 53;
    u64 cycles = 15;
    u64 g = 1;
    if (x != 1) {
        // Doubles g and halves y until they meet, which starts the search at or above the root.
        // For x = 100 it stops at g = 16 after four steps.
        for (u64 y = x; g < y; g <<= 1, y >>= 1)
            cycles += 6;
    }
    const u64 half = x >> 1;
    for (;;) {
        cycles += 6;
        // Shift-and-subtract division x / g, counted step by step.
        u64 d = g;
        // This loop and the next only count cycles; the quotient itself comes from x / g. For x =
        // 100 and g = 16, d climbs 16, 32, 64 and then falls back to 16, costing 3 * 5 + 3 * 8.
        for (;;) {
            cycles += 5;
            if (d > half)
                break;
            const bool last = d == half;
            d <<= 1;
            if (last)
                break;
        }
        for (;; d >>= 1) {
            cycles += 8;
            if (d == g)
                break;
        }
        const u64 next = (g + x / g) >> 1;
        // Newton steps fall until they reach the rounded-down root, so the first one that does not
        // fall ends the search. For 100 the guesses run 16, 11, 10.
        if (next >= g)
            break;
        g = next;
    }
    regs.r[0] = static_cast<u32>(g);
    return cycles;
}

u64 arctan(Registers& regs, GuestMemory&) {
    const Arctan t = arctan_of(regs.r[0]);
    // Sign-extends the 16-bit angle, so 0xE000 is returned as 0xFFFFE000.
    regs.r[0] = static_cast<u32>(static_cast<s32>(static_cast<std::int16_t>(t.result & 0xFFFFu)));
    regs.r[1] = t.s;
    regs.r[3] = t.r;
    return t.cycles;
}

u64 arctan2(Registers& regs, GuestMemory&) {
    // Widened to 64 bits so that negating INT32_MIN below cannot overflow.
    const s64 x = static_cast<s32>(regs.r[0]);
    const s64 y = static_cast<s32>(regs.r[1]);
    // Set before the early returns, so R3 is the same on every path. R1 changes only when the
    // series runs.
    regs.r[3] = 0x170;
    if (y == 0) {
        regs.r[0] = x < 0 ? 0x8000u : 0u;
        return 11;
    }
    if (x == 0) {
        regs.r[0] = y < 0 ? 0xC000u : 0x4000u;
        return 11;
    }
    // Either t of y/x plus a half turn or not, or a quarter turn minus t of x/y.
    bool over_x;
    u32 base;
    if (y > 0 && x > 0) {
        over_x = x >= y;
        base = over_x ? 0 : 0x4000;
    } else if (y > 0) {
        over_x = -x >= y;
        base = over_x ? 0x8000 : 0x4000;
    } else if (x > 0) {
        over_x = x >= -y;
        base = over_x ? 0 : 0xC000;
    } else {
        // With both negative, x < y means x has the larger magnitude. Equal values take the other
        // branch: (-1, -1) gives 0xC000 less about 0x2000, near 0xA000.
        over_x = x < y;
        base = over_x ? 0x8000 : 0xC000;
    }
    const u32 xb = regs.r[0];
    const u32 yb = regs.r[1];
    const Arctan t =
        over_x ? arctan_of(quotient(yb * 0x4000u, xb)) : arctan_of(quotient(xb * 0x4000u, yb));
    const u32 angle = t.result & 0xFFFFu;
    // The mask brings a sum or difference that leaves the 16-bit range back into one turn.
    regs.r[0] = (over_x ? base + angle : base - angle) & 0xFFFFu;
    regs.r[1] = t.s;
    return t.cycles;
}

} // namespace halvane::bios_hle::detail
