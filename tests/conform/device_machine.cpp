/*
 * Runs one program on an interpreted CPU wired to the console's devices. load() builds the BIOS
 * image, bare machine and picture unit and joins them through the bus, so it must succeed before
 * the rest is used. Each step() either lets a halted CPU wait for the next device event or
 * executes one instruction, passes the cycles to advance(), and takes a pending interrupt last.
 * run_until_done() repeats this while polling the results block in guest memory, and errors come
 * back as strings.
 */
#include "conform/device_machine.hpp"

#include "results.h"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/devices.hpp"
#include "support/bios_files.hpp"
#include "support/cartridge.hpp"

#include <cstdio>

namespace halvane::test {
namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

} // namespace

bool DeviceMachine::load(const std::string& rom_path, std::string* error) {
    bios_ = std::make_unique<gba::BiosImage>();
    if (!bios_->load(bios_image_path(), "", error))
        return false;
    bare_ = std::make_unique<BareMachine>();
    if (!bare_->load_rom_file(rom_path, error))
        return false;
    ppu_ = std::make_unique<gba::GbaPpu>();
    bare_->display_timing = false;
    catch_up_reset_for_tests();
    gba::GbaBus& b = bus();
    b.bios = bios_.get();
    b.io.ppu = ppu_.get();
    b.io.dma_bus = &b;

    save_type_ = setup_cartridge(b);
    cycles_ = 0;
    return true;
}

bool DeviceMachine::load_save(const std::vector<std::uint8_t>& image) {
    return load_save_image(bus(), image);
}

std::vector<std::uint8_t> DeviceMachine::export_save() const {
    return export_save_image(bare_->bus());
}

void DeviceMachine::advance(std::uint32_t cycles) {
    gba::GbaBus& b = bus();
    runtime_catch_up(&b, ppu_.get(), cycles);
    cycles_ += cycles;
    // The CPU waits out a DMA's bus time while the hardware runs on.
    while (b.io.dma_stall_cycles != 0) {
        // Taken and cleared before the catch-up, because the hardware running through this stall
        // may start another DMA and post a new one, which a later clear would lose. A 4-cycle
        // instruction whose DMA stalls 10 moves cycles_ by 14.
        const std::uint32_t stall = b.io.dma_stall_cycles;
        b.io.dma_stall_cycles = 0;
        runtime_catch_up(&b, ppu_.get(), stall);
        cycles_ += stall;
    }
}

std::string DeviceMachine::step() {
    gba::GbaBus& b = bus();
    armv4t::CpuState& cpu = bare_->cpu;
    if (on_step)
        on_step(b);
    // While the halt lasts, a step only moves time to the next event; once a request ends it, the
    // same step goes on to execute an instruction.
    if (b.io.halted != 0 && !b.io.end_halt_on_request()) {
        advance(catchup::next_event_distance(b, *ppu_));
        return "";
    }
    const std::uint32_t region = cpu.r[15] >> 24;
    if (region != 0x00 && region != 0x02 && region != 0x03 && region != 0x08)
        return "execution left BIOS, work RAM and ROM: R15 " + hex(cpu.r[15]) + recent_pcs();
    const armv4t::DecodedInsn insn = bare_->decode_current();
    // Instructions lie at even addresses, so bit 0 is free to mark IRQ mode. Recording before
    // execution puts a trapping instruction last in the list.
    recent_pc_[recent_next_++ % 16] = insn.pc | (cpu.current_mode() == armv4t::kModeIrq ? 1u : 0u);
    std::uint32_t c = 0;
    const armv4t::StepResult result = cpu.execute(b, insn, &c);
    if (result == armv4t::StepResult::SoftwareInterrupt) {
        cpu.enter_swi(insn.pc + (cpu.thumb ? 2 : 4));
    } else if (result == armv4t::StepResult::Undefined ||
               result == armv4t::StepResult::NotImplemented) {
        return std::string(armv4t::step_result_name(result)) + " at " + hex(insn.pc) + recent_pcs();
    }
    // A zero cost counts as 1, so time moves with each executed instruction and the cycle limit in
    // run_until_done() is reached.
    advance(c == 0 ? 1 : c);
    if (b.io.irq_pending() && (cpu.flags & armv4t::kFlagI) == 0)
        cpu.enter_irq(cpu.r[15]);
    return "";
}

std::string DeviceMachine::run_until_done(std::uint64_t max_cycles, std::uint32_t frames_after) {
    const std::uint64_t limit = cycles_ + max_cycles;
    while (bus().read32(RESULTS_ADDR + 4) != RESULTS_DONE) {
        if (cycles_ >= limit)
            return "no \"DONE\" after " + std::to_string(max_cycles) + " cycles, R15 " +
                   hex(cpu().r[15]) + (bus().io.halted ? " (halted)" : "") + recent_pcs();
        const std::string error = step();
        if (!error.empty())
            return error;
    }
    const std::uint64_t frames = ppu_->frame_count + frames_after;
    while (ppu_->frame_count < frames) {
        const std::string error = step();
        if (!error.empty())
            return error + " after \"DONE\"";
    }
    return "";
}

std::string DeviceMachine::recent_pcs() const {
    char buf[16 * 11 + 40];
    int at = std::snprintf(buf, sizeof buf, "; last PCs (+1: IRQ mode):");
    // recent_next_ points at the oldest slot, so the list runs oldest to newest; before 16
    // instructions have run, unused slots print as zeros.
    for (std::uint32_t i = 0; i < 16; ++i)
        at += std::snprintf(buf + at, sizeof buf - static_cast<std::size_t>(at), " %08X",
                            recent_pc_[(recent_next_ + i) % 16]);
    return buf;
}

std::uint32_t DeviceMachine::result(std::uint32_t i) {
    return bus().read32(RESULTS_ADDR + 12 + 4 * i);
}

std::uint32_t DeviceMachine::result_count() {
    return bus().read32(RESULTS_ADDR + 8);
}

} // namespace halvane::test
