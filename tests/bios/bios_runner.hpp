// Our own BIOS on the bare machine (real bus, reference interpreter), called
// the way a game calls it: a SWI instruction in the cartridge, the exception
// entry the processor makes for it, and the BIOS running until it returns to
// the instruction after the SWI in the caller's mode.
#pragma once

#include "gba/bios_image.hpp"
#include "support/bare_machine.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace halvane::test {

struct BiosCaller {
    const char* name;
    bool thumb;
    std::uint8_t mode;
    std::uint8_t flags; // N Z C V and I as the caller runs
};

class OwnBiosRunner {
public:
    // A fresh machine with the built BIOS image; false (and why) when it cannot be read.
    bool load(std::string* error);

    // Calls SWI `swi` with R0-R3 = `regs`, the other registers set to a pattern
    // (see `caller_state`), and leaves R0-R3 in `regs`. Answers "" or what went wrong.
    std::string call(std::uint32_t swi, const BiosCaller& caller,
                     std::array<std::uint32_t, 4>& regs);
    // The CPU as the caller had it just before its SWI ran.
    const armv4t::CpuState& caller_state() const { return caller_state_; }

    BareMachine& machine() { return *machine_; }

private:
    std::unique_ptr<BareMachine> machine_;
    std::unique_ptr<gba::BiosImage> bios_;
    armv4t::CpuState caller_state_;
};

} // namespace halvane::test
