// Guest memory as translated code reaches it: the attached bus and picture
// chip, and the two records the bus functions feed for idle-loop elision and
// the hang watchdog. Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

// One per IO-region load, store of any width, load outside RAM, BIOS and
// ROM, ROM load at a cartridge-port register, and hardware catch-up.
extern "C" std::uint64_t g_runtime_io_accesses;

// The newest IO-region load.
struct RuntimeLastIo {
    std::uint32_t pc;
    std::uint32_t size;
    std::uint32_t addr;
};
extern RuntimeLastIo g_runtime_last_io;

// Called after every load; nonzero replaces the value with *out (preset to
// the loaded value), cut to the access width.
using RuntimeReadHook = int (*)(std::uint32_t pc, std::uint32_t addr, std::uint32_t size,
                                std::uint32_t value, std::uint32_t* out);
extern "C" RuntimeReadHook g_runtime_read_hook;

// The attached bus and picture chip (null when none); the cycle accounting
// reads them on every charge.
extern gba::GbaBus* g_runtime_bus;
extern gba::GbaPpu* g_runtime_ppu;

// Makes the bus the one translated code uses, binds it to g_runtime_waits and
// shows the IO block R15 and the cycle clock; null unbinds the bound bus, puts
// the power-on waits back and hides the CPU from the IO block again.
void runtime_attach_bus(gba::GbaBus* bus);
void runtime_attach_ppu(gba::GbaPpu* ppu);
gba::GbaBus* runtime_current_bus();
gba::GbaPpu* runtime_current_ppu();
