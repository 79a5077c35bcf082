// Memory copy and fill, and bit unpacking.
#include "runtime/bios_hle/calls.hpp"

#include <initializer_list>

namespace halvane::bios_hle::detail {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The low 21 bits of the control word count units, not bytes.
constexpr u32 kCountMask = 0x1FFFFF;
constexpr u32 kFillBit = 1u << 24;
constexpr u32 kWordsBit = 1u << 26;

// Both addresses are aligned to the unit first, as the console's BIOS does.
u64 move_units(GuestMemory& memory, u32 src, u32 dst, u32 control, bool words) {
    const u32 count = control & kCountMask;
    const bool fill = (control & kFillBit) != 0;
    const u32 unit = words ? 4 : 2;
    // Clears the address bits below the unit size: 0x02000003 becomes 0x02000000 for words and
    // 0x02000002 for halfwords.
    src &= ~(unit - 1);
    dst &= ~(unit - 1);
    for (u32 i = 0; i < count; ++i) {
        // A fill reads the same source unit on each pass. A copy runs upward one unit at a time,
        // so a destination one unit above the source repeats the first unit through the whole
        // range.
        const u32 from = fill ? src : src + i * unit;
        if (words)
            memory.write32(dst + i * unit, memory.read32(from));
        else
            memory.write16(dst + i * unit, memory.read16(from));
    }
    return 2 * static_cast<u64>(count) + 10;
}

bool width_is(u32 width, std::initializer_list<u32> allowed) {
    for (u32 w : allowed)
        if (width == w)
            return true;
    return false;
}

} // namespace

// A control word of 0x05000010 has bits 24 and 26 set, so it fills 16 words, or 64 bytes.
u64 cpu_set(Registers& regs, GuestMemory& memory) {
    return move_units(memory, regs.r[0], regs.r[1], regs.r[2], (regs.r[2] & kWordsBit) != 0);
}

u64 cpu_fast_set(Registers& regs, GuestMemory& memory) {
    return move_units(memory, regs.r[0], regs.r[1], regs.r[2], true);
}

// R2 points to the parameters: source length in bytes, the two unit widths, then the offset word.
u64 bit_unpack(Registers& regs, GuestMemory& memory) {
    const u32 info = regs.r[2];
    const u32 length = memory.read16(info);
    const u32 src_width = memory.read8(info + 2);
    const u32 dst_width = memory.read8(info + 3);
    const u32 offset_word = memory.read32(info + 4);
    // Checked before any write, so a refused call leaves registers and memory as they were. The
    // allowed target widths all divide 32, which lets pos land exactly on 32 below.
    if (!width_is(src_width, {1, 2, 4, 8}) || !width_is(dst_width, {1, 2, 4, 8, 16, 32}))
        return 45;
    const bool offset_zero = (offset_word & 0x80000000u) != 0;
    const u32 offset = offset_word & 0x7FFFFFFFu;
    const u32 unit_mask = (1u << src_width) - 1;
    u32 src = regs.r[0];
    u32 dst = regs.r[1];
    u32 acc = 0;
    u32 pos = 0;
    for (u32 i = 0; i < length; ++i) {
        const u32 byte = memory.read8(src++);
        for (u32 bit = 0; bit < 8; bit += src_width) {
            const u32 v = (byte >> bit) & unit_mask;
            // The offset is added to non-zero units, and to zero units only when the top bit of
            // the offset word is set. With widths 1 to 4 and offset 0, the byte 0x81 becomes
            // 0x10000001, lowest bit first.
            if (v != 0 || offset_zero)
                acc |= (offset + v) << pos;
            pos += dst_width;
            // Output leaves in whole words only; bits still in acc when the source ends are not
            // stored.
            if (pos >= 32) {
                memory.write32(dst, acc);
                dst += 4;
                acc = 0;
                pos = 0;
            }
        }
    }
    // Both registers end just past the last byte read and the last word written.
    regs.r[0] = src;
    regs.r[1] = dst;
    return 45;
}

} // namespace halvane::bios_hle::detail
