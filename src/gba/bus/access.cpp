// Reads and writes by region and width. One template per direction serves the
// three widths; the per-width rules (open-bus shifts, the ROM pattern, the
// GPIO windows, byte writes to video memory) are spelled out where they differ.
#include <bit>
#include <cstring>

#include "gba/bus/bus.hpp"
#include "gba/io/registers.hpp"

namespace gba {

static_assert(std::endian::native == std::endian::little,
              "guest memories are copied as host integers");

namespace {

template <typename T> constexpr std::uint32_t kWidth = sizeof(T);

// Mirrors an address into a memory whose size is a power of two; `mask` must be that size minus
// one.
struct MaskMap {
    std::uint32_t mask;
    std::uint32_t operator()(std::uint32_t address) const { return address & mask; }
};

// Video memory is not a power of two in size, so a mask cannot mirror it and vram_offset does the
// folding.
struct VramMap {
    std::uint32_t operator()(std::uint32_t address) const { return vram_offset(address); }
};

// An access that would run past the end of a memory wraps byte by byte
// inside it, the way the address decode mirrors it.
template <typename T, typename Map>
T load(const std::uint8_t* mem, std::uint32_t size, std::uint32_t offset, std::uint32_t address,
       Map map) {
    T v;
    // Reads come in unaligned, so the wrap can happen: a 32-bit read at IWRAM offset 0x7FFE
    // exceeds 0x7FFC and takes bytes 0x7FFE, 0x7FFF, 0 and 1 in the loop. The map is applied to
    // the full address of each byte, not to `offset`.
    if (offset <= size - kWidth<T>) {
        std::memcpy(&v, mem + offset, sizeof v);
        return v;
    }
    v = 0;
    for (std::uint32_t i = 0; i < kWidth<T>; ++i)
        v |= static_cast<T>(static_cast<T>(mem[map(address + i)]) << (8 * i));
    return v;
}

template <typename T, typename Map>
void store(std::uint8_t* mem, std::uint32_t size, std::uint32_t offset, std::uint32_t address,
           T value, Map map) {
    if (offset <= size - kWidth<T>) {
        std::memcpy(mem + offset, &value, sizeof value);
        return;
    }
    for (std::uint32_t i = 0; i < kWidth<T>; ++i)
        mem[map(address + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The multiplication copies the byte into every lane: 0x5A * 0x01010101 is 0x5A5A5A5A.
template <typename T> T replicate_byte(std::uint8_t b) {
    if constexpr (sizeof(T) == 1)
        return b;
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(b * 0x0101u);
    else
        return static_cast<T>(b * 0x01010101u);
}

// Offsets 0xC4-0xC9 hold the GPIO registers; an access answers from the port
// when it lies wholly inside them.
template <typename T> bool in_gpio_window(std::uint32_t offset) {
    // One unsigned comparison tests both ends, since an offset below 0xC4 wraps to a huge number.
    // For a 32-bit access the limit is 2: 0xC6 passes, ending at 0xC9, while 0xC7 would end at
    // 0xCA and fails.
    return offset - 0xC4 <= 6 - kWidth<T>;
}

bool is_memory_control(std::uint32_t io_offset) {
    // Masking to 16 bits makes the register repeat every 64 KiB of the IO region, so offset
    // 0x10800 matches as 0x800 does. The unsigned subtraction rejects offsets below 0x800 as well.
    return (io_offset & 0xFFFF) - 0x800 < 4;
}

} // namespace

// The templates are private and defined below; these six overrides instantiate them, one for each
// direction and width.
std::uint8_t GbaBus::read8(std::uint32_t address) {
    return read_any<std::uint8_t>(address);
}
std::uint16_t GbaBus::read16(std::uint32_t address) {
    return read_any<std::uint16_t>(address);
}
std::uint32_t GbaBus::read32(std::uint32_t address) {
    return read_any<std::uint32_t>(address);
}
void GbaBus::write8(std::uint32_t address, std::uint8_t value) {
    write_any<std::uint8_t>(address, value);
}
void GbaBus::write16(std::uint32_t address, std::uint16_t value) {
    write_any<std::uint16_t>(address, value);
}
void GbaBus::write32(std::uint32_t address, std::uint32_t value) {
    write_any<std::uint32_t>(address, value);
}

// Unlike write_any, this does not align the address: each handler receives the low bits and deals
// with them by its own rule.
template <typename T> T GbaBus::read_any(std::uint32_t address) {
    const MemoryRegion region = gba_region_of(address);
    const std::uint32_t offset = gba_region_offset(address, region);
    switch (region) {
    case kRegionBios:
        return read_bios<T>(offset);
    case kRegionEwram:
        return load<T>(ewram, kEwramSize, offset, address, MaskMap{kEwramSize - 1});
    case kRegionIwram:
        return load<T>(iwram, kIwramSize, offset, address, MaskMap{kIwramSize - 1});
    case kRegionIo:
        return read_io<T>(address);
    case kRegionPal:
        return load<T>(palette, kPaletteSize, offset, address, MaskMap{kPaletteSize - 1});
    case kRegionVram:
        return load<T>(vram, kVramSize, offset, address, VramMap{});
    case kRegionOam:
        return load<T>(oam, kOamSize, offset, address, MaskMap{kOamSize - 1});
    case kRegionRom:
        return read_rom<T>(address);
    case kRegionSave:
        return read_save<T>(address);
    default:
        return read_open_bus<T>(address);
    }
}

template <typename T> T GbaBus::read_bios(std::uint32_t offset) {
    if (bios != nullptr && bios_readable) {
        if constexpr (sizeof(T) == 1) {
            return bios->read8(offset);
        } else if constexpr (sizeof(T) == 2) {
            return bios->read16(offset);
        } else {
            // A 32-bit read alone updates bios_last_word; narrower ones leave it, as does
            // fetch_bios.
            bios_last_word = bios->read32(offset);
            return bios_last_word;
        }
    }
    // Protected: the last opcode the BIOS fetched, at the byte lanes addressed.
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(bios_latch >> ((offset & 3) * 8));
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(bios_latch >> ((offset & 2) * 8));
    else
        return bios_latch;
}

template <typename T> T GbaBus::read_io(std::uint32_t address) {
    // The observer hears of the read before the register is touched, so it runs ahead of anything
    // the read itself may change.
    if (observer != nullptr)
        observer->on_io_read(address);
    const std::uint32_t offset = address - kIoBase;
    // Memory control lives in the bus, not in the IO block, so it has to be picked out before `io`
    // is asked.
    if (is_memory_control(offset))
        return static_cast<T>(read_memory_control(address, kWidth<T>));
    if constexpr (sizeof(T) == 1)
        return io.read8(offset);
    else if constexpr (sizeof(T) == 2)
        return io.read16(offset);
    else
        return io.read32(offset);
}

template <typename T> T GbaBus::read_rom(std::uint32_t address) {
    // The mask folds the three cartridge windows, starting at 0x08, 0x0A and 0x0C, onto one 32 MiB
    // offset.
    const std::uint32_t offset = address & 0x1FFFFFF;
    // Unless the port is readable and has a device enabled, the read carries on to the image bytes
    // at these offsets.
    if (in_gpio_window<T>(offset) && gpio.readable && gpio.any_enabled()) {
        T v = 0;
        for (std::uint32_t i = 0; i < kWidth<T>; ++i)
            v |= static_cast<T>(static_cast<T>(gpio.read(offset + i) & 0xFF) << (8 * i));
        return v;
    }
    // The full address is tested because the offset no longer tells 0x0D from 0x09 or 0x0B. This
    // comes before the image, so an enabled EEPROM answers even where the ROM reaches that far.
    // Each read takes one bit, whatever its width.
    if (save.eeprom_enabled && (address >> 24) == 0x0D)
        return static_cast<T>(save.eeprom_read_bit());
    std::uint64_t at = 0;
    if (rom != nullptr && rom_remap.translate(offset, kWidth<T>, &at)) {
        T v;
        std::memcpy(&v, rom + at, sizeof v);
        // The hooks see the value already read from the image and may replace it. They are not
        // asked for byte reads, nor where translate refuses the access.
        if constexpr (sizeof(T) == 2) {
            T hooked = 0;
            if (g_rom_read16_hook != nullptr && g_rom_read16_hook(address, v, &hooked))
                return hooked;
        } else if constexpr (sizeof(T) == 4) {
            T hooked = 0;
            if (g_rom_read32_hook != nullptr && g_rom_read32_hook(address, v, &hooked))
                return hooked;
        }
        return v;
    }
    // Past the image the cartridge bus still carries the halfword address.
    const std::uint32_t h = offset >> 1;
    // At offset 0x1000002, h is 0x800001: a halfword read gives 0x0001 and a word read 0x00020001,
    // the second half being the next halfword's address. An odd byte takes bits 8-15 of h.
    if constexpr (sizeof(T) == 1)
        return static_cast<T>((offset & 1) ? (h >> 8) : h);
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(h);
    else
        return (h & 0xFFFF) | (((h + 1) & 0xFFFF) << 16);
}

template <typename T> T GbaBus::read_save(std::uint32_t address) {
    const std::uint32_t offset = address - 0x0E000000;
    std::uint8_t b;
    // SRAM is asked before flash, so it wins if both are enabled; write_save keeps the same order.
    if (save.sram_enabled) {
        b = save.sram_read(offset);
    } else if (save.flash_enabled) {
        b = save.flash_read(offset);
    } else {
        // No chip drives the save bus: its data lines float high.
        const T floating = replicate_byte<T>(0xFF);
        on_unmapped(address, floating, false, kWidth<T>);
        return floating;
    }
    // The chip answers with one byte, which a wider read sees repeated in every lane.
    return replicate_byte<T>(b);
}

template <typename T> T GbaBus::read_open_bus(std::uint32_t address) {
    // The value depends on cpu_pc and cpu_thumb, so set_exec_context must have run for the
    // instruction doing the read. The report gets the whole 32-bit value, before the lanes are
    // picked.
    const std::uint32_t v = open_bus_value(cpu_pc, cpu_thumb);
    on_unmapped(address, v, false, kWidth<T>);
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(v >> ((address & 3) * 8));
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(v >> ((address & 2) * 8));
    else
        return v;
}

template <typename T>
bool GbaBus::observer_vetoes(std::uint32_t address, MemoryRegion region, std::uint32_t offset,
                             T value) {
    const std::uint8_t* mem = nullptr;
    std::uint32_t size = 0;
    // Starts as "anything else" in the numbering of BusObserver::on_write; regions without a case
    // below keep it and have no memory to look at.
    std::uint8_t r = 5;
    switch (region) {
    case kRegionEwram:
        r = 0, mem = ewram, size = kEwramSize;
        break;
    case kRegionIwram:
        r = 1, mem = iwram, size = kIwramSize;
        break;
    case kRegionPal:
        r = 2, mem = palette, size = kPaletteSize;
        break;
    case kRegionVram:
        r = 3, mem = vram, size = kVramSize;
        break;
    case kRegionOam:
        r = 4, mem = oam, size = kOamSize;
        break;
    default:
        break;
    }
    T old = 0;
    // The old value stays 0 for regions not backed by an array, so an observer cannot take 0 there
    // as the previous contents.
    if (mem != nullptr && offset <= size - kWidth<T>)
        std::memcpy(&old, mem + offset, sizeof old);
    return observer->on_write(r, offset, address, kWidth<T>, old, value);
}

template <typename T> void GbaBus::write_any(std::uint32_t address, T value) {
    const MemoryRegion region = gba_region_of(address);
    // Stores arrive with the instruction's own address. Only the 8-bit save
    // bus sees its low bits; everywhere else the access is aligned.
    if (region != kRegionSave)
        address &= ~(kWidth<T> - 1);
    const std::uint32_t offset = gba_region_offset(address, region);
    // Asked before anything changes: a veto leaves the memories, the page marks, the video count
    // and the prefetch queue as they were. The observer sees the aligned address.
    if (observer != nullptr && observer_vetoes<T>(address, region, offset, value))
        return;
    // Must precede the store, because the queue reads the old opcodes from memory before they are
    // overwritten.
    keep_fetched(address, kWidth<T>);
    switch (region) {
    case kRegionBios:
        return;
    case kRegionEwram:
        // One page is enough to note: the access is aligned and at most 4 bytes, so it cannot
        // straddle two 64-byte pages.
        note_store(offset >> kCodePageShift);
        return store<T>(ewram, kEwramSize, offset, address, value, MaskMap{kEwramSize - 1});
    case kRegionIwram:
        // IWRAM pages follow those of EWRAM, as in code_page_of: offset 0x40 is page (0x40000 +
        // 0x40) >> 6 = 0x1001. The two numberings must agree, or stores over translated code go
        // unnoticed.
        note_store((kEwramSize + offset) >> kCodePageShift);
        return store<T>(iwram, kIwramSize, offset, address, value, MaskMap{kIwramSize - 1});
    case kRegionIo:
        return write_io<T>(address, value);
    case kRegionVram:
        note_store((kEwramSize + kIwramSize + offset) >> kCodePageShift);
        [[fallthrough]];
    case kRegionPal:
    case kRegionOam:
        // Counted even when the byte store below turns out to be lost; an extra step costs a
        // reused line but never leaves a stale one.
        note_video_write();
        if constexpr (sizeof(T) == 1) {
            return write_video_byte<T>(region, offset, value);
        } else {
            if (region == kRegionPal)
                return store<T>(palette, kPaletteSize, offset, address, value,
                                MaskMap{kPaletteSize - 1});
            if (region == kRegionVram)
                return store<T>(vram, kVramSize, offset, address, value, VramMap{});
            return store<T>(oam, kOamSize, offset, address, value, MaskMap{kOamSize - 1});
        }
    case kRegionRom:
        return write_rom<T>(address, value);
    case kRegionSave:
        return write_save<T>(address, value);
    default:
        on_unmapped(address, value, true, kWidth<T>);
        return;
    }
}

// Video memory sits on a 16-bit bus: a byte store to palette or background
// VRAM lands in both halves of its halfword, and one to OBJ VRAM or OAM is lost.
template <typename T>
void GbaBus::write_video_byte(MemoryRegion region, std::uint32_t offset, T value) {
    // Stays null when the store is to be dropped, which covers OAM without a case of its own.
    std::uint8_t* mem = nullptr;
    if (region == kRegionPal) {
        mem = palette;
    } else if (region == kRegionVram) {
        // From mode 3 on, background memory reaches to 0x14000; in modes 0-2 it ends at 0x10000. A
        // byte stored at offset 0x12000 therefore lands in mode 3 and is lost in mode 0.
        const bool bitmap_mode = (io.regs[kRegDispcnt] & kDispcntMode) >= 3;
        if (offset < (bitmap_mode ? 0x14000u : 0x10000u))
            mem = vram;
    }
    if (mem == nullptr)
        return;
    // A byte stored at offset 0x101 fills both 0x100 and 0x101.
    const std::uint32_t half = offset & ~1u;
    mem[half] = static_cast<std::uint8_t>(value);
    mem[half + 1] = static_cast<std::uint8_t>(value);
}

template <typename T> void GbaBus::write_io(std::uint32_t address, T value) {
    const std::uint32_t offset = address - kIoBase;
    if (is_memory_control(offset)) {
        write_memory_control(address, value, kWidth<T>);
        return;
    }
    if constexpr (sizeof(T) == 1)
        io.write8(offset, value);
    else if constexpr (sizeof(T) == 2)
        io.write16(offset, value, true);
    else
        io.write32(offset, value);
    // Has to follow the IO write, since it reads WAITCNT back from the register bytes to rebuild
    // the waits.
    on_waitcnt_write(offset, kWidth<T>);
}

template <typename T> void GbaBus::write_rom(std::uint32_t address, T value) {
    const std::uint32_t offset = address & 0x1FFFFFF;
    // The remap device's registers are tried before the GPIO port and the EEPROM. A byte store to
    // them is only reported as unmapped.
    if (rom_remap.enabled && RomRemapDevice::is_register(address)) {
        if constexpr (sizeof(T) == 1)
            on_unmapped(address, value, true, 1);
        else if constexpr (sizeof(T) == 2)
            rom_remap.write16(address, value);
        else
            rom_remap.write32(address, value);
        return;
    }
    // `readable` is not asked here, as it gates reads alone; a store reaches the port while it is
    // switched to write-only.
    if (in_gpio_window<T>(offset) && gpio.any_enabled()) {
        gpio.write(offset, static_cast<std::uint16_t>(value & 0xFF));
        return;
    }
    if (save.eeprom_enabled && (address >> 24) == 0x0D) {
        // The EEPROM is serial, so each store hands over a single bit, whatever its width.
        save.eeprom_write_bit(static_cast<std::uint16_t>(value));
        return;
    }
    on_unmapped(address, value, true, kWidth<T>);
}

// The save bus is 8 bits wide: a wider store puts on it the byte of its value
// that travels on the addressed lane, at the exact address.
template <typename T> void GbaBus::write_save(std::uint32_t address, T value) {
    const std::uint32_t offset = address - 0x0E000000;
    // Works because write_any leaves save addresses unaligned: storing the word 0x44332211 at
    // 0x0E000002 shifts by 16 and sends 0x33 to offset 2.
    const auto b = static_cast<std::uint8_t>(value >> (8 * (address & (kWidth<T> - 1))));
    if (save.sram_enabled)
        save.sram_write(offset, b);
    else if (save.flash_enabled)
        save.flash_write(offset, b);
    else
        on_unmapped(address, value, true, kWidth<T>);
}

} // namespace gba
