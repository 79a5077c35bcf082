// A channel's wave: binding it when the driver starts the channel, fetching
// samples (plain signed bytes, or DPCM blocks of 64 samples in 33 bytes) and
// the interpolated next sample.
#include "gba/apu/mp2k/shadow_mixer.hpp"

#include <cmath>

namespace gba {
namespace {

constexpr std::uint8_t kTypeCompressed = 0x20;
constexpr std::uint32_t kHeaderBytes = 16;
constexpr std::uint32_t kMaxSize = 1u << 24;
constexpr std::uint32_t kBlockSamples = 64;
constexpr std::uint32_t kBlockBytes = 33;
constexpr std::int8_t kDelta[16] = {0,   1,   4,   9,   16,  25, 36, 49,
                                    -64, -49, -36, -25, -16, -9, -4, -1};

// Accepts work RAM (0x02, 0x03) and the cartridge ROM windows (0x08 to 0x0D) by the top address
// byte.
bool wave_region(std::uint32_t address) {
    const std::uint32_t region = address >> 24;
    return region == 0x02 || region == 0x03 || (region >= 0x08 && region <= 0x0D);
}

} // namespace

// Makes every check before the first write to ch, so a false return leaves the channel as it was.
// The step, volumes and active flag are not set here.
bool Mp2kShadowMixer::bind_wave(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory,
                                std::uint8_t type, std::uint32_t start_count,
                                std::uint32_t wave_address) {
    const std::uint8_t* header = memory.span(wave_address, kHeaderBytes);
    if (header == nullptr)
        return false;
    const std::uint32_t size = mp2k_le32(header + 12);
    const std::uint32_t loop_start = mp2k_le32(header + 8);
    if (size < 1 || size > kMaxSize || size < loop_start)
        return false;
    const bool compressed = (type & kTypeCompressed) != 0;
    const std::uint32_t data = wave_address + kHeaderBytes;
    // Rounds up to whole bytes: 128 compressed samples give (4224 + 63) >> 6 = 66, two blocks of
    // 33.
    const std::uint64_t bytes =
        compressed ? (static_cast<std::uint64_t>(size) * kBlockBytes + 63) >> 6 : size;
    if (!wave_region(data) || memory.span(data, bytes) == nullptr)
        return false;
    ch.data_address = data;
    ch.size = size;
    ch.loop_start = loop_start;
    // True when either of the top two bits of the halfword is set.
    ch.loops = mp2k_le16(header + 2) > 0x3FFF ? 1 : 0;
    ch.compressed = compressed ? 1 : 0;
    // Without this, a block number left from the previous wave could match and play its old
    // samples.
    ch.cached_block = kNoBlock;
    // A recorded start past the end is held at size, which next treats as the end of the wave.
    ch.position = start_at_recorded_position ? (start_count < size ? start_count : size) : 0.0;
    return true;
}

float Mp2kShadowMixer::sample_at(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory,
                                 std::uint32_t index) {
    if (!ch.compressed) {
        std::uint8_t b = 0;
        if (!memory.read8(ch.data_address + index, &b))
            return 0.0f;
        return static_cast<float>(static_cast<std::int8_t>(b));
    }
    // Blocks decode independently, since each begins with a full sample, so a jump to a loop start
    // needs only the block it lands in.
    const std::uint32_t block = index / kBlockSamples;
    if (block != ch.cached_block) {
        const std::uint8_t* p = memory.span(ch.data_address + block * kBlockBytes, kBlockBytes);
        if (p == nullptr)
            return 0.0f;
        ch.decoded[0] = static_cast<std::int8_t>(p[0]);
        for (std::uint32_t k = 1; k < kBlockSamples; ++k) {
            // Sample 1 uses the low nibble of byte 1, samples 2 and 3 the high and low nibbles of
            // byte 2, and sample 63 the low nibble of byte 32. The high nibble of byte 1 is
            // skipped.
            const std::uint8_t byte = p[(k >> 1) + 1];
            const std::uint8_t nibble = (k & 1) ? byte & 0x0F : byte >> 4;
            // The sum wraps at eight bits instead of saturating: 120 + 16 becomes -120.
            ch.decoded[k] = static_cast<std::int8_t>(
                static_cast<std::uint8_t>(ch.decoded[k - 1] + kDelta[nibble]));
        }
        ch.cached_block = block;
    }
    return static_cast<float>(ch.decoded[index & (kBlockSamples - 1)]);
}

float Mp2kShadowMixer::next(Mp2kShadowChannel& ch, const Mp2kGuestMemory& memory) {
    if (ch.position >= ch.size) {
        // A finished wave yields silence and its position stays put. A loop start equal to size
        // passes bind_wave, so it is caught here before it can make the fmod divisor zero.
        if (!ch.loops || ch.loop_start >= ch.size)
            return 0.0f;
        // Keeps the overshoot and copes with steps longer than the loop: with size 100, loop start
        // 40 and position 103.5, fmod(63.5, 60) = 3.5 gives 43.5.
        ch.position = ch.loop_start + std::fmod(ch.position - ch.loop_start,
                                                static_cast<double>(ch.size - ch.loop_start));
    }
    const std::uint32_t i = static_cast<std::uint32_t>(ch.position);
    const float f = static_cast<float>(ch.position - i);
    const float s0 = sample_at(ch, memory, i);
    std::uint32_t j = i + 1;
    // The last sample blends towards the loop start, or towards itself when the wave does not
    // loop, so no read goes past size.
    if (j >= ch.size)
        j = ch.loops ? ch.loop_start : i;
    const float s1 = sample_at(ch, memory, j);
    ch.position += ch.step;
    return (s0 + (s1 - s0) * f) / 128.0f;
}

} // namespace gba
