// The bare machine with the rest of the console around it, for running the
// project's device programs in-process: our BIOS mapped (SWIs and the
// interrupt entry run in it), the devices stepped by the hardware catch-up
// after every instruction (picture timing, timers, serial, sound, DMA
// triggers and their bus stall), interrupts taken when IE & IF & IME and the
// CPU allows them, and a halted CPU waiting for IE & IF. The save chip and
// the clock are set up from the ROM as the run driver does it.
#pragma once

#include "conform/verdict_picture.hpp"
#include "gba/bios_image.hpp"
#include "gba/ppu/ppu.hpp"
#include "gba/save_type.hpp"
#include "support/bare_machine.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvane::test {

class DeviceMachine {
public:
    // Loads our built BIOS and `rom_path`; false (and why) when either cannot be read.
    bool load(const std::string& rom_path, std::string* error);
    // The battery image of the enabled chip, as a second run loads it.
    bool load_save(const std::vector<std::uint8_t>& image);
    std::vector<std::uint8_t> export_save() const;

    // Runs until the results block says "DONE" and then `frames_after`
    // more frames, so the verdict is on the published picture. Answers "" or
    // what went wrong (trap, time-out), with the PC.
    std::string run_until_done(std::uint64_t max_cycles, std::uint32_t frames_after = 2);
    // Cycles run; every instruction, stall and halted wait counts.
    std::uint64_t cycles() const { return cycles_; }

    // Results-block value `i` (0-based), and the number of values written.
    std::uint32_t result(std::uint32_t i);
    std::uint32_t result_count();

    gba::GbaBus& bus() { return bare_->bus(); }
    gba::GbaPpu& ppu() { return *ppu_; }
    armv4t::CpuState& cpu() { return bare_->cpu; }
    gba::SaveType save_type() const { return save_type_; }

    // Called before every step when set: a test's stand-in for the player.
    std::function<void(gba::GbaBus&)> on_step;

private:
    // One instruction (or one halted wait) with its hardware time; "" or an error.
    std::string step();
    std::string recent_pcs() const;
    void advance(std::uint32_t cycles);

    std::unique_ptr<BareMachine> bare_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    std::unique_ptr<gba::BiosImage> bios_;
    gba::SaveType save_type_ = gba::kSaveUnknown;
    std::uint64_t cycles_ = 0;
    // The last instructions run, for the error of a run gone astray.
    std::uint32_t recent_pc_[16] = {};
    std::uint32_t recent_next_ = 0;
};

} // namespace halvane::test
