// The six bus functions of translated code and the cycle rules of an access.
// RAM loads cost one region test, the exec context and a copy from the bus's
// arrays, cartridge image loads a copy from the image where the bus's read
// would do no more, BIOS and other ROM loads the virtual read; bookkeeping and
// catch-up stay on the IO and rare regions.
#include "runtime/abi/guest_memory.hpp"

#include <cstring>
#include <typeinfo>

#include "armv4t/op_kind.hpp"
#include "gba/bus/bus.hpp"
#include "gba/cpu_context.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/ram_view.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/watchdog/sampler.hpp"

std::uint64_t g_runtime_io_accesses = 0;
RuntimeLastIo g_runtime_last_io = {};
RuntimeReadHook g_runtime_read_hook = nullptr;
RuntimeRamView g_runtime_ram = {};

gba::GbaBus* g_runtime_bus = nullptr;
gba::GbaPpu* g_runtime_ppu = nullptr;

namespace {

gba::GbaBus*& g_bus = g_runtime_bus;
gba::GbaPpu*& g_ppu = g_runtime_ppu;

// The attached bus is of exactly the GbaBus class (no read of its own) and
// fast forms are on: halfword and word loads from the cartridge image copy
// from it as the bus's read would (fetch_plain: no port register, hook,
// remap past the image or save chip in the way), else the virtual read.
bool g_plain_rom_loads = false;

constexpr std::uint32_t kTraceOpenBusRead = 8;

bool timing_live() {
    return g_runtime_speculative == 0 && g_runtime_bridge_mode == 0;
}

void set_exec_context(gba::GbaBus& bus) {
    bus.set_exec_context(g_cpu.R[15], (g_cpu.cpsr & CPSR_T_BIT) != 0);
}

template <typename T> T bus_read(gba::GbaBus& bus, std::uint32_t addr) {
    if constexpr (sizeof(T) == 4)
        return bus.read32(addr);
    else if constexpr (sizeof(T) == 2)
        return bus.read16(addr);
    else
        return bus.read8(addr);
}

// EWRAM and IWRAM straight from the bus's arrays, decoded as the bus decodes
// them (the loads that translated code makes most); one that would run past
// the end is left to the bus, which wraps it.
template <typename T> T work_ram_load(gba::GbaBus& bus, std::uint32_t addr) {
    const bool ewram = (addr >> 24) == 0x02;
    const gba::MemoryRegion region = ewram ? gba::kRegionEwram : gba::kRegionIwram;
    const std::uint32_t size = ewram ? gba::kEwramSize : gba::kIwramSize;
    const std::uint32_t offset = gba::gba_region_offset(addr, region);
    if (offset > size - sizeof(T)) [[unlikely]]
        return bus_read<T>(bus, addr);
    T v;
    std::memcpy(&v, (ewram ? bus.ewram : bus.iwram) + offset, sizeof v);
    return v;
}

template <typename T> void bus_write(std::uint32_t addr, T value) {
    if (g_bus == nullptr)
        return;
    if constexpr (sizeof(T) == 4)
        g_bus->write32(addr, value);
    else if constexpr (sizeof(T) == 2)
        g_bus->write16(addr, value);
    else
        g_bus->write8(addr, value);
}

template <typename T> T guest_load(std::uint32_t addr) {
    constexpr std::uint32_t w = sizeof(T);
    const std::uint32_t region = addr >> 24;
    bool open_bus = false;
    bool work_ram = false;
    if (region == 0x04) {
        runtime_flush_pending(); // the IO register reads as of this very cycle
        g_runtime_last_io = {g_cpu.R[15], w, addr};
        ++g_runtime_io_accesses;
    } else if (region == 0x02 || region == 0x03) {
        work_ram = true; // RAM and BIOS loads end no polling loop by themselves
    } else if (addr <= 0x3FFF) {
        // the BIOS: nothing to count
    } else if (region < 0x08 || region > 0x0D) {
        ++g_runtime_io_accesses;
        open_bus = region > 0x0D;
    } else if ((addr & 0x1FFFFFF) - 0xC0 <= 11) {
        ++g_runtime_io_accesses; // the cartridge port's GPIO registers
    }

    std::uint32_t value = 0;
    if (g_bus != nullptr) {
        set_exec_context(*g_bus);
        if (work_ram) {
            value = work_ram_load<T>(*g_bus, addr);
        } else {
            T plain = 0;
            if constexpr (sizeof(T) >= 2) {
                if (g_plain_rom_loads && region - 0x08 <= 0x04 && g_bus->fetch_plain(addr, &plain))
                    value = plain;
                else
                    value = bus_read<T>(*g_bus, addr);
            } else {
                value = bus_read<T>(*g_bus, addr);
            }
        }
    }
    if (g_runtime_read_hook != nullptr) {
        std::uint32_t out = value;
        if (g_runtime_read_hook(g_cpu.R[15], addr, w, value, &out) != 0)
            value = static_cast<T>(out);
    }
    if (open_bus && g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceOpenBusRead, g_cpu.R[15], addr, value, w);
    return static_cast<T>(value);
}

template <typename T> void guest_store(std::uint32_t addr, T value) {
    if ((addr >> 24) == 0x04) {
        // Requests, their enables, a halt or a DMA stall may follow.
        runtime_fast_gate_dirty();
        if (timing_live()) {
            runtime_flush_pending();
            bus_write<T>(addr, value);
            ++g_runtime_io_accesses;
            runtime_resync(); // the store may have moved the next event
            return;
        }
    }
    bus_write<T>(addr, value);
    ++g_runtime_io_accesses;
    // Code that has run was stored over: the break check looks at it.
    if (g_bus != nullptr && g_bus->code_written != 0) [[unlikely]]
        runtime_fast_gate_dirty();
}

} // namespace

extern "C" {

std::uint32_t bus_read_u32(std::uint32_t addr) {
    return guest_load<std::uint32_t>(addr);
}
std::uint16_t bus_read_u16(std::uint32_t addr) {
    return guest_load<std::uint16_t>(addr);
}
std::uint8_t bus_read_u8(std::uint32_t addr) {
    return guest_load<std::uint8_t>(addr);
}
void bus_write_u32(std::uint32_t addr, std::uint32_t value) {
    guest_store<std::uint32_t>(addr, value);
}
void bus_write_u16(std::uint32_t addr, std::uint16_t value) {
    guest_store<std::uint16_t>(addr, value);
}
void bus_write_u8(std::uint32_t addr, std::uint8_t value) {
    guest_store<std::uint8_t>(addr, value);
}

std::uint32_t runtime_mem_cycles(std::uint32_t addr, std::uint32_t width,
                                 std::uint32_t sequential) {
    if (g_bus == nullptr)
        return 1;
    // The machine's own bus: no virtual call for every access.
    return g_bus->gba::GbaBus::access_cycles(addr, static_cast<std::uint8_t>(width & 0xFF),
                                             sequential != 0);
}

std::uint32_t runtime_prefetch_adjust3(std::uint32_t cycles, std::uint32_t pc,
                                       std::uint32_t thumb) {
    if (g_runtime_speculative != 0) {
        // A probe's guest calls must not move the prefetch head.
        RuntimeWaitTable scratch = g_runtime_waits;
        return scratch.prefetch_adjust(cycles, pc, thumb != 0) - cycles;
    }
    return g_runtime_waits.prefetch_adjust(cycles, pc, thumb != 0) - cycles;
}

std::uint32_t runtime_mul_cycles(std::uint32_t rs, std::uint32_t is_signed, std::uint32_t base) {
    return armv4t::multiply_cycles(rs, is_signed != 0, base);
}

std::uint32_t runtime_is_open_bus(std::uint32_t addr) {
    return addr > 0x0DFFFFFF ? 1u : 0u;
}

void runtime_trace_open_bus_read(std::uint32_t addr, std::uint32_t value, std::uint32_t size) {
    if (g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceOpenBusRead, g_cpu.R[15], addr, value, size);
}

void runtime_set_bus_exec_context(void) {
    if (g_bus != nullptr)
        set_exec_context(*g_bus);
}

} // extern "C"

void runtime_attach_bus(gba::GbaBus* bus) {
    g_bus = bus;
    g_plain_rom_loads =
        bus != nullptr && runtime_fast_blocks_on() && typeid(*bus) == typeid(gba::GbaBus);
    runtime_fast_gate_dirty();
    g_runtime_ram = {};
    // The inline stores find a code page from ewram: iwram must follow it.
    if (bus != nullptr && runtime_fast_blocks_on() && bus->iwram == bus->ewram + gba::kEwramSize)
        g_runtime_ram = {bus->ewram,
                         bus->iwram,
                         &bus->cpu_pc,
                         &bus->cpu_thumb,
                         &bus->bios_readable,
                         reinterpret_cast<void* const*>(&bus->observer),
                         bus->code_pages,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         &bus->code_regions};
    if (g_runtime_ram.ewram != nullptr && g_plain_rom_loads) {
        g_runtime_ram.rom = &bus->rom;
        g_runtime_ram.rom_size = &bus->rom_remap.rom_size;
        g_runtime_ram.remap_enabled = &bus->rom_remap.enabled;
        g_runtime_ram.rom_hook16 = reinterpret_cast<void* const*>(&gba::g_rom_read16_hook);
        g_runtime_ram.rom_hook32 = reinterpret_cast<void* const*>(&gba::g_rom_read32_hook);
        g_runtime_ram.palette = bus->palette;
        g_runtime_ram.vram = bus->vram;
        g_runtime_ram.oam = bus->oam;
        g_runtime_ram.video_writes = &bus->video_writes;
        g_runtime_ram.prefetched = reinterpret_cast<void* const*>(&bus->prefetched);
    }
    if (bus != nullptr) {
        bus->bind_runtime_waits(&g_runtime_waits);
        // The IO block's reports and capture name the running instruction.
        gba::set_cpu_context(&g_cpu.R[15], &g_runtime_clk);
    } else {
        if (gba::GbaBus* bound = gba::GbaBus::bound_bus())
            bound->bind_runtime_waits(nullptr);
        g_runtime_waits.reset_defaults();
        gba::set_cpu_context(nullptr, nullptr);
    }
    runtime_pc_sampler_start();
}

void runtime_attach_ppu(gba::GbaPpu* ppu) {
    g_ppu = ppu;
    runtime_fast_gate_dirty();
}

gba::GbaBus* runtime_current_bus() {
    return g_bus;
}

gba::GbaPpu* runtime_current_ppu() {
    return g_ppu;
}
