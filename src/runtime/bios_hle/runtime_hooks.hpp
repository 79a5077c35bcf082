// The software BIOS as the runtime installs it: the backend selector, the SWI
// hook that computes calls on g_cpu through the translated-code bus functions
// and charges them through runtime_tick, and the register state of a boot that
// skips the BIOS intro. Guest thread only; the shell sets the mode once.
#pragma once

#include <cstdint>

#include "runtime/irq/irq_entry.hpp" // g_runtime_swi_hook, which mode 1 installs

// 1 installs the software BIOS as the SWI hook; any other value removes it.
void bios_hle_set_mode(std::uint32_t mode);
std::uint32_t bios_hle_mode();

// Runs SWI `number` natively and answers 1, or answers 0 and touches nothing.
std::uint32_t bios_hle_swi(std::uint32_t number);

// Registers of a booted BIOS with the PC at `entry`, and an empty user interrupt vector.
void bios_hle_reset_registers(std::uint32_t entry);
