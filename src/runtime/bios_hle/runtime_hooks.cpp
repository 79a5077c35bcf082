#include "runtime/bios_hle/runtime_hooks.hpp"

#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/bios_hle/on_cpu.hpp"
#include "runtime/runtime_abi.h"

namespace {

std::uint32_t g_mode = halvane::bios_hle::kBackendTranslated;

// What BIOS reads from outside the BIOS return after a call has come back:
// the opcode the BIOS's SWI return prefetches. A call computed here runs no
// BIOS code, so it leaves the same latch the translated BIOS would.
constexpr std::uint32_t kSwiReturnLatch = 0xE3A02004; // mov r2, #4
// The same after the boot: the opcode prefetched behind its jump to the cartridge.
constexpr std::uint32_t kBootLatch = 0xE129F000; // msr cpsr_fc, r0

// Guest memory exactly as translated code reaches it.
halvane::bios_hle::FunctionMemory bus_memory() {
    return halvane::bios_hle::FunctionMemory(
        {bus_read_u8, bus_read_u16, bus_read_u32, bus_write_u8, bus_write_u16, bus_write_u32});
}

int take_swi(std::uint32_t number) {
    return bios_hle_swi(number) != 0 ? 1 : 0;
}

} // namespace

void bios_hle_set_mode(std::uint32_t mode) {
    g_mode = mode;
    g_runtime_swi_hook = mode == halvane::bios_hle::kBackendSoftware ? take_swi : nullptr;
}

std::uint32_t bios_hle_mode() {
    return g_mode;
}

std::uint32_t bios_hle_swi(std::uint32_t number) {
    halvane::bios_hle::FunctionMemory memory = bus_memory();
    if (!halvane::bios_hle::run_on_cpu(g_cpu, number, memory, runtime_tick))
        return 0;
    if (gba::GbaBus* bus = runtime_current_bus())
        bus->bios_latch = kSwiReturnLatch;
    return 1;
}

void bios_hle_reset_registers(std::uint32_t entry) {
    halvane::bios_hle::FunctionMemory memory = bus_memory();
    halvane::bios_hle::reset_registers(g_cpu, entry, memory);
    if (gba::GbaBus* bus = runtime_current_bus())
        bus->bios_latch = kBootLatch;
}
