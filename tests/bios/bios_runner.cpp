/*
 * Runs one BIOS call at a time from a small generated cartridge. load() pairs the BIOS image with
 * a machine and must succeed before call(). Each call resets the registers, sets up the caller,
 * steps its SWI and then steps the BIOS until control is back after the SWI in the caller's mode.
 * Memory is not cleared between calls.
 */
#include "bios/bios_runner.hpp"

#include "support/bios_files.hpp"

#include <cstdio>
#include <vector>

namespace halvane::test {
namespace {

constexpr std::uint32_t kRom = 0x08000000;
// The 256 ARM callers take 8 bytes each, which fills exactly 0x800 bytes before the Thumb ones.
constexpr std::uint32_t kThumbCallers = 0x800;
constexpr std::uint64_t kStepLimit = 4'000'000;

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// For each number n: an ARM "swi n << 16; b ." at 8n and a Thumb "swi n; b ."
// at 0x800 + 4n.
std::vector<std::uint8_t> caller_rom() {
    std::vector<std::uint8_t> rom(kThumbCallers + 4 * 256, 0);
    auto put32 = [&](std::uint32_t at, std::uint32_t w) {
        for (int i = 0; i < 4; ++i)
            rom[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
    };
    for (std::uint32_t n = 0; n < 256; ++n) {
        put32(8 * n, 0xEF000000u | (n << 16));
        put32(8 * n + 4, 0xEAFFFFFEu);
        // The low halfword comes first in memory, so call 6 stores DF06 (the SWI) and then E7FE
        // (the branch to itself).
        put32(kThumbCallers + 4 * n, 0xE7FEDF00u | n);
    }
    return rom;
}

} // namespace

bool OwnBiosRunner::load(std::string* error) {
    bios_ = std::make_unique<gba::BiosImage>();
    if (!bios_->load(bios_image_path(), "", error))
        return false;
    machine_ = std::make_unique<BareMachine>();
    machine_->load_rom(caller_rom());
    // The bus gets a plain pointer, so bios_ must stay alive as long as the machine uses it.
    machine_->bus().bios = bios_.get();
    return true;
}

std::string OwnBiosRunner::call(std::uint32_t swi, const BiosCaller& caller,
                                std::array<std::uint32_t, 4>& regs) {
    armv4t::CpuState& cpu = machine_->cpu;
    machine_->reset_registers();
    cpu.write_cpsr(caller.mode); // banks in the caller's R13, R14 and SPSR
    cpu.flags = caller.flags;
    cpu.spsr[cpu.current_bank()] = 0x3000001Fu;
    // Distinct values expose a register the BIOS fails to preserve: R4 becomes 0x44444444. R13 is
    // skipped to keep a usable stack.
    for (int i = 0; i < 15; ++i)
        if (i != 13)
            cpu.r[i] = 0x01010101u * static_cast<std::uint32_t>(i + 0x40);
    for (int i = 0; i < 4; ++i)
        cpu.r[i] = regs[i];
    const std::uint32_t swi_at = kRom + (caller.thumb ? kThumbCallers + 4 * swi : 8 * swi);
    const std::uint32_t resume = swi_at + (caller.thumb ? 2 : 4);
    cpu.r[15] = swi_at;
    // The T flag and cpu.thumb both record the state and have to agree.
    if (caller.thumb) {
        cpu.flags |= armv4t::kFlagT;
        cpu.thumb = 1;
    }
    caller_state_ = cpu;

    // The caller's SWI, and the exception entry the processor makes for it.
    armv4t::StepResult result = machine_->step();
    if (result != armv4t::StepResult::SoftwareInterrupt)
        return std::string("the caller's SWI at ") + hex(swi_at) + " gave " +
               armv4t::step_result_name(result);
    // step() only reports the SWI, so the exception entry is made here.
    cpu.enter_swi(resume);

    // Both conditions matter: reaching the resume address while still in Supervisor mode is not a
    // return.
    for (std::uint64_t steps = 0; !(cpu.r[15] == resume && cpu.current_mode() == caller.mode);
         ++steps) {
        if (steps == kStepLimit)
            return "no return to " + hex(resume) + " after " + std::to_string(steps) +
                   " steps, R15 " + hex(cpu.r[15]);
        const std::uint32_t pc = cpu.r[15];
        result = machine_->step();
        // This loop makes no nested exception entry, so a SWI or undefined instruction inside the
        // BIOS ends the call as a failure, with regs left unchanged.
        if (result == armv4t::StepResult::SoftwareInterrupt ||
            result == armv4t::StepResult::Undefined || result == armv4t::StepResult::NotImplemented)
            return std::string(armv4t::step_result_name(result)) + " at " + hex(pc);
    }
    for (int i = 0; i < 4; ++i)
        regs[i] = cpu.r[i];
    return "";
}

} // namespace halvane::test
