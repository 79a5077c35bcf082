// The small calls: checksum, sound bias and the MIDI key frequency.
#include "runtime/bios_hle/calls.hpp"
#include "runtime/bios_hle/exp2_steps.hpp"
#include "runtime/bios_hle/float_field.hpp"

#include <bit>

namespace halvane::bios_hle::detail {
namespace {

// High 64 bits of the 128-bit product a * b.
std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t mid1 = a1 * b0 + (low >> 32);
    const std::uint64_t mid2 = a0 * b1 + (mid1 & 0xFFFFFFFFu);
    return a1 * b1 + (mid1 >> 32) + (mid2 >> 32);
}

// 2^x rounded to nearest even, denormals included, computed exactly as our own
// BIOS does (the host's exp2 is not correctly rounded everywhere, and both
// engines must give the same bits). x has integer part k and a 40-bit fraction
// f; 2^f is the product of the steps 2^(2^-i) for the set bits of f, in 2.62
// fixed point, each product truncated.
std::uint32_t exp2_bits(std::uint32_t x) {
    if ((x << 1) == 0)
        return 0x3F800000u;
    const std::uint32_t biased = (x << 1) >> 24;
    const bool negative = (x & 0x80000000u) != 0;
    if (biased >= 135) // |x| >= 256
        return negative ? 0 : 0x7F800000u;
    // x * 2^40 = (mantissa << 8) * 2^(biased - 118); bits below 2^-40 are dropped.
    const std::uint64_t mantissa = (x << 8) | 0x80000000u;
    const int shift = static_cast<int>(biased) - 118;
    std::uint64_t fixed = shift >= 0 ? mantissa << shift : (shift > -32 ? mantissa >> -shift : 0);
    if (negative)
        fixed = ~fixed + 1;
    const std::int32_t k = static_cast<std::int32_t>(static_cast<std::int64_t>(fixed) >> 40);
    if (k < -150) // below half the smallest denormal
        return 0;
    std::uint64_t r = std::uint64_t{1} << 62;
    for (int i = 0; i < 40; ++i)
        if ((fixed >> (39 - i)) & 1)
            r = mul_high(r, kExp2StepsQ62[i]) << 2 | (r * kExp2StepsQ62[i]) >> 62;
    // Keep 24 bits of r for a normal result, fewer for a denormal one; the
    // rest rounds, the low word only as a sticky part.
    const std::uint32_t high = static_cast<std::uint32_t>(r >> 32);
    const std::uint32_t low = static_cast<std::uint32_t>(r);
    const int drop = k >= -126 ? 7 : -119 - k;
    std::uint32_t result = high >> drop;
    const std::uint32_t rest = high - (result << drop);
    const std::uint32_t half = (1u << drop) >> 1;
    if (rest > half || (rest == half && (low != 0 || (result & 1) != 0)))
        ++result;
    // A carry out of the mantissa moves the exponent on.
    if (k >= -126)
        result += static_cast<std::uint32_t>(k + 126) << 23;
    return result;
}

} // namespace

std::uint64_t checksum(Registers& regs, GuestMemory&) {
    regs.r[0] = 0xBAAE187Fu;
    regs.r[1] = 1;
    regs.r[3] = 0x4000;
    return 45;
}

std::uint64_t sound_bias(Registers& regs, GuestMemory& memory) {
    // Set at once: the ramp of the real call is not modelled.
    memory.write16(0x04000088u, regs.r[0] != 0 ? 0x200 : 0);
    return 45;
}

std::uint64_t midi_key_to_freq(Registers& regs, GuestMemory& memory) {
    const float f = static_cast<float>(memory.read32(regs.r[0] + 4));
    const float key = static_cast<float>(regs.r[1]);
    const float fraction = static_cast<float>(regs.r[2]) / 256.0f;
    const float exponent = (180.0f - key - fraction) / 12.0f;
    const float power = std::bit_cast<float>(exp2_bits(std::bit_cast<std::uint32_t>(exponent)));
    const float value = f / power;
    regs.r[0] = static_cast<std::uint32_t>(float_to_field(value));
    return 45;
}

} // namespace halvane::bios_hle::detail
