// The software BIOS applied to a CPU register record: what `bios_hle_swi` and
// `bios_hle_reset_registers` do, written against any record with the fields of
// the guest register record (R, cpsr, r13_bank, r14_bank), a guest memory and a
// 32-bit cycle charge, so the runtime passes g_cpu, its bus and runtime_tick.
#pragma once

#include "runtime/bios_hle/bios_hle.hpp"

#include <cstdint>

namespace halvane::bios_hle {

// Guest memory over six plain access functions, such as the translated-code bus functions.
class FunctionMemory final : public GuestMemory {
public:
    struct Functions {
        std::uint8_t (*read8)(std::uint32_t);
        std::uint16_t (*read16)(std::uint32_t);
        std::uint32_t (*read32)(std::uint32_t);
        void (*write8)(std::uint32_t, std::uint8_t);
        void (*write16)(std::uint32_t, std::uint16_t);
        void (*write32)(std::uint32_t, std::uint32_t);
    };
    explicit FunctionMemory(const Functions& f) : f_(f) {}

    std::uint8_t read8(std::uint32_t a) override { return f_.read8(a); }
    std::uint16_t read16(std::uint32_t a) override { return f_.read16(a); }
    std::uint32_t read32(std::uint32_t a) override { return f_.read32(a); }
    void write8(std::uint32_t a, std::uint8_t v) override { f_.write8(a, v); }
    void write16(std::uint32_t a, std::uint16_t v) override { f_.write16(a, v); }
    void write32(std::uint32_t a, std::uint32_t v) override { f_.write32(a, v); }

private:
    Functions f_;
};

// Runs SWI `number` on the record's R0-R3 and charges its cost through `tick`;
// false, with nothing touched and nothing charged, for a declined number.
template <class Cpu, class Tick>
bool run_on_cpu(Cpu& cpu, std::uint32_t number, GuestMemory& memory, Tick&& tick) {
    if (!implements(number))
        return false;
    Registers regs;
    for (int i = 0; i < 4; ++i)
        regs.r[i] = cpu.R[i];
    std::uint64_t cycles = 0;
    run_call(number, regs, memory, cycles);
    for (int i = 0; i < 4; ++i)
        cpu.R[i] = regs.r[i];
    charge_cycles(cycles, tick);
    return true;
}

// Register state of a boot that skips the BIOS intro, then an empty user interrupt vector
// and the identity BG2 and BG3 matrices.
template <class Cpu> void reset_registers(Cpu& cpu, std::uint32_t entry, GuestMemory& memory) {
    constexpr int kUserBank = 0, kIrqBank = 2, kSupervisorBank = 3;
    for (int i = 0; i < 13; ++i)
        cpu.R[i] = 0;
    cpu.R[13] = 0x03007F00u;
    cpu.R[14] = 0;
    cpu.R[15] = entry;
    cpu.cpsr = 0x1Fu; // System mode, ARM state, interrupts enabled
    cpu.r13_bank[kUserBank] = 0x03007F00u;
    cpu.r13_bank[kIrqBank] = 0x03007FA0u;
    cpu.r13_bank[kSupervisorBank] = 0x03007FE0u;
    cpu.r14_bank[kIrqBank] = 0;
    cpu.r14_bank[kSupervisorBank] = 0;
    memory.write32(0x03007FFCu, 0);
    // The console's boot leaves BG2 and BG3 unscaled; a bitmap mode shows
    // nothing but its first pixel with a zero matrix.
    for (const std::uint32_t matrix : {0x04000020u, 0x04000030u}) {
        memory.write16(matrix, 0x100);     // PA
        memory.write16(matrix + 6, 0x100); // PD
    }
}

} // namespace halvane::bios_hle
