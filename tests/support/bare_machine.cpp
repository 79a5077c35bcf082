/*
 * Runs a program one instruction at a time: `decode_current` fetches through the bus,
 * `cpu.execute` carries the instruction out, and `advance_display` turns its cycles into fresh
 * DISPSTAT and VCOUNT values. `step` does this once; `run` repeats it and tests its stop
 * conditions around each instruction. The bus reads the cartridge through a raw pointer into
 * `rom_`, so that vector must not change without the pointer and sizes being set again.
 */
#include "support/bare_machine.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "results.h"

#include <fstream>
#include <iterator>

namespace halvane::test {

using armv4t::StepResult;

namespace {
constexpr std::uint32_t kDispstat = 0x04;
constexpr std::uint32_t kVcount = 0x06;
} // namespace

BareMachine::BareMachine() : bus_(std::make_unique<gba::GbaBus>()) {
    reset_registers();
}

void BareMachine::load_rom(std::vector<std::uint8_t> rom) {
    rom_ = std::move(rom);
    bus_->rom = rom_.data();
    bus_->rom_size = rom_.size();
    bus_->rom_remap.rom_size = rom_.size();
    reset_registers();
}

bool BareMachine::load_rom_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    load_rom({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    return true;
}

void BareMachine::reset_registers() {
    // Replaces the whole CPU state; bus memory and the display position stay as they were.
    cpu = armv4t::CpuState{};
    cpu.mode = armv4t::kModeSystem;
    // System is the active mode, so its stack goes in R13 itself and the other two wait in their
    // banks.
    cpu.r[13] = 0x03007F00;
    cpu.banked_r13[armv4t::bank_of_mode(armv4t::kModeIrq)] = 0x03007FA0;
    cpu.banked_r13[armv4t::bank_of_mode(armv4t::kModeSupervisor)] = 0x03007FE0;
    cpu.r[15] = 0x08000000;
}

armv4t::DecodedInsn BareMachine::decode_current() {
    std::uint32_t pc = cpu.r[15];
    bool thumb = cpu.thumb != 0;
    // Comes before the fetch, so the bus already holds this PC and state when the read arrives.
    bus_->set_exec_context(pc, thumb);
    if (pc < gba::kBiosSize)
        bus_->latch_bios_prefetch(pc, thumb);
    if (thumb)
        return armv4t::decode_thumb(bus_->read16(pc & ~1u), pc);
    return armv4t::decode_arm(bus_->read32(pc & ~3u), pc);
}

StepResult BareMachine::step(std::uint32_t* cycles) {
    armv4t::DecodedInsn insn = decode_current();
    std::uint32_t c = 0;
    StepResult result = cpu.execute(*bus_, insn, &c);
    advance_display(c);
    if (cycles)
        *cycles = c;
    return result;
}

void BareMachine::advance_display(std::uint32_t cycles) {
    if (!display_timing)
        return;
    std::uint8_t* io = bus_->io.regs;
    std::uint32_t target = io[kDispstat + 1];
    ppu_.advance(cycles, target);
    std::uint32_t line = ppu_.line;
    // Clears just the three status flags; the enable bits above them belong to the program.
    std::uint8_t status = static_cast<std::uint8_t>(io[kDispstat] & ~7u);
    // The last line of the frame is excluded because the hardware drops the VBlank flag there.
    if (line >= gba::GbaPpu::kVblankLine && line != gba::GbaPpu::kLinesPerFrame - 1)
        status |= 1;
    if (ppu_.dot >= gba::GbaPpu::kHblankDot)
        status |= 2;
    if (line == target)
        status |= 4;
    io[kDispstat] = status;
    io[kVcount] = static_cast<std::uint8_t>(line);
    io[kVcount + 1] = 0;
}

BareMachine::Outcome BareMachine::run(std::uint64_t max_steps, bool stop_on_done) {
    Outcome out;
    for (; out.steps < max_steps; ++out.steps) {
        armv4t::DecodedInsn insn = decode_current();
        out.pc = insn.pc;
        // Tested before execution, so the final branch is missing from both `steps` and `cycles`.
        // A branch whose condition fails runs on as usual.
        if (insn.op == armv4t::kOpB && insn.target == insn.pc &&
            armv4t::condition_passes(insn.cond, &cpu.flags)) {
            out.stop = Stop::SelfBranch;
            return out;
        }
        std::uint32_t c = 0;
        out.last = cpu.execute(*bus_, insn, &c);
        advance_display(c);
        out.cycles += c;
        if (out.last == StepResult::SoftwareInterrupt || out.last == StepResult::Undefined ||
            out.last == StepResult::NotImplemented) {
            // `cycles` includes the trapping instruction but `steps` does not, and `pc` stays at
            // its address.
            out.stop = Stop::Trap;
            return out;
        }
        if (stop_on_done && bus_->read32(RESULTS_ADDR + 4) == RESULTS_DONE) {
            out.stop = Stop::Done;
            out.pc = cpu.r[15];
            // Returning skips the loop's own increment.
            ++out.steps;
            return out;
        }
    }
    out.pc = cpu.r[15];
    return out;
}

BareMachine::Outcome BareMachine::run_until_self_branch(std::uint64_t max_steps) {
    return run(max_steps, false);
}

BareMachine::Outcome BareMachine::run_until_done(std::uint64_t max_steps) {
    return run(max_steps, true);
}

const char* stop_name(BareMachine::Stop stop) {
    switch (stop) {
    case BareMachine::Stop::SelfBranch:
        return "self-branch";
    case BareMachine::Stop::Done:
        return "done";
    case BareMachine::Stop::Trap:
        return "trap";
    case BareMachine::Stop::StepLimit:
        return "step limit";
    }
    return "?";
}

} // namespace halvane::test
