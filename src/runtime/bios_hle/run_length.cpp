// Run-length decompression and the two difference unfilters.
#include "runtime/bios_hle/calls.hpp"
#include "runtime/bios_hle/stream.hpp"

namespace halvane::bios_hle::detail {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

u64 run_length(Registers& regs, GuestMemory& memory, bool vram) {
    // The header is read aligned; the data follows the unaligned source.
    const u32 size = stream_size(memory.read32(regs.r[0] & ~3u));
    u32 src = regs.r[0] + 4;
    ByteSink out(memory, regs.r[1], vram);
    u32 left = size;
    while (left > 0) {
        const u32 flag = memory.read8(src++);
        if ((flag & 0x80) != 0) {
            const std::uint8_t byte = memory.read8(src++);
            for (u32 n = (flag & 0x7F) + 3; n > 0 && left > 0; --n, --left)
                out.put(byte);
        } else {
            for (u32 n = (flag & 0x7F) + 1; n > 0 && left > 0; --n, --left)
                out.put(memory.read8(src++));
        }
    }
    // Zero padding to a whole word. In video RAM the padding also completes a
    // pending even byte, which would otherwise never be written.
    for (u32 pad = (0u - size) & 3; pad > 0; --pad)
        out.put(0);
    regs.r[0] = src;
    regs.r[1] = out.position();
    return 45;
}

u64 diff8(Registers& regs, GuestMemory& memory, bool vram) {
    u32 src = regs.r[0] & ~3u;
    const u32 size = stream_size(memory.read32(src));
    src += 4;
    u32 dst = regs.r[1];
    std::uint8_t sum = 0;
    if (!vram) {
        for (u32 i = 0; i < size; ++i) {
            sum = static_cast<std::uint8_t>(sum + memory.read8(src++));
            memory.write8(dst++, sum);
        }
    } else {
        // Pairs of sums; an odd size reads one byte past the end to finish the last pair.
        for (u32 i = 0; i < size; i += 2) {
            sum = static_cast<std::uint8_t>(sum + memory.read8(src++));
            const std::uint8_t low = sum;
            sum = static_cast<std::uint8_t>(sum + memory.read8(src++));
            memory.write16(dst, static_cast<std::uint16_t>(low | (sum << 8)));
            dst += 2;
        }
    }
    regs.r[0] = src;
    regs.r[1] = dst;
    return 45;
}

} // namespace

u64 rl_wram(Registers& regs, GuestMemory& memory) {
    return run_length(regs, memory, false);
}
u64 rl_vram(Registers& regs, GuestMemory& memory) {
    return run_length(regs, memory, true);
}
u64 diff8_wram(Registers& regs, GuestMemory& memory) {
    return diff8(regs, memory, false);
}
u64 diff8_vram(Registers& regs, GuestMemory& memory) {
    return diff8(regs, memory, true);
}

u64 diff16(Registers& regs, GuestMemory& memory) {
    u32 src = regs.r[0] & ~3u;
    const u32 size = stream_size(memory.read32(src));
    src += 4;
    u32 dst = regs.r[1];
    if (size != 0) {
        const u32 count = ((size - 1) & ~1u) / 2 + 1;
        std::uint16_t sum = 0;
        for (u32 i = 0; i < count; ++i, src += 2, dst += 2) {
            sum = static_cast<std::uint16_t>(sum + memory.read16(src));
            memory.write16(dst, sum);
        }
    }
    regs.r[0] = src;
    regs.r[1] = dst;
    return 45;
}

} // namespace halvane::bios_hle::detail
