// Any word, in either state and at any address, decodes to a record that keeps
// the record invariants and disassembles without "*/" (the line goes into a C
// comment).
#include "armv4t/arm_decoder.hpp"
#include "armv4t/disassembler.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "insn_fields.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(const armv4t::DecodedInsn& d, const armv4t::DecodedInsn& again) {
    std::string bad = armv4t::test::invariant_violations(d);
    std::string text = armv4t::disassemble(d);
    if (!(d == again))
        bad += "second decode differs; ";
    if (text.find("*/") != std::string::npos)
        bad += "text contains */; ";
    if (!bad.empty()) {
        std::fprintf(stderr, "%s%s | %s\n", bad.c_str(), armv4t::test::describe(d).c_str(),
                     text.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t pc = 0;
    if (size >= 4) {
        std::memcpy(&pc, data, 4);
        data += 4;
        size -= 4;
    }
    for (; size >= 4; data += 4, size -= 4) {
        std::uint32_t word;
        std::memcpy(&word, data, 4);
        check(armv4t::decode_arm(word, pc), armv4t::decode_arm(word, pc));
        check(armv4t::decode_thumb(word, pc), armv4t::decode_thumb(word, pc));
        pc += 4;
    }
    return 0;
}
