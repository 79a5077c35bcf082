// Shared set-up of the sound-chip tests: a chip with the master enable on,
// written to through its register interface as the IO block would.
#pragma once

#include <cstdint>
#include <vector>

#include "gba/apu/apu.hpp"

namespace gba::test {

struct ApuFixture {
    GbaApu apu;

    ApuFixture() { apu.write8(0x84, 0x80); }

    void write(std::uint32_t offset, std::uint8_t value) { apu.write8(offset, value); }
    // SOUNDBIAS bits 14-15: 0 gives 512 cycles a sample (32,768 Hz), 1 gives 256.
    void set_rate(std::uint32_t mode) { apu.write8(0x89, static_cast<std::uint8_t>(mode << 6)); }

    // Steps n samples and keeps one channel's outputs.
    template <class Pick> std::vector<int> run(int n, Pick pick) {
        std::vector<int> out;
        out.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            out.push_back(pick(apu.step_channels()));
        return out;
    }
};

inline int square1_of(const PsgSample& s) {
    return s.square1;
}
inline int square2_of(const PsgSample& s) {
    return s.square2;
}
inline int wave_of(const PsgSample& s) {
    return s.wave;
}
inline int noise_of(const PsgSample& s) {
    return s.noise;
}

} // namespace gba::test
