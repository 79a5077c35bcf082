#include "gba/io/io.hpp"

namespace gba {

GbaIo::GbaIo() {
    regs[kKeyInput] = 0xFF; // no key pressed (active low, 10 bits)
    regs[kKeyInput + 1] = 0x03;
    regs[kSoundBias + 1] = 0x02; // SOUNDBIAS 0x0200
}

std::uint8_t GbaIo::read8(std::uint32_t offset) {
    return offset < kSize ? regs[offset] : 0;
}

std::uint16_t GbaIo::read16(std::uint32_t offset) {
    if (offset > kSize - 2)
        return 0;
    return static_cast<std::uint16_t>(regs[offset] | (regs[offset + 1] << 8));
}

std::uint32_t GbaIo::read32(std::uint32_t offset) {
    if (offset > kSize - 4)
        return 0;
    return read16(offset) | (static_cast<std::uint32_t>(read16(offset + 2)) << 16);
}

void GbaIo::write8(std::uint32_t offset, std::uint8_t value) {
    if (offset < kSize)
        regs[offset] = value;
}

void GbaIo::write16(std::uint32_t offset, std::uint16_t value, bool /*capture*/) {
    if (offset > kSize - 2)
        return;
    regs[offset] = static_cast<std::uint8_t>(value);
    regs[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void GbaIo::write32(std::uint32_t offset, std::uint32_t value) {
    if (offset > kSize - 4)
        return;
    write16(offset, static_cast<std::uint16_t>(value), false);
    write16(offset + 2, static_cast<std::uint16_t>(value >> 16), false);
}

} // namespace gba
