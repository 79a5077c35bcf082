// One function per native BIOS call; each returns its cycle cost.
#pragma once

#include "runtime/bios_hle/guest_memory.hpp"

#include <cstdint>

namespace halvane::bios_hle::detail {

using Call = std::uint64_t (*)(Registers&, GuestMemory&);

std::uint64_t div(Registers& regs, GuestMemory& memory);              // 0x06
std::uint64_t div_arm(Registers& regs, GuestMemory& memory);          // 0x07
std::uint64_t sqrt(Registers& regs, GuestMemory& memory);             // 0x08
std::uint64_t arctan(Registers& regs, GuestMemory& memory);           // 0x09
std::uint64_t arctan2(Registers& regs, GuestMemory& memory);          // 0x0A
std::uint64_t cpu_set(Registers& regs, GuestMemory& memory);          // 0x0B
std::uint64_t cpu_fast_set(Registers& regs, GuestMemory& memory);     // 0x0C
std::uint64_t checksum(Registers& regs, GuestMemory& memory);         // 0x0D
std::uint64_t bg_affine_set(Registers& regs, GuestMemory& memory);    // 0x0E
std::uint64_t obj_affine_set(Registers& regs, GuestMemory& memory);   // 0x0F
std::uint64_t bit_unpack(Registers& regs, GuestMemory& memory);       // 0x10
std::uint64_t lz77_wram(Registers& regs, GuestMemory& memory);        // 0x11
std::uint64_t lz77_vram(Registers& regs, GuestMemory& memory);        // 0x12
std::uint64_t huffman(Registers& regs, GuestMemory& memory);          // 0x13
std::uint64_t rl_wram(Registers& regs, GuestMemory& memory);          // 0x14
std::uint64_t rl_vram(Registers& regs, GuestMemory& memory);          // 0x15
std::uint64_t diff8_wram(Registers& regs, GuestMemory& memory);       // 0x16
std::uint64_t diff8_vram(Registers& regs, GuestMemory& memory);       // 0x17
std::uint64_t diff16(Registers& regs, GuestMemory& memory);           // 0x18
std::uint64_t sound_bias(Registers& regs, GuestMemory& memory);       // 0x19
std::uint64_t midi_key_to_freq(Registers& regs, GuestMemory& memory); // 0x1F

} // namespace halvane::bios_hle::detail
