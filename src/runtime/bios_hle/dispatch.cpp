#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/bios_hle/calls.hpp"

namespace halvane::bios_hle {
namespace {

using detail::Call;

constexpr Call kCalls[0x20] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr, // 0x00-0x03
    nullptr,
    nullptr,
    detail::div,
    detail::div_arm, // 0x04-0x07
    detail::sqrt,
    detail::arctan,
    detail::arctan2,
    detail::cpu_set, // 0x08-0x0B
    detail::cpu_fast_set,
    detail::checksum,
    detail::bg_affine_set,
    detail::obj_affine_set, // 0x0C-0x0F
    detail::bit_unpack,
    detail::lz77_wram,
    detail::lz77_vram,
    detail::huffman, // 0x10-0x13
    detail::rl_wram,
    detail::rl_vram,
    detail::diff8_wram,
    detail::diff8_vram, // 0x14-0x17
    detail::diff16,
    detail::sound_bias,
    nullptr,
    nullptr, // 0x18-0x1B
    nullptr,
    nullptr,
    nullptr,
    detail::midi_key_to_freq, // 0x1C-0x1F
};

Call lookup(std::uint32_t number) {
    return number < 0x20 ? kCalls[number] : nullptr;
}

} // namespace

bool implements(std::uint32_t number) {
    return lookup(number) != nullptr;
}

bool run_call(std::uint32_t number, Registers& regs, GuestMemory& memory, std::uint64_t& cycles) {
    Call call = lookup(number);
    if (call == nullptr)
        return false;
    cycles = call(regs, memory);
    return true;
}

} // namespace halvane::bios_hle

const char* bios_backend_name(std::uint32_t mode) {
    switch (mode) {
    case halvane::bios_hle::kBackendTranslated:
        return "LLE (recompiled BIOS)";
    case halvane::bios_hle::kBackendSoftware:
        return "HLE (with LLE fallback)";
    default:
        return "unknown";
    }
}
