// The CPU fixture of the interpreter's table tests.
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/interpreter/cpu_state.hpp"
#include "flat_bus.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace interp_test {
std::string describe(const std::vector<TimingCall>& calls);

// A CPU in System mode at `kPc`, with a flat bus.
class InterpTest : public ::testing::Test {
public:
    static constexpr std::uint32_t kPc = 0x03000100;

    InterpTest();
    // Executes one ARM word / Thumb halfword at R15 (ARM/Thumb state set to match).
    armv4t::StepResult arm(std::uint32_t word, std::uint32_t* cycles = nullptr);
    armv4t::StepResult thumb(std::uint32_t half, std::uint32_t* cycles = nullptr);
    armv4t::StepResult run(armv4t::Bus& bus, const armv4t::DecodedInsn& insn,
                           std::uint32_t* cycles);
    // Mode switch through the CPSR with the bank swap; flags kept.
    void set_mode(std::uint8_t mode);

    armv4t::CpuState cpu;
    PlainBus bus;
};

std::string flags_text(std::uint8_t flags);

} // namespace interp_test
