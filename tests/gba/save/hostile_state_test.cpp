// Each hostile table must load without a crash, hang or stray access, and the
// chip must then take guest traffic.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gba/save/save_memory.hpp"
#include "hostile_cases.hpp"

namespace {

using gba::GbaSaveMemory;
using namespace halvane::test;

// Guest traffic on every chip: EEPROM requests and answers, Flash commands
// and reads, SRAM writes and reads across the whole save region.
void exercise_chip(GbaSaveMemory& save) {
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (unsigned bits : {6u, 14u}) {
        for (int b : halvane::test::eeprom_write_request(bits, 0x3FF, data))
            save.eeprom_write_bit(static_cast<std::uint16_t>(b));
        for (int b : halvane::test::eeprom_read_request(bits, 0x3FFF))
            save.eeprom_write_bit(static_cast<std::uint16_t>(b));
    }
    for (int i = 0; i < 200; ++i)
        save.eeprom_write_bit(1);
    for (int i = 0; i < 200; ++i)
        save.eeprom_read_bit();
    EXPECT_LE(save.eeprom_bits.size(), std::size_t{GbaSaveMemory::kEepromMaxRequestBits});

    auto cmd = [&](std::uint8_t c) {
        save.flash_write(0x5555, 0xAA);
        save.flash_write(0x2AAA, 0x55);
        save.flash_write(0x5555, c);
    };
    for (std::uint32_t offset : {0x0000u, 0x1234u, 0xFFFFu, 0xFFFFFFFFu}) {
        cmd(0xA0);
        save.flash_write(offset, 0x5A);
        save.flash_read(offset);
        cmd(0x80);
        cmd(0x30); // sector erase at 0x5555
        cmd(0xB0);
        save.flash_write(offset, 0xFF);
    }
    cmd(0x80);
    cmd(0x10);
    cmd(0x90);
    save.flash_read(0);
    save.flash_write(0, 0xF0);

    for (std::uint32_t offset : {0x0u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x1FFFFFFu, 0xFFFFFFFFu}) {
        save.sram_write(offset, 0x77);
        save.sram_read(offset);
    }
    save.export_sram();
    save.export_eeprom();
    save.export_flash();
}

TEST(SaveHostileState, LoadsAndSurvivesGuestTraffic) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        Sav0 table;
        c.edit(table);
        GbaSaveMemory save;
        load_table(save, table);
        EXPECT_EQ(save.sram_size, save.sram.size());
        EXPECT_EQ(save.flash_size, save.flash.size());
        EXPECT_LT(save.flash_bank, save.flash_banks);
        EXPECT_LE(save.eeprom_size, 8192u);
        exercise_chip(save);
        // What it saves must load back to a state that saves the same again.
        std::vector<std::uint8_t> first = halvane::test::state_of(save);
        GbaSaveMemory copy;
        gba::SnapshotReader r2 = halvane::test::reader_over(first);
        copy.load_state(r2);
        EXPECT_TRUE(r2.ok);
        std::vector<std::uint8_t> second = halvane::test::state_of(copy);
        GbaSaveMemory copy2;
        gba::SnapshotReader r3 = halvane::test::reader_over(second);
        copy2.load_state(r3);
        EXPECT_EQ(halvane::test::state_of(copy2), second);
    }
}

TEST(SaveHostileState, EmptySramDropsWritesAndReadsErased) {
    Sav0 table;
    table.sram_enabled = 1;
    table.sram_size = 32768;
    GbaSaveMemory save;
    load_table(save, table);
    ASSERT_TRUE(save.sram.empty());
    save.sram_write(0, 0x12);
    EXPECT_EQ(save.sram_read(0), 0xFF);
    EXPECT_EQ(save.dirty, 0);
}

} // namespace
