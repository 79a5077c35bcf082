// Finds the sound driver in a cartridge image: the literal pool of its main
// routine, or failing that the fingerprint of its code, each giving the
// address of the driver's state record in RAM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gba/apu/mix_types.hpp"

namespace gba {

// At most four candidates, in ROM order; empty for a null image or one of
// 19 bytes or fewer.
std::vector<Mp2kDriverMatch> mp2k_detect(const std::uint8_t* rom, std::size_t size);

// The register of the fingerprint CRC (reflected 0xEDB88320, initial
// 0xFFFFFFFF, no final inversion) over `size` bytes.
std::uint32_t mp2k_fingerprint_crc(const std::uint8_t* bytes, std::size_t size);

} // namespace gba
