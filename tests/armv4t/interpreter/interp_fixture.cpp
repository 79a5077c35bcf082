/*
 * Runs one instruction at a time on the fixture's CPU: arm and thumb select the state, decode at
 * the current R15 and hand the result to run, while the two text helpers render timing calls and
 * flags.
 */
#include "interp_fixture.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <cstdio>

namespace interp_test {

std::string describe(const std::vector<TimingCall>& calls) {
    std::string out;
    char buf[64];
    for (const TimingCall& c : calls) {
        // A sequential fetch at 0x03000100 with arg 0 prints as "w(0x03000100,0,1) ".
        std::snprintf(buf, sizeof buf, "%c(0x%08X,%u,%d) ", c.what, c.address, c.arg,
                      c.flag ? 1 : 0);
        out += buf;
    }
    return out;
}

std::string flags_text(std::uint8_t flags) {
    std::string s;
    // Position identifies the flag, so N and C alone give "N-C-".
    s += (flags & armv4t::kFlagN) ? 'N' : '-';
    s += (flags & armv4t::kFlagZ) ? 'Z' : '-';
    s += (flags & armv4t::kFlagC) ? 'C' : '-';
    s += (flags & armv4t::kFlagV) ? 'V' : '-';
    return s;
}

InterpTest::InterpTest() {
    cpu.mode = armv4t::kModeSystem;
    cpu.r[15] = kPc;
}

armv4t::StepResult InterpTest::run(armv4t::Bus& b, const armv4t::DecodedInsn& insn,
                                   std::uint32_t* cycles) {
    return cpu.execute(b, insn, cycles);
}

armv4t::StepResult InterpTest::arm(std::uint32_t word, std::uint32_t* cycles) {
    // The state lives in both cpu.thumb and the T flag, so they change together.
    cpu.thumb = 0;
    cpu.flags = static_cast<std::uint8_t>(cpu.flags & ~armv4t::kFlagT);
    return run(bus, armv4t::decode_arm(word, cpu.r[15]), cycles);
}

armv4t::StepResult InterpTest::thumb(std::uint32_t half, std::uint32_t* cycles) {
    cpu.thumb = 1;
    cpu.flags = static_cast<std::uint8_t>(cpu.flags | armv4t::kFlagT);
    return run(bus, armv4t::decode_thumb(half, cpu.r[15]), cycles);
}

void InterpTest::set_mode(std::uint8_t mode) {
    // Only the low five bits are replaced: 0x6000003F with mode 0x12 becomes 0x60000032, keeping
    // the Thumb bit.
    cpu.write_cpsr((cpu.packed_cpsr() & ~0x1Fu) | mode);
}

} // namespace interp_test
