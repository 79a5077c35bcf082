#include "conform/device_machine.hpp"

#include "gba/rom_header.hpp"
#include "results.h"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/devices.hpp"
#include "support/bios_files.hpp"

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

    save_type_ = gba::detect_save_type_checked(b.rom, b.rom_size, nullptr, nullptr);
    switch (save_type_) {
    case gba::kSaveSram:
        b.save.configure_sram(32768);
        break;
    case gba::kSaveFlash64:
        b.save.configure_flash(65536);
        break;
    case gba::kSaveFlash128:
        b.save.configure_flash(131072);
        break;
    case gba::kSaveEeprom:
        b.save.configure_eeprom(8192);
        break;
    default:
        break;
    }
    b.rtc.detect(b.rom, b.rom_size);
    b.gpio.attach(&b.rtc);
    cycles_ = 0;
    return true;
}

bool DeviceMachine::load_save(const std::vector<std::uint8_t>& image) {
    gba::GbaSaveMemory& s = bus().save;
    if (s.sram_enabled)
        return s.load_sram(image.data(), image.size());
    if (s.flash_enabled)
        return s.load_flash(image.data(), image.size());
    if (s.eeprom_enabled)
        return s.load_eeprom(image.data(), image.size());
    return false;
}

std::vector<std::uint8_t> DeviceMachine::export_save() const {
    const gba::GbaSaveMemory& s = bare_->bus().save;
    if (s.sram_enabled)
        return s.export_sram();
    if (s.flash_enabled)
        return s.export_flash();
    return s.export_eeprom();
}

void DeviceMachine::advance(std::uint32_t cycles) {
    gba::GbaBus& b = bus();
    runtime_catch_up(&b, ppu_.get(), cycles);
    cycles_ += cycles;
    // The CPU waits out a DMA's bus time while the hardware runs on.
    while (b.io.dma_stall_cycles != 0) {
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
    if (b.io.halted != 0 && !b.io.end_halt_on_request()) {
        advance(catchup::next_event_distance(b, *ppu_));
        return "";
    }
    const std::uint32_t region = cpu.r[15] >> 24;
    if (region != 0x00 && region != 0x02 && region != 0x03 && region != 0x08)
        return "execution left BIOS, work RAM and ROM: R15 " + hex(cpu.r[15]) + recent_pcs();
    const armv4t::DecodedInsn insn = bare_->decode_current();
    recent_pc_[recent_next_++ % 16] = insn.pc | (cpu.current_mode() == armv4t::kModeIrq ? 1u : 0u);
    std::uint32_t c = 0;
    const armv4t::StepResult result = cpu.execute(b, insn, &c);
    if (result == armv4t::StepResult::SoftwareInterrupt) {
        cpu.enter_swi(insn.pc + (cpu.thumb ? 2 : 4));
    } else if (result == armv4t::StepResult::Undefined ||
               result == armv4t::StepResult::NotImplemented) {
        return std::string(armv4t::step_result_name(result)) + " at " + hex(insn.pc) + recent_pcs();
    }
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

std::string picture_is_pass(const gba::GbaPpu& ppu) {
    if (ppu.frame_width() != 240 || ppu.frame_height() != 160)
        return "the picture has margins";
    const std::uint8_t* p = ppu.present_buffer.data();
    // Green whatever the colour conversion: a bright green channel, dark red and blue.
    if (p[1] < 0xC0 || p[0] > 0x40 || p[2] > 0x40) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "pixel (0, 0) is #%02X%02X%02X, not green", p[0], p[1],
                      p[2]);
        return buf;
    }
    for (std::uint32_t i = 1; i < 240 * 160; ++i) {
        const std::uint8_t* q = p + 3 * i;
        if (q[0] != p[0] || q[1] != p[1] || q[2] != p[2]) {
            char buf[96];
            std::snprintf(buf, sizeof buf,
                          "pixel (%u, %u) is #%02X%02X%02X, pixel (0, 0) #%02X%02X%02X", i % 240,
                          i / 240, q[0], q[1], q[2], p[0], p[1], p[2]);
            return buf;
        }
    }
    return "";
}

std::string picture_shows_failed_case(const gba::GbaPpu& ppu, std::uint32_t case_number) {
    if (ppu.frame_width() != 240 || ppu.frame_height() != 160)
        return "the picture has margins";
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        return ppu.present_buffer.data() + 3 * (y * 240 + x);
    };
    const std::uint8_t* band = pixel(120, 20);
    if (band[0] < 0xC0 || band[1] > 0x40 || band[2] > 0x40)
        return "no red band on top";
    std::uint32_t shown = 0;
    for (std::uint32_t bit = 0; bit < 16; ++bit) {
        const std::uint8_t* p = pixel(15 * bit + 7, 100);
        const bool white = p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0;
        const bool black = p[0] < 0x40 && p[1] < 0x40 && p[2] < 0x40;
        if (!white && !black)
            return "stripe " + std::to_string(bit) +
                   " is neither white nor black: " + hex(p[0] << 16 | p[1] << 8 | p[2]);
        shown = (shown << 1) | (white ? 1u : 0u);
    }
    if (shown != case_number)
        return "the stripes show case " + hex(shown) + ", not " + hex(case_number);
    return "";
}

} // namespace halvane::test
