// Arbitrary headers and streams for the decompressors and bit unpacking. Input:
// byte 0 picks the call, byte 1 the destination, byte 2 the source offset; the rest
// is the source data in EWRAM. Sizes are cut to 16 bits to keep runs short; larger
// ones only repeat the same paths.
#include "runtime/bios_hle/bios_hle.hpp"

#include "bios_test_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    static const std::uint32_t kCalls[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    static const std::uint32_t kDestinations[] = {0x02010000, 0x0203FFF1, 0x03007FF0,
                                                  0x06000000, 0x06017FF3, 0x05000000};
    const std::uint32_t swi = kCalls[data[0] % std::size(kCalls)];
    const std::uint32_t dst = kDestinations[data[1] % std::size(kDestinations)];
    const std::uint32_t src = 0x02000000 + (data[2] & 7);

    static halvane::test::BiosTestMemory memory;
    memory = halvane::test::BiosTestMemory();
    const std::size_t n = size - 3 < 0x8000 ? size - 3 : 0x8000;
    memory.load(0x02000000, std::vector<std::uint8_t>(data + 3, data + 3 + n));
    // The size's top byte, wherever this call reads its header.
    for (std::uint32_t header : {src, src & ~3u})
        *memory.byte(header + 3) = 0;

    halvane::bios_hle::Registers regs;
    regs.r[0] = src;
    regs.r[1] = dst;
    regs.r[2] = 0x02000000 + 0x100; // bit unpacking's info record
    std::uint64_t cycles = 0;
    if (!halvane::bios_hle::run_call(swi, regs, memory, cycles) || cycles == 0)
        __builtin_trap();
    return 0;
}
