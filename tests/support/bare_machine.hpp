// A bare machine for tests: the real GBA bus, the reference interpreter and
// the registers the BIOS leaves when it hands over to the cartridge. No
// runtime, no BIOS code, no interrupts: a program runs until it branches to
// itself, reaches a results-block marker, or hits a step bound. The picture
// chip's line timing runs on the interpreter's cycles so that programs polling
// DISPSTAT and VCOUNT move on.
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/interpreter/cpu_state.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvane::test {

class BareMachine {
public:
    enum class Stop : std::uint8_t {
        SelfBranch, // a taken branch to its own address
        Done,       // the results block says "DONE"
        Trap,       // SWI, undefined or unimplemented instruction (see `last`)
        StepLimit,
    };
    struct Outcome {
        Stop stop = Stop::StepLimit;
        std::uint64_t steps = 0;
        armv4t::StepResult last = armv4t::StepResult::Next;
        std::uint32_t pc = 0; // R15 where it stopped
        std::uint64_t cycles = 0;
    };

    BareMachine();

    // Maps `rom` at 0x08000000 and sets the post-boot registers.
    void load_rom(std::vector<std::uint8_t> rom);
    // The same from a file; false (and `error`) when it cannot be read.
    bool load_rom_file(const std::string& path, std::string* error);
    // R0-R12 and R14 zero, the BIOS's stacks for IRQ, Supervisor and System,
    // System mode, ARM state, R15 at the cartridge entry.
    void reset_registers();

    // Fetches, decodes and executes the instruction at R15, then advances
    // the display timing by its cycles.
    armv4t::StepResult step(std::uint32_t* cycles = nullptr);
    // The instruction at R15 as the CPU state sees it.
    armv4t::DecodedInsn decode_current();

    Outcome run_until_self_branch(std::uint64_t max_steps);
    Outcome run_until_done(std::uint64_t max_steps);

    gba::GbaBus& bus() { return *bus_; }
    armv4t::CpuState cpu;
    // Off when a harness steps the devices itself (the bare display timing
    // would then advance a second picture chip).
    bool display_timing = true;

private:
    Outcome run(std::uint64_t max_steps, bool stop_on_done);
    void advance_display(std::uint32_t cycles);

    std::unique_ptr<gba::GbaBus> bus_;
    std::vector<std::uint8_t> rom_;
    gba::GbaPpu ppu_;
};

const char* stop_name(BareMachine::Stop stop);

} // namespace halvane::test
