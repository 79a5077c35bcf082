// Huffman decompression (data units of 2, 4 or 8 bits) into 32-bit words.
#include "runtime/bios_hle/calls.hpp"
#include "runtime/bios_hle/stream.hpp"

namespace halvane::bios_hle::detail {

std::uint64_t huffman(Registers& regs, GuestMemory& memory) {
    using u32 = std::uint32_t;
    const u32 base = regs.r[0] & ~3u;
    const u32 header = memory.read32(base);
    u32 width = header & 0xF;
    if (width == 0)
        width = 8;
    if (width != 2 && width != 4 && width != 8)
        return 45;
    std::int64_t remaining = stream_size(header);
    const u32 tree_size = memory.read8(base + 4);
    const u32 root = base + 5;
    const u32 tree_end = base + 2 * tree_size + 6; // also where the bit stream starts
    const u32 unit_mask = (1u << width) - 1;

    u32 src = tree_end;
    u32 dst = regs.r[1];
    u32 acc = 0;
    u32 acc_bits = 0;
    u32 node = root;
    u32 node_byte = memory.read8(root);
    // Each descent moves to a higher address, and one that leaves the tree table ends
    // the call, so every descent is bounded by the table and every leaf by the size.
    bool malformed = false;
    while (remaining > 0 && !malformed) {
        const u32 word = memory.read32(src);
        src += 4;
        for (int bit = 31; bit >= 0; --bit) {
            const u32 one = (word >> bit) & 1;
            const u32 child = (node & ~1u) + 2 * (node_byte & 0x3F) + 2 + one;
            if (child - root >= tree_end - root) {
                malformed = true;
                break;
            }
            const bool leaf = (node_byte & (one != 0 ? 0x40u : 0x80u)) != 0;
            if (!leaf) {
                node = child;
                node_byte = memory.read8(child);
                continue;
            }
            acc |= (memory.read8(child) & unit_mask) << acc_bits;
            acc_bits += width;
            node = root;
            node_byte = memory.read8(root);
            if (acc_bits == 32) {
                memory.write32(dst, acc);
                dst += 4;
                acc = 0;
                acc_bits = 0;
                remaining -= 4;
                if (remaining <= 0)
                    break;
            }
        }
    }
    regs.r[0] = src;
    regs.r[1] = dst;
    return 45;
}

} // namespace halvane::bios_hle::detail
