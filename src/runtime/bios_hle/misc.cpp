// The small calls: checksum, sound bias and the MIDI key frequency.
#include "runtime/bios_hle/calls.hpp"
#include "runtime/bios_hle/float_field.hpp"

#include <cmath>

namespace halvane::bios_hle::detail {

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
    const float value = f / std::exp2(exponent);
    regs.r[0] = static_cast<std::uint32_t>(float_to_field(value));
    return 45;
}

} // namespace halvane::bios_hle::detail
