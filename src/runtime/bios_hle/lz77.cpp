// LZ77 decompression to work RAM (bytes) or video RAM (halfwords).
#include "runtime/bios_hle/calls.hpp"
#include "runtime/bios_hle/stream.hpp"

namespace halvane::bios_hle::detail {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

u64 lz77(Registers& regs, GuestMemory& memory, bool vram) {
    // A literal costs the same in both; a back-reference's bytes cost more in video RAM.
    const u64 ref_base = vram ? 74 : 62;
    const u64 ref_per_byte = vram ? 14 : 10;
    u32 src = regs.r[0];
    std::int64_t remaining = stream_size(memory.read32(src));
    src += 4;
    ByteSink out(memory, regs.r[1], vram);
    u64 cycles = 20;
    // Every block writes at least one byte, so the header size bounds the loop.
    while (remaining > 0) {
        u32 flags = memory.read8(src++);
        cycles += 14;
        for (int block = 0; block < 8 && remaining > 0; ++block, flags <<= 1) {
            if ((flags & 0x80) == 0) {
                out.put(memory.read8(src++));
                --remaining;
                cycles += 32;
                continue;
            }
            const u32 b0 = memory.read8(src++);
            const u32 b1 = memory.read8(src++);
            const u32 length = (b0 >> 4) + 3;
            const u32 distance = (((b0 & 0x0F) << 8) | b1) + 1;
            // Byte by byte from memory: overlapping copies repeat what was just written.
            for (u32 i = 0; i < length; ++i)
                out.put(out.fetch(out.position() - distance));
            remaining -= length;
            cycles += ref_base + ref_per_byte * (length - 3);
        }
    }
    regs.r[0] = src;
    regs.r[1] = out.position();
    regs.r[3] = 0;
    return cycles;
}

} // namespace

u64 lz77_wram(Registers& regs, GuestMemory& memory) {
    return lz77(regs, memory, false);
}
u64 lz77_vram(Registers& regs, GuestMemory& memory) {
    return lz77(regs, memory, true);
}

} // namespace halvane::bios_hle::detail
