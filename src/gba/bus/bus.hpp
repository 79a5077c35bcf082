// The GBA system bus: owns the internal memories and, as value members, the IO
// block, the sound chip, the save memory and the cartridge devices; points at
// the BIOS image and the ROM bytes the run driver owns. Every guest access of
// any width lands here, is decoded by region and served from a memory or
// handed to its device; what nothing answers reads as open bus and is counted
// (and, with HALVANE_LOG_UNMAPPED set, logged) as unmapped.
//
// The bus holds pointers into itself, so it is built in place on the heap
// (std::make_unique) and never copied or moved. The accessors allocate
// nothing and take no lock; one guest thread uses the bus at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "armv4t/bus.hpp"
#include "armv4t/interpreter/prefetch_queue.hpp"
#include "gba/apu/apu.hpp"
#include "gba/bios_image.hpp"
#include "gba/bus/memory_map.hpp"
#include "gba/bus/runtime_waits.h"
#include "gba/cart/gpio_port.hpp"
#include "gba/cart/gyro.hpp"
#include "gba/cart/rom_remap.hpp"
#include "gba/cart/rtc.hpp"
#include "gba/cart/solar_sensor.hpp"
#include "gba/io/io.hpp"
#include "gba/save/save_memory.hpp"

namespace gba {

struct SnapshotReader;

// An optional watcher of writes the bus honours when one is installed.
class BusObserver {
public:
    virtual ~BusObserver() = default;
    // region: 0 EWRAM, 1 IWRAM, 2 PAL, 3 VRAM, 4 OAM, 5 anything else.
    // True vetoes the write.
    virtual bool on_write(std::uint8_t region, std::uint32_t offset, std::uint32_t address,
                          std::uint8_t width_bytes, std::uint32_t old_value,
                          std::uint32_t new_value) = 0;
    virtual void on_io_read(std::uint32_t /*address*/) {}
};

// Installed by tools only; nonzero means the read returns what the hook stored.
using RomRead16Hook = int (*)(std::uint32_t address, std::uint16_t value, std::uint16_t* out);
using RomRead32Hook = int (*)(std::uint32_t address, std::uint32_t value, std::uint32_t* out);
extern RomRead16Hook g_rom_read16_hook;
extern RomRead32Hook g_rom_read32_hook;

class MemoryBus : public armv4t::Bus {
protected:
    using armv4t::Bus::Bus;
};

class GbaBus : public MemoryBus {
public:
    static constexpr std::uint32_t kMemoryControlPowerOn = 0x0D000020;

    GbaBus();
    ~GbaBus() override;
    GbaBus(const GbaBus&) = delete;
    GbaBus& operator=(const GbaBus&) = delete;
    GbaBus(GbaBus&&) = delete;
    GbaBus& operator=(GbaBus&&) = delete;

    std::uint8_t read8(std::uint32_t address) override;
    std::uint16_t read16(std::uint32_t address) override;
    std::uint32_t read32(std::uint32_t address) override;
    void write8(std::uint32_t address, std::uint8_t value) override;
    void write16(std::uint32_t address, std::uint16_t value) override;
    void write32(std::uint32_t address, std::uint32_t value) override;

    std::uint32_t access_cycles(std::uint32_t address, std::uint8_t width_bytes,
                                bool sequential) override {
        return waits->access_cycles(address, width_bytes, sequential);
    }
    std::uint32_t wait_states(std::uint32_t address, bool is16, bool sequential) override {
        return waits->wait_states(address, is16, sequential);
    }
    std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) override {
        return waits->prefetch_adjust(cycles, pc, thumb);
    }

    // Counts the access and logs it when HALVANE_LOG_UNMAPPED is set.
    virtual void on_unmapped(std::uint32_t address, std::uint32_t value, bool is_write,
                             std::uint8_t width_bytes);

    // The exec context: whoever reads on behalf of an instruction at R15
    // stores it first, so BIOS protection and open bus see that instruction.
    void set_exec_context(std::uint32_t r15, bool thumb) {
        cpu_pc = r15;
        bios_readable = r15 < kBiosSize;
        cpu_thumb = thumb;
    }
    // Before each instruction run from the BIOS: what BIOS reads return once
    // it has handed control back is the last opcode it prefetched.
    void latch_bios_prefetch(std::uint32_t r15, bool thumb) {
        bios_latch = open_bus_value(r15, thumb);
    }

    // An aligned instruction fetch from the readable BIOS: true with what
    // read16/read32 would return. Unlike read32 it leaves `bios_last_word`,
    // the last word the code read as data: code run translated fetches
    // nothing, so a fetch must not count as a read.
    template <typename T> bool fetch_bios(std::uint32_t address, T* out) const {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4);
        if (address >= kBiosSize || bios == nullptr || bios_readable == 0)
            return false;
        if constexpr (sizeof(T) == 2)
            *out = bios->read16(address);
        else
            *out = bios->read32(address);
        return true;
    }

    // An aligned instruction fetch that RAM, the cartridge image or the
    // readable BIOS answers by itself: true with what read16/read32 of this
    // class would return (fetch_bios for the BIOS); false where the full
    // read must answer (other regions, the cartridge port's registers, a ROM
    // read hook, past the image). For the interpreter's fetch on a bus of
    // exactly this class.
    template <typename T> bool fetch_plain(std::uint32_t address, T* out) const {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4);
        const std::uint8_t* from;
        switch (address >> 24) {
        case 0x00:
            return fetch_bios(address, out);
        case 0x02:
            from = ewram + (address & (kEwramSize - 1));
            break;
        case 0x03:
            from = iwram + (address & (kIwramSize - 1));
            break;
        case 0x06:
            from = vram + vram_offset(address);
            break;
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C: {
            const std::uint32_t offset = address & 0x1FFFFFF;
            std::uint64_t at = 0;
            if (offset - 0xC0 < 0x10 || rom == nullptr || g_rom_read16_hook != nullptr ||
                g_rom_read32_hook != nullptr || !rom_remap.translate(offset, sizeof(T), &at))
                return false;
            from = rom + at;
            break;
        }
        default:
            return false;
        }
        std::memcpy(out, from, sizeof(T));
        return true;
    }

    // Pages of 64 bytes of EWRAM, IWRAM and video memory holding translated
    // code that has run, one bit each: the runtime marks them, and a store
    // to a marked page marks it written. Pages count from EWRAM's first
    // byte, IWRAM following at 0x40000 and video memory at 0x48000.
    static constexpr std::uint32_t kCodePageShift = 6;
    static constexpr std::uint32_t kNoCodePage = 0xFFFFFFFFu;
    static constexpr std::uint32_t kCodePageBytes =
        ((kEwramSize + kIwramSize + kVramSize) >> kCodePageShift) / 8;
    static std::uint32_t code_page_of(std::uint32_t address) {
        switch (address >> 24) {
        case 0x02:
            return (address & (kEwramSize - 1)) >> kCodePageShift;
        case 0x03:
            return (kEwramSize + (address & (kIwramSize - 1))) >> kCodePageShift;
        case 0x06:
            return (kEwramSize + kIwramSize + vram_offset(address)) >> kCodePageShift;
        default:
            return kNoCodePage;
        }
    }
    bool code_page_marked(std::uint32_t page) const {
        return ((code_pages[page >> 3] >> (page & 7)) & 1u) != 0;
    }
    // Marks a page (kNoCodePage: none), and its region in code_regions.
    void mark_code_page(std::uint32_t page) {
        if (page >= kCodePageBytes * 8)
            return;
        code_pages[page >> 3] |= static_cast<std::uint8_t>(1u << (page & 7));
        if (page < (kEwramSize >> kCodePageShift))
            code_regions |= 1u;
        else if (page < ((kEwramSize + kIwramSize) >> kCodePageShift))
            code_regions |= 2u;
    }
    void clear_code_pages() {
        std::memset(code_pages, 0, sizeof code_pages);
        code_regions = 0;
    }
    void note_store(std::uint32_t page) {
        if (code_page_marked(page)) [[unlikely]] {
            written_code_pages[page >> 3] |= static_cast<std::uint8_t>(1u << (page & 7));
            code_written = 1;
        }
    }

    // Before a store of the running instruction: the interpreter's queue
    // keeps the opcodes after it that the store goes over.
    void keep_fetched(std::uint32_t address, std::uint32_t width) {
        if (prefetched == nullptr)
            return;
        const bool thumb = cpu_thumb != 0;
        prefetched->keep_before_store(cpu_pc, thumb, address, width,
                                      [&](std::uint32_t a, std::uint32_t* out) {
                                          if (!thumb)
                                              return fetch_plain(a & ~3u, out);
                                          std::uint16_t half = 0;
                                          if (!fetch_plain(a & ~1u, &half))
                                              return false;
                                          *out = half;
                                          return true;
                                      });
    }

    // The opcode the CPU has prefetched after `pc`: what unmapped reads see.
    // The interpreter's queue answers while it holds that opcode (code may
    // have been rewritten since it was fetched); else the memory there.
    std::uint32_t open_bus_value(std::uint32_t pc, bool thumb) const;

    std::uint32_t read_memory_control(std::uint32_t address, std::uint8_t width_bytes) const;
    void write_memory_control(std::uint32_t address, std::uint32_t value, std::uint8_t width_bytes);
    // After an IO write of `width_bytes` at `offset`: when it touched WAITCNT,
    // clear bits 13 and 15 in the register and rebuild the cartridge waits.
    void on_waitcnt_write(std::uint32_t offset, std::uint8_t width_bytes);
    // After a state load: the tables again from WAITCNT and the EWRAM entry.
    void reapply_wait_states();

    // The "BUS0" savestate payload (state.cpp): memories, latches, counters,
    // the clock's and the remap device's state, memory control, EWRAM wait
    // and prefetch head. A short payload reads zeros and marks the reader.
    static constexpr std::uint32_t kStatePayloadSize = 0x608A4;
    void save_state(std::vector<std::uint8_t>& out) const;
    void load_state(SnapshotReader& in);

    // Non-null: the tables in force move into `shared` (a bus bound there
    // before takes its own tables back). Null: take the tables back home.
    void bind_runtime_waits(RuntimeWaitTable* shared);
    static GbaBus* bound_bus();

    // The sound driver's state as one JSON object appended to `out`, read
    // through the bus as the guest would see it (mp2k_status.cpp).
    void mp2k_describe_json(std::string& out);

    const BiosImage* bios = nullptr;
    const std::uint8_t* rom = nullptr;
    std::uint64_t rom_size = 0;
    std::uint8_t bios_readable = 1;
    std::uint8_t audio_shadow = 0; // for the sound chip's shadow mixer; the bus never reads it
    std::uint32_t bios_latch = 0;
    std::uint32_t cpu_pc = 0;
    std::uint8_t cpu_thumb = 0;
    armv4t::PrefetchQueue* prefetched = nullptr; // set by the interpreter's fetch
    std::uint8_t code_pages[kCodePageBytes] = {};
    // Bit 0: a page of EWRAM is marked, bit 1: one of IWRAM (clear: inline
    // stores there need no look at the pages).
    std::uint8_t code_regions = 0;
    std::uint8_t written_code_pages[kCodePageBytes] = {};
    std::uint8_t code_written = 0; // a store hit a marked page since the runtime looked
    RuntimeWaitTable own_waits{};
    RuntimeWaitTable* waits = &own_waits;
    std::uint32_t memory_control = kMemoryControlPowerOn;
    std::uint8_t ewram[kEwramSize] = {};
    std::uint8_t iwram[kIwramSize] = {};
    std::uint8_t palette[kPaletteSize] = {};
    std::uint8_t vram[kVramSize] = {};
    std::uint8_t oam[kOamSize] = {};
    GbaIo io;
    GbaApu apu;
    GbaSaveMemory save;
    RomRemapDevice rom_remap;
    GbaRtc rtc;
    GbaGyro gyro;
    GpioPort gpio;
    GbaSolarSensor solar;
    std::uint32_t bios_last_word = 0;
    std::uint64_t unmapped_count = 0;
    BusObserver* observer = nullptr;
    // Moves on every store into palette, VRAM or OAM by any path (the bus's
    // stores, so DMA too, a state load, note_video_write); each bus starts
    // from a value no other bus of the process used. The picture chip reuses
    // a line only while it stands still.
    std::uint64_t video_writes;
    // For code that writes palette, VRAM or OAM through the arrays.
    void note_video_write() { ++video_writes; }

private:
    template <typename T> T read_any(std::uint32_t address);
    template <typename T> void write_any(std::uint32_t address, T value);
    template <typename T> T read_bios(std::uint32_t offset);
    template <typename T> T read_io(std::uint32_t address);
    template <typename T> T read_rom(std::uint32_t address);
    template <typename T> T read_save(std::uint32_t address);
    template <typename T> T read_open_bus(std::uint32_t address);
    template <typename T> void write_io(std::uint32_t address, T value);
    template <typename T> void write_video_byte(MemoryRegion region, std::uint32_t offset, T value);
    template <typename T> void write_rom(std::uint32_t address, T value);
    template <typename T> void write_save(std::uint32_t address, T value);
    template <typename T>
    bool observer_vetoes(std::uint32_t address, MemoryRegion region, std::uint32_t offset, T value);
    std::uint16_t waitcnt_register() const;
    std::uint16_t image_half(std::uint32_t address) const;
    std::uint32_t image_word(std::uint32_t address) const;
};

static_assert(armv4t::overrides_timing<GbaBus>());

} // namespace gba
