// Cartridge loads of translated code copied from the image against the
// bus's own read: the same value wherever the image, the port's registers, a
// read hook, the save chip or the image's end could answer otherwise.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_view.h"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/runtime_abi.h"

namespace {

// Checks that cartridge loads made through the runtime give what a direct read on the bus gives.
// The fixture binds a bus to a small patterned image, and the tests then vary what could change an
// answer, such as hooks, the remap flag or a missing image, and walk the same addresses again.
// Plain loads are compared by value. Literal loads are also compared by the exec context they
// leave and by whether the inline path was open at all. The ROM hooks and the bound bus are
// global, so teardown clears them.
constexpr std::uint32_t kImageSize = 0x1000;

// Answers at image offset 0x200, mirrors included, and elsewhere returns 0 with out untouched. The
// xor makes a bypassed hook visible: the image word there, 0x2E211407, becomes 0x747B4E5D.
int hook32(std::uint32_t address, std::uint32_t value, std::uint32_t* out) {
    if ((address & 0xFFF) != 0x200)
        return 0;
    *out = value ^ 0x5A5A5A5Au;
    return 1;
}

// Uses another offset than the word hook, so the two can be told apart; the image halfword 0x1407
// becomes 0xB1A2.
int hook16(std::uint32_t address, std::uint16_t value, std::uint16_t* out) {
    if ((address & 0xFFF) != 0x300)
        return 0;
    *out = static_cast<std::uint16_t>(value ^ 0xA5A5u);
    return 1;
}

// A bus that answers reads its own way: its loads must never be copied.
struct OwnReads : gba::GbaBus {
    // One more than the base answer, so a word copied straight from the image fails the
    // comparison.
    std::uint32_t read32(std::uint32_t address) override {
        return gba::GbaBus::read32(address) + 1;
    }
    std::uint16_t read16(std::uint32_t address) override {
        return static_cast<std::uint16_t>(gba::GbaBus::read16(address) + 1);
    }
};

class RomLoads : public ::testing::Test {
protected:
    void attach(std::unique_ptr<gba::GbaBus> b) {
        halvane::runtime_reset_for_tests();
        bus = std::move(b);
        image.resize(kImageSize);
        // Neighbouring bytes differ, so a load at the wrong offset or rotation shows: offsets 0 to
        // 3 hold 0x07, 0x14, 0x21 and 0x2E. The pattern repeats every 256 bytes.
        for (std::uint32_t i = 0; i < kImageSize; ++i)
            image[i] = static_cast<std::uint8_t>(i * 13 + 7);
        // The bus borrows the vector's storage, so image must not be resized while bus->rom points
        // into it.
        bus->rom = image.data();
        bus->rom_size = image.size();
        bus->rom_remap.rom_size = image.size();
        runtime_attach_bus(bus.get());
        g_cpu.R[15] = 0x08000100;
    }
    void TearDown() override {
        gba::g_rom_read32_hook = nullptr;
        gba::g_rom_read16_hook = nullptr;
        // Unbinds while the bus still exists; the fixture's members are destroyed only after
        // TearDown.
        runtime_attach_bus(nullptr);
        halvane::runtime_reset_for_tests();
    }

    void expect_loads_as_the_bus_reads(const char* where) {
        const std::uint32_t addresses[] = {
            0x08000000,
            0x08000002,
            0x08000001,
            0x08000203, // aligned, halfway, odd
            0x080000C0,
            0x080000C4,
            0x080000C8, // the port's registers
            0x08000200,
            0x08000300, // hooked when a hook is in
            kImageSize - 4 + 0x08000000,
            kImageSize - 2 + 0x08000000,
            kImageSize - 1 + 0x08000000,
            kImageSize + 0x08000000, // the image's end and past it
            0x0A000010,
            0x0C000FFC,
            0x0D000004, // mirrors, the save chip's
            0x09FFFFFC,
        };
        for (const std::uint32_t a : addresses) {
            EXPECT_EQ(bus_read_u32(a), bus->read32(a)) << where << std::hex << " word at " << a;
            EXPECT_EQ(bus_read_u16(a), bus->read16(a)) << where << std::hex << " half at " << a;
        }
    }

    // A fast run's literal load (runtime_rom_run_ok at the run's head, the
    // bound per load, the image word and the exec context) wherever the
    // emitter lets one stay inline: what bus_read_u32 answers and leaves, or
    // the call. inline_somewhere: whether some address stays inline.
    void expect_literals_as_the_bus_reads(const char* where, bool inline_somewhere) {
        const std::uint32_t addresses[] = {0x08000000,
                                           0x08000204,
                                           0x08000300,
                                           0x08000200,
                                           kImageSize - 4 + 0x08000000,
                                           kImageSize - 2 + 0x08000000,
                                           kImageSize + 0x08000000,
                                           0x0A000010,
                                           0x0C000FFC,
                                           0x09FFFFFC};
        // Taken once for the whole list, as a run takes it at its head. It reflects the hooks,
        // remap and image of this moment, so every change of those needs a fresh call of this
        // function.
        const std::uint32_t run_ok = runtime_rom_run_ok();
        bool inlined = false;
        for (const std::uint32_t a : addresses) {
            bus->set_exec_context(0x100, false);
            const std::uint32_t want = bus_read_u32(a);
            const std::uint32_t pc = bus->cpu_pc;
            const std::uint8_t thumb = bus->cpu_thumb, bios = bus->bios_readable;
            // Back to the same starting context; otherwise what the reference read left behind
            // would hide an inline path that sets nothing.
            bus->set_exec_context(0x100, false);
            if (runtime_rom_fast_in(a, 4u, run_ok) == 0)
                continue;
            inlined = true;
            runtime_ram_run_context(g_cpu.R[15], 1u);
            EXPECT_EQ(runtime_rom_run_u32(a), want) << where << std::hex << " word at " << a;
            EXPECT_EQ(bus->cpu_pc, pc) << where;
            EXPECT_EQ(bus->cpu_thumb, thumb) << where;
            EXPECT_EQ(bus->bios_readable, bios) << where;
        }
        // Fails both ways: when no address went inline though some should, and when one did under
        // a condition that must close the path.
        EXPECT_EQ(inlined, inline_somewhere) << where;
    }

    std::unique_ptr<gba::GbaBus> bus;
    std::vector<std::uint8_t> image;
};

// Supplies no value, so its mere presence is what has to keep literals out of line.
int no_change(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*) {
    return 0;
}

TEST_F(RomLoads, LiteralsInFastRunsReadWhatTheBusReads) {
    attach(std::make_unique<gba::GbaBus>());
    expect_literals_as_the_bus_reads("plain: ", true);
    gba::g_rom_read32_hook = hook32;
    expect_literals_as_the_bus_reads("word read hook: ", false);
    gba::g_rom_read32_hook = nullptr;
    gba::g_rom_read16_hook = hook16;
    expect_literals_as_the_bus_reads("halfword read hook: ", false);
    gba::g_rom_read16_hook = nullptr;
    g_runtime_read_hook = no_change;
    expect_literals_as_the_bus_reads("read hook: ", false);
    g_runtime_read_hook = nullptr;
    bus->rom_remap.enabled = 1;
    expect_literals_as_the_bus_reads("block remap: ", false);
    bus->rom_remap.enabled = 0;
    // Comes last because the image is not put back afterwards.
    bus->rom = nullptr;
    expect_literals_as_the_bus_reads("no image: ", false);
}

TEST_F(RomLoads, ABusWithReadsOfItsOwnKeepsItsLiterals) {
    attach(std::make_unique<OwnReads>());
    expect_literals_as_the_bus_reads("own reads: ", false);
}

TEST_F(RomLoads, LoadsReadWhatTheBusReads) {
    attach(std::make_unique<gba::GbaBus>());
    expect_loads_as_the_bus_reads("plain: ");
    gba::g_rom_read32_hook = hook32;
    gba::g_rom_read16_hook = hook16;
    expect_loads_as_the_bus_reads("read hooks: ");
    gba::g_rom_read32_hook = nullptr;
    gba::g_rom_read16_hook = nullptr;
    bus->save.eeprom_enabled = 1;
    expect_loads_as_the_bus_reads("EEPROM: ");
    bus->save.eeprom_enabled = 0;
    bus->rom = nullptr;
    expect_loads_as_the_bus_reads("no image: ");
}

TEST_F(RomLoads, ABusWithReadsOfItsOwnIsAlwaysAsked) {
    attach(std::make_unique<OwnReads>());
    expect_loads_as_the_bus_reads("own reads: ");
}

} // namespace
