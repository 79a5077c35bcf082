// Construction, wait-table binding, open bus, the unmapped report, and the two
// registers the bus itself keeps an eye on: memory control and WAITCNT.
#include "gba/bus/bus.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace gba {

// Null means ROM reads are not intercepted. While either hook is set, fetch_plain refuses
// cartridge fetches, so that those go through the full read and the hooks see them.
RomRead16Hook g_rom_read16_hook = nullptr;
RomRead32Hook g_rom_read32_hook = nullptr;

namespace {
// The bus whose tables live in the shared table, or null; there is one for the whole process.
GbaBus* g_bound_bus = nullptr;
}

namespace {
// A bus's video write count starts in an epoch of its own, so that a line
// composed from another bus's memories never matches.
std::atomic<std::uint64_t> g_video_write_epochs{0};
} // namespace

// The first bus starts at 1 << 40, the next at 2 << 40, which leaves 2^40 video writes before one
// bus's count could reach another's range.
GbaBus::GbaBus()
    : MemoryBus(armv4t::TimedBus{}), video_writes((g_video_write_epochs.fetch_add(1) + 1) << 40) {
    own_waits.reset_defaults();
    io.apu = &apu;
}

GbaBus::~GbaBus() {
    // The global tables keep what this bus left in them.
    if (g_bound_bus == this)
        g_bound_bus = nullptr;
}

void GbaBus::bind_runtime_waits(RuntimeWaitTable* shared) {
    if (shared == nullptr) {
        // The tables are copied home before the pointer moves, so the timing in force carries on
        // unchanged.
        if (waits != &own_waits) {
            own_waits = *waits;
            waits = &own_waits;
        }
        if (g_bound_bus == this)
            g_bound_bus = nullptr;
        return;
    }
    GbaBus* other = g_bound_bus;
    // The bus bound before must take its tables back before `*shared` is overwritten below, or it
    // would come home with this bus's timing.
    if (other != nullptr && other != this && other->waits != &other->own_waits) {
        other->own_waits = *other->waits;
        other->waits = &other->own_waits;
    }
    // A bus already using `shared` skips the copy and the notice. Otherwise the notice comes last,
    // once the table holds the new values.
    if (waits != shared) {
        *shared = *waits;
        waits = shared;
        runtime_waits_changed(shared);
    }
    g_bound_bus = this;
}

GbaBus* GbaBus::bound_bus() {
    return g_bound_bus;
}

void GbaBus::on_unmapped(std::uint32_t address, std::uint32_t value, bool is_write,
                         std::uint8_t width_bytes) {
    ++unmapped_count;
    // Looked up every time so a debugger can switch the log on mid-run.
    if (std::getenv("HALVANE_LOG_UNMAPPED") != nullptr)
        std::fprintf(stderr, "[gba:bus] UNMAPPED %s%u @ 0x%08x = 0x%x\n", is_write ? "W" : "R",
                     static_cast<unsigned>(width_bytes), address, value);
}

std::uint16_t GbaBus::image_half(std::uint32_t address) const {
    std::uint64_t at = 0;
    if (rom == nullptr || !rom_remap.translate(address & 0x1FFFFFF, 2, &at))
        return 0;
    // Put together from bytes, so the image needs no particular alignment in host memory.
    return static_cast<std::uint16_t>(rom[at] | (rom[at + 1] << 8));
}

std::uint32_t GbaBus::image_word(std::uint32_t address) const {
    std::uint64_t at = 0;
    if (rom == nullptr || !rom_remap.translate(address & 0x1FFFFFF, 4, &at))
        return 0;
    // The top byte is widened to unsigned first, because shifting 0x80 or more by 24 would run
    // into the sign bit of an int.
    return rom[at] | (rom[at + 1] << 8) | (rom[at + 2] << 16) |
           (static_cast<std::uint32_t>(rom[at + 3]) << 24);
}

std::uint32_t GbaBus::open_bus_value(std::uint32_t pc, bool thumb) const {
    // The prefetch runs two instructions ahead: for ARM code at 0x08000100 that is 0x08000108, for
    // Thumb 0x08000104.
    const std::uint32_t p = pc + (thumb ? 4u : 8u);
    std::uint32_t queued = 0;
    // A Thumb opcode fills both halves of the bus: 0x46C0 reads as 0x46C046C0. The queue goes
    // first because memory may have changed since the fetch.
    if (prefetched != nullptr && prefetched->last_fetched(p, thumb, &queued))
        return thumb ? (queued & 0xFFFFu) * 0x00010001u : queued;
    const bool in_rom = p >= 0x08000000 && p <= 0x0DFFFFFF;
    // Code in RAM and video memory floats what is stored after it.
    const std::uint32_t region = p >> 24;
    const bool in_ram = region == 0x02 || region == 0x03 || region == 0x06;
    if (thumb) {
        std::uint32_t h = 0;
        std::uint16_t stored = 0;
        if (p < kBiosSize)
            h = bios != nullptr ? bios->read16(p) : 0;
        else if (in_rom)
            h = image_half(p);
        else if (in_ram && fetch_plain(p & ~1u, &stored))
            h = stored;
        return h * 0x00010001u;
    }
    // Read from the image directly rather than through fetch_bios, so bios_readable has no say
    // here.
    if (p < kBiosSize)
        return bios != nullptr ? bios->read32(p) : 0;
    if (in_rom)
        return image_word(p);
    std::uint32_t stored = 0;
    if (in_ram && fetch_plain(p & ~3u, &stored))
        return stored;
    return 0;
}

std::uint32_t GbaBus::read_memory_control(std::uint32_t address, std::uint8_t width_bytes) const {
    // At power-on the register is 0x0D000020, so a byte read at lane 3 gives 0x0D.
    const std::uint32_t v = memory_control >> ((address & 3) * 8);
    if (width_bytes == 1)
        return v & 0xFF;
    if (width_bytes == 2)
        return v & 0xFFFF;
    return v;
}

void GbaBus::write_memory_control(std::uint32_t address, std::uint32_t value,
                                  std::uint8_t width_bytes) {
    const std::uint32_t shift = (address & 3) * 8;
    // Kept in 64 bits so that bits shifted past the top drop out in the cast. Storing the byte
    // 0x0E at lane 3 makes the mask 0xFF000000 and turns 0x0D000020 into 0x0E000020.
    const std::uint64_t width_mask = width_bytes == 1   ? 0xFF
                                     : width_bytes == 2 ? 0xFFFF
                                                        : 0xFFFFFFFF;
    const auto mask = static_cast<std::uint32_t>(width_mask << shift);
    memory_control =
        (memory_control & ~mask) |
        (static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) << shift) & mask);
    // The EWRAM wait sits in the top byte, so writes that miss it leave the tables alone.
    if (mask & 0xFF000000)
        waits->apply_memory_control(memory_control);
}

std::uint16_t GbaBus::waitcnt_register() const {
    return static_cast<std::uint16_t>(io.regs[gba::kRegWaitcnt] |
                                      (io.regs[gba::kRegWaitcnt + 1] << 8));
}

void GbaBus::on_waitcnt_write(std::uint32_t offset, std::uint8_t width_bytes) {
    // Returns unless the write overlaps one of the register's two bytes; a wider store that merely
    // covers them counts too.
    if (offset > gba::kRegWaitcnt + 1 || offset + width_bytes <= gba::kRegWaitcnt)
        return;
    std::uint16_t w = waitcnt_register();
    // Bits 13 and 15 do not exist in the register.
    if (w & 0xA000) {
        w &= 0x5FFF;
        // Written straight to the IO block, not through write_io, so this method is not entered
        // again.
        io.write16(gba::kRegWaitcnt, w, true);
    }
    waits->apply_waitcnt(w);
}

void GbaBus::reapply_wait_states() {
    waits->apply_waitcnt(waitcnt_register());
    // The register holds the wait inverted, so it is rebuilt from the table: a wait of 2 gives ~2
    // << 24, masked to 0x0D000000. The `memory_control` field itself is not changed.
    waits->apply_memory_control((~static_cast<std::uint32_t>(waits->n16[2]) << 24) & 0x0F000000);
}

} // namespace gba
