// The "SAV0" payload: layout, round trip, short payloads and range checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gba/save/save_memory.hpp"
#include "sav0_builder.hpp"

namespace {

using gba::GbaSaveMemory;
using halvane::test::reader_over;
using halvane::test::Sav0;
using halvane::test::state_of;

// Checks saving and loading from both sides: payloads saved by a real memory pin the layout and
// the round trip, and payloads built with Sav0 supply cuts, lengths and values that a normal save
// would not hold. load() runs one payload through a reader and can report whether the reader
// stayed ok, which is separate from what the memory then contains. busy_memory() provides a state
// whose fields mostly differ from a fresh one, so a lost or overwritten field shows up when
// state_of() is compared before and after.
void load(GbaSaveMemory& save, const std::vector<std::uint8_t>& bytes, bool* ok = nullptr) {
    gba::SnapshotReader r = reader_over(bytes);
    save.load_state(r);
    if (ok)
        *ok = r.ok;
}

// A memory with every chip holding something and requests in flight.
GbaSaveMemory busy_memory() {
    GbaSaveMemory save;
    save.configure_flash(131072);
    save.configure_sram(32768);
    save.configure_eeprom(512);
    for (std::uint32_t i = 0; i < 512; ++i)
        save.eeprom[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    // The stride puts the value 97 at flash[97], which the layout test looks for in the payload.
    for (std::uint32_t i = 0; i < save.flash.size(); i += 97)
        save.flash[i] = static_cast<std::uint8_t>(i);
    for (std::uint32_t i = 0; i < save.sram.size(); i += 13)
        save.sram[i] = static_cast<std::uint8_t>(i >> 3);
    // Bits 1,0 open a write request and the third is its first address bit, so three bits stay
    // held and L is 3 in the payload.
    save.eeprom_write_bit(1);
    save.eeprom_write_bit(0);
    save.eeprom_write_bit(1);
    // Set directly, because an unfinished write request would not itself leave a read address
    // behind.
    save.eeprom_read_addr = 24;
    save.eeprom_bits_answered = 0;
    save.flash_state = 2;
    save.flash_id_mode = 1;
    save.flash_bank = 1;
    save.dirty = 1;
    return save;
}

TEST(SaveState, LayoutPinsFieldPositions) {
    GbaSaveMemory save = busy_memory();
    std::vector<std::uint8_t> bytes = state_of(save);
    // B is where the fields after the held bits start, 8214 + 3 = 8217. From there 9 bytes finish
    // the EEPROM part and 22 hold the Flash fields with their length, so Flash data starts at B +
    // 31. C is the SRAM part, whose data follows 13 bytes of fields.
    const std::size_t L = 3, F = 131072, S = 32768, B = 8214 + L, C = B + 31 + F;
    ASSERT_EQ(bytes.size(), C + 13 + S);
    // Also used on the 8-byte sizes, where it sees just their low half. The top byte is widened
    // before the shift so that a value of 0x80 or more does not go through a signed int.
    auto u32_at = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    EXPECT_EQ(bytes[0], 1) << "eeprom_enabled";
    EXPECT_EQ(bytes[1], 1) << "dirty";
    EXPECT_EQ(u32_at(2), 512u) << "eeprom_size";
    EXPECT_EQ(u32_at(10), 6u) << "eeprom_addr_bits";
    EXPECT_EQ(u32_at(14), 63u) << "eeprom_block_mask";
    EXPECT_EQ(bytes[18 + 1], 1 ^ 0x5A) << "eeprom[1]";
    EXPECT_EQ(u32_at(8210), L);
    EXPECT_EQ(bytes[8214 + 2], 1) << "third held bit";
    EXPECT_EQ(u32_at(B + 1), 24u) << "eeprom_read_addr";
    EXPECT_EQ(bytes[B + 9], 1) << "flash_enabled";
    EXPECT_EQ(u32_at(B + 10), F) << "flash_size";
    EXPECT_EQ(u32_at(B + 18), 2u) << "flash_banks";
    EXPECT_EQ(bytes[B + 22], 0xC2);
    EXPECT_EQ(bytes[B + 23], 0x09);
    EXPECT_EQ(bytes[B + 24], 2) << "flash_state";
    EXPECT_EQ(bytes[B + 26], 1) << "flash_bank";
    EXPECT_EQ(u32_at(B + 27), F);
    EXPECT_EQ(bytes[B + 31 + 97], 97) << "flash[97]";
    EXPECT_EQ(bytes[C], 1) << "sram_enabled";
    EXPECT_EQ(u32_at(C + 1), S) << "sram_size";
    EXPECT_EQ(u32_at(C + 9), S);
    EXPECT_EQ(bytes[C + 13 + 13], 13 >> 3) << "sram[13]";
}

TEST(SaveState, RoundTripRestoresEverything) {
    GbaSaveMemory save = busy_memory();
    std::vector<std::uint8_t> bytes = state_of(save);
    GbaSaveMemory copy;
    bool ok = false;
    load(copy, bytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(state_of(copy), bytes);
    // The restored request carries on where it stopped: 1,0 is a write request.
    EXPECT_EQ(copy.eeprom_bits, (std::vector<std::uint8_t>{1, 0, 1}));
    // With id mode on, offset 1 answers with the device code instead of the Flash contents, so
    // this shows that the mode itself came back.
    EXPECT_EQ(copy.flash_read(1), 0x09) << "id mode restored";
}

TEST(SaveState, PayloadEndingAfterEepromKeepsFlashAndSram) {
    GbaSaveMemory source = busy_memory();
    std::vector<std::uint8_t> bytes = state_of(source);
    // Cuts exactly before flash_enabled, at 8214 + 3 + 9 = 8226. This is an accepted end of a
    // payload, so the reader must stay ok, unlike the cuts inside a field or block in the next
    // test.
    bytes.resize(8214 + source.eeprom_bits.size() + 9);

    GbaSaveMemory save;
    // Both sizes differ from those in the source (131072 and 32768), so a value taken from the
    // payload could not pass for a kept one.
    save.configure_flash(65536);
    save.flash[5] = 0x44;
    save.configure_sram(65536);
    save.sram[6] = 0x66;
    bool ok = false;
    load(save, bytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(save.eeprom_enabled, 1);
    EXPECT_EQ(save.eeprom[1], 1 ^ 0x5A);
    EXPECT_EQ(save.flash_enabled, 1);
    EXPECT_EQ(save.flash_size, 65536u);
    EXPECT_EQ(save.flash[5], 0x44) << "Flash kept";
    EXPECT_EQ(save.sram_size, 65536u);
    EXPECT_EQ(save.sram[6], 0x66) << "SRAM kept";
}

TEST(SaveState, CutInsideAVectorReadsZerosWithoutAdvancing) {
    Sav0 table;
    table.flash_enabled = 1;
    table.flash_size = 65536;
    table.flash.assign(65536, 0x77);
    // A cut Flash block is not consumed, so the SRAM fields are read from its
    // first 13 bytes: zeros there keep the SRAM part empty and within its cap.
    std::fill(table.flash.begin(), table.flash.begin() + 13, 0);
    table.sram_enabled = 1;
    table.sram_size = 32768;
    table.sram.assign(32768, 0x55);
    table.bits = {1, 1, 0};
    std::vector<std::uint8_t> full = table.bytes();
    // The 22 bytes are flash_enabled (1), size (8), banks (4), five single-byte fields and the
    // length (4). The 13 on the next line are sram_enabled (1), size (8) and length (4).
    const std::size_t flash_data = table.eeprom_part_end() + 22;
    const std::size_t sram_data = flash_data + 65536 + 13;

    struct Cut {
        const char* where;
        std::size_t keep;
    } cuts[] = {{"inside the bit buffer", 8214 + 2},
                {"inside the Flash contents", flash_data + 1000},
                {"inside the SRAM contents", sram_data + 1000},
                {"inside the SRAM length", sram_data - 2}};
    for (const Cut& c : cuts) {
        std::vector<std::uint8_t> bytes(full.begin(), full.begin() + c.keep);
        GbaSaveMemory save;
        // Starts as true so that the false expected below has to come from the reader.
        bool ok = true;
        load(save, bytes, &ok);
        EXPECT_FALSE(ok) << c.where;
        EXPECT_EQ(save.sram_size, save.sram.size()) << c.where;
        EXPECT_EQ(save.flash_size, save.flash.size()) << c.where;
        // The length of 65536 was read whole, but just 1000 bytes follow it. The vector still gets
        // its full size, filled with zeros rather than with the 0x77 bytes that were present.
        if (c.keep == flash_data + 1000) {
            ASSERT_EQ(save.flash.size(), 65536u) << c.where;
            EXPECT_EQ(save.flash[100], 0) << c.where << ": short block reads zeros";
            EXPECT_TRUE(save.sram.empty()) << c.where;
        }
        if (c.keep == sram_data + 1000) {
            ASSERT_EQ(save.sram.size(), 32768u) << c.where;
            EXPECT_EQ(save.sram[0], 0) << c.where;
            EXPECT_EQ(save.flash[100], 0x77) << c.where << ": Flash read whole";
        }
        // Half of the 4-byte length is left. Its bytes 00 80 would already spell 32768, yet the
        // vector must come out empty.
        if (c.keep == sram_data - 2) {
            EXPECT_TRUE(save.sram.empty()) << c.where << ": missing length gives an empty vector";
        }
        // Two of the three held bits are present, but a block is taken whole or not at all, so
        // none are kept.
        if (c.keep == 8214 + 2) {
            EXPECT_TRUE(save.eeprom_bits.empty()) << c.where;
        }
    }
}

// Each length is one past its cap, plus one extreme: 82 against the 81 bits of the longest write
// request, 131073 against 128 KiB and 65537 against 64 KiB. The SRAM length comes last in the
// payload, so a loader that stores fields as it reads them would already have changed the memory
// when it meets the bad value.
TEST(SaveState, LengthOverItsCapFailsAndChangesNothing) {
    struct Case {
        const char* what;
        std::uint32_t bits, flash, sram;
    } cases[] = {
        {"L 82", 82, 0, 0},
        {"F 131073", 0, 131073, 0},
        {"S 65537", 0, 0, 65537},
        {"S 0xFFFFFFFF", 0, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Sav0 table;
        table.eeprom_enabled = 1;
        table.bits_length = c.bits;
        table.flash_length = c.flash;
        table.sram_length = c.sram;
        GbaSaveMemory save = busy_memory();
        std::vector<std::uint8_t> before = state_of(save);
        bool ok = true;
        load(save, table.bytes(), &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(state_of(save), before) << c.what << ": save memory changed";
    }
}

TEST(SaveState, LoadedFieldsAreBroughtIntoRange) {
    Sav0 t;
    t.eeprom_enabled = 1;
    t.eeprom_size = 1ull << 40;
    t.eeprom_addr_bits = 99;
    t.eeprom_reading = 1;
    // An answer is 4 leading bits and 64 data bits, so 68 answered bits leave nothing to send and
    // the read must end.
    t.eeprom_read_bit = 68;
    t.flash_enabled = 1;
    // The size and bank count contradict the 131072 bytes of data. The data decides: the size
    // becomes 131072 and the bank count 131072 / 65536 = 2, which in turn limits the bank to 0 or
    // 1.
    t.flash_size = 7;
    t.flash_banks = 0;
    t.flash_state = 9;
    t.flash_bank = 3;
    t.flash.assign(131072, 0xFF);
    t.sram_enabled = 1;
    t.sram_size = 1ull << 63;
    t.sram.assign(16, 0x21);
    GbaSaveMemory save;
    load(save, t.bytes());
    EXPECT_EQ(save.eeprom_size, 8192u);
    EXPECT_EQ(save.eeprom_addr_bits, 14u);
    EXPECT_EQ(save.eeprom_reading, 0) << "a read past its 68th answer is over";
    EXPECT_EQ(save.eeprom_bits_answered, 0u);
    EXPECT_EQ(save.flash_size, 131072u);
    EXPECT_EQ(save.flash_banks, 2u);
    EXPECT_EQ(save.flash_state, 0);
    EXPECT_EQ(save.flash_bank, 1);
    EXPECT_EQ(save.sram_size, 16u);
    // 0x8003 modulo 16 is 3, inside the 16 bytes that were loaded; the stored size of 2^63 plays
    // no part.
    EXPECT_EQ(save.sram_read(0x8003), 0x21) << "offset 0x8003 wraps into 16 bytes";

    t.eeprom_size = 0;
    load(save, t.bytes());
    EXPECT_EQ(save.eeprom_size, 8192u) << "size 0";
    // The stored width is still 99, so the 6 has to be worked out from the size.
    t.eeprom_size = 300;
    load(save, t.bytes());
    EXPECT_EQ(save.eeprom_addr_bits, 6u) << "size 300";
}

// Held bits survive a load only if they can be the start of an unfinished request. With a 6-bit
// address a read request is complete at 2 + 6 + 1 = 9 bits and a write request at 73, so buffers
// that long cannot be waiting for more and are dropped.
TEST(SaveState, HeldBitsAreCheckedAgainstTheAddressWidth) {
    struct Case {
        const char* what;
        std::uint64_t size;
        std::vector<std::uint8_t> bits, kept;
    } cases[] = {
        {"partial read request kept", 8192, {1, 1, 0, 1}, {1, 1, 0, 1}},
        {"held bytes count as bit 0", 8192, {3, 0xFF, 2}, {1, 1, 0}},
        {"first bit 0 with two held", 8192, {0, 1}, {}},
        {"read request too long for 6 bits", 512, std::vector<std::uint8_t>(9, 1), {}},
        {"write request too long for 6 bits",
         512,
         [] {
             std::vector<std::uint8_t> b(73, 0);
             b[0] = 1;
             return b;
         }(),
         {}},
        {"one bit", 512, {1}, {1}},
    };
    for (const Case& c : cases) {
        Sav0 t;
        t.eeprom_enabled = 1;
        // The stored address width stays at Sav0's 14 even for size 512, so the 9-bit and 73-bit
        // cases also show that the limit follows the size.
        t.eeprom_size = c.size;
        t.bits = c.bits;
        GbaSaveMemory save;
        load(save, t.bytes());
        EXPECT_EQ(save.eeprom_bits, c.kept) << c.what;
    }
    // A kept partial request completes with the bits still to come.
    Sav0 t;
    t.eeprom_enabled = 1;
    t.eeprom_size = 512;
    t.bits = {1, 1, 0, 0};
    GbaSaveMemory save;
    load(save, t.bytes());
    // Together with the held 1,1,0,0 these bits form a read request: the address 000011 is block
    // 3, the last 0 is the stop bit, and 8 bytes per block give byte address 24.
    for (int b : {0, 0, 1, 1, 0})
        save.eeprom_write_bit(static_cast<std::uint16_t>(b));
    EXPECT_EQ(save.eeprom_reading, 1);
    EXPECT_EQ(save.eeprom_read_addr, 3u * 8);
}

} // namespace
