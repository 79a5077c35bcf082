/*
 * Routes a BIOS call number to its native function through a table built at compile time. Both the
 * query and the run go through the same bounds-checked lookup, so they agree on which numbers are
 * handled here. A declined number comes back as false, and the caller then has to run it
 * elsewhere.
 */
#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/bios_hle/calls.hpp"

#include <array>

namespace halvane::bios_hle {
namespace {

using detail::Call;

// Numbers without an entry run in the translated BIOS.
constexpr std::array<Call, 0x20> make_calls() {
    // Value-initialised, so each slot not assigned below is null, which lookup's callers take as
    // declined.
    std::array<Call, 0x20> t{};
    t[0x06] = detail::div;
    t[0x07] = detail::div_arm;
    t[0x08] = detail::sqrt;
    t[0x09] = detail::arctan;
    t[0x0A] = detail::arctan2;
    t[0x0B] = detail::cpu_set;
    t[0x0C] = detail::cpu_fast_set;
    t[0x0D] = detail::checksum;
    t[0x0E] = detail::bg_affine_set;
    t[0x0F] = detail::obj_affine_set;
    t[0x10] = detail::bit_unpack;
    t[0x11] = detail::lz77_wram;
    t[0x12] = detail::lz77_vram;
    t[0x13] = detail::huffman;
    t[0x14] = detail::rl_wram;
    t[0x15] = detail::rl_vram;
    t[0x16] = detail::diff8_wram;
    t[0x17] = detail::diff8_vram;
    t[0x18] = detail::diff16;
    t[0x19] = detail::sound_bias;
    t[0x1F] = detail::midi_key_to_freq;
    return t;
}

constexpr std::array<Call, 0x20> kCalls = make_calls();

Call lookup(std::uint32_t number) {
    // The bound is tested before the table is indexed, so a number of 0x20 or more gives null too.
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
    // cycles is written only on this path; after a false answer it still holds the caller's old
    // value.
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
