// Writes the emitter's golden texts (the inputs of the exact-text tests and
// every load, store, swap and multiply form around them) as one C file, each
// text the body of its own function, so that a test can compile it as C and
// as C++ against the translated-code header.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/emit/function.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using armv4t::DecodedInsn;

std::vector<std::uint8_t> words_image(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

struct Goldens {
    std::string file = "#include \"runtime/runtime_abi.h\"\n\n";
    int count = 0;

    void add(const std::string& body) {
        armv4t::append_format(file, "void emit_golden_%d(void);\nvoid emit_golden_%d(void) {\n",
                              count, count);
        file += body;
        file += "}\n\n";
        ++count;
    }
    void insn(const DecodedInsn& d) {
        const armv4t::LoweringContext ctx;
        add(armv4t::lower_instruction(d, ctx, nullptr));
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.c>\n", argv[0]);
        return 2;
    }
    Goldens g;
    // ARM transfers, swaps, multiplies and PSR transfers, in game-pak code
    // and in work RAM, unconditional and conditional.
    const std::uint32_t arm[] = {
        0xE5B10004, 0xE590F000, 0xE7910002, 0xE7910182, 0xE79101A2, 0xE7910022, 0xE79101C2,
        0xE7910042, 0xE79101E2, 0xE7910062, 0xE791000F, 0xE5310004, 0xE4910004, 0xE4110004,
        0xE59F0004, 0xE5B11004, 0xE58F0000, 0xE581F000, 0xE5A10004, 0xE4810004, 0xE5810000,
        0xE5D10000, 0xE1D100B0, 0xE1D100D0, 0xE1D100F0, 0xE5C10000, 0xE1C100B0, 0xE1F100F4,
        0xE0D100F4, 0xE1010092, 0xE14F0092, 0xE1000090, 0xE0100291, 0xE0203291, 0xE0810392,
        0xE0B10392, 0xE0D10392, 0xE0E10392, 0xE0F00392, 0xE10F0000, 0xE14F3000, 0xE129F000,
        0xE368F20F, 0xEF000005, 0xE7F000F0,
    };
    for (std::uint32_t pc : {0x08000100u, 0x03000010u})
        for (std::uint32_t w : arm) {
            g.insn(armv4t::decode_arm(w, pc));
            g.insn(armv4t::decode_arm((w & 0x0FFFFFFFu) | 0xB0000000u, pc));
        }
    DecodedInsn never = armv4t::decode_arm(0xE5910000, 0x08000100);
    never.cond = armv4t::kCondNever;
    g.insn(never);
    DecodedInsn blx;
    blx.pc = 0x08000100;
    blx.cond = armv4t::kCondAlways;
    blx.op = armv4t::kOpBlx;
    g.insn(blx);
    // Thumb transfers and multiplies.
    const std::uint16_t thumb[] = {0x6808, 0x4801, 0x5E08, 0x5608, 0x5A08, 0x8808, 0x8008,
                                   0x7008, 0x9001, 0x9801, 0x4348, 0xDF05, 0x5088, 0x5C88};
    for (std::uint32_t pc : {0x08000102u, 0x03000000u})
        for (std::uint16_t h : thumb)
            g.insn(armv4t::decode_thumb(h, pc));

    // Frames: without and with resume points, with the hook line, an empty
    // range and an image that ends early.
    const armv4t::KnownFunctionMap known;
    const std::vector<std::uint8_t> image = words_image({0xE10F0000, 0xE5B10004, 0xE0100291});
    armv4t::FoundFunction fn;
    fn.start = 0x08000000;
    fn.end = 0x0800000C;
    g.add(
        armv4t::emit_function(fn, image.data(), image.size(), fn.start, &known, nullptr, nullptr));
    fn.resume_points = {0x08000004, 0x08000008, 0x08000004};
    const armv4t::KeySet hooks = {std::uint64_t{fn.start} * 2};
    g.add(armv4t::emit_function(fn, image.data(), image.size(), fn.start, &known, nullptr, &hooks));
    fn.resume_points.clear();
    fn.end = fn.start;
    g.add(armv4t::emit_function(fn, image.data(), image.size(), fn.start, &known, nullptr, &hooks));
    fn.end = 0x08001000;
    g.add(
        armv4t::emit_function(fn, image.data(), image.size(), fn.start, &known, nullptr, nullptr));

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(g.file.data(), 1, g.file.size(), out) == g.file.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
