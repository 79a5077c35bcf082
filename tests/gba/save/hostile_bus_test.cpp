// The hostile tables again, then guest traffic of every width through the bus.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "gba/bus/bus.hpp"
#include "hostile_cases.hpp"

namespace {

using namespace halvane::test;

// Loads each hostile table into the save memory of a new bus and then sends guest traffic at it,
// where finishing without a crash is the main result. The addresses cover both save windows, the
// Flash unlock offsets and both ends of the EEPROM window.
void bus_traffic(gba::GbaBus& bus) {
    for (std::uint32_t address :
         {0x0E000000u, 0x0E005555u, 0x0E002AAAu, 0x0E00FFFFu, 0x0E010000u, 0x0FFFFFFFu}) {
        bus.write8(address, 0xAA);
        bus.write16(address, 0x5555);
        bus.write32(address, 0x80u);
        bus.write8(address, 0x30);
        bus.read8(address);
        bus.read16(address);
        bus.read32(address);
    }
    for (int i = 0; i < 100; ++i) {
        // The bits repeat as 0, 1, 1, 1, mixed with reads.
        bus.write16(0x0D000000, static_cast<std::uint16_t>(i & 3 ? 1 : 0));
        bus.read16(0x0DFFFFFE);
    }
    // One EEPROM read gives 68 answers, so 100 calls run past its end.
    for (int i = 0; i < 100; ++i)
        bus.read16(0x0D000000);
}

TEST(SaveHostileState, SurvivesBusReadsAndWrites) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        Sav0 table;
        c.edit(table);
        auto bus = std::make_unique<gba::GbaBus>();
        load_table(bus->save, table);
        bus_traffic(*bus);
        // 81 bits is the longest request, a 14-bit write.
        EXPECT_LE(bus->save.eeprom_bits.size(), 81u);
    }
}

TEST(SaveHostileState, EmptySramThroughTheBus) {
    Sav0 table;
    table.sram_enabled = 1;
    // The size claims 32 KiB while the table's `sram` stays empty.
    table.sram_size = 32768;
    auto bus = std::make_unique<gba::GbaBus>();
    load_table(bus->save, table);
    bus->write8(0x0E000000, 0x12);
    EXPECT_EQ(bus->read8(0x0E000000), 0xFF) << "no storage: erased, write dropped";
    EXPECT_EQ(bus->save.dirty, 0);
    EXPECT_EQ(bus->unmapped_count, 0u) << "the chip is on, so nothing is unmapped";
}

} // namespace
