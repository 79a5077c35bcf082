// SRAM, EEPROM and battery images, driven on the chip directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gba/save/save_memory.hpp"
#include "sav0_builder.hpp"

namespace {

using gba::GbaSaveMemory;
using halvane::test::eeprom_read_request;
using halvane::test::eeprom_write_request;

// The tests call `GbaSaveMemory` without a bus and check its public fields as well as its answers.
// EEPROM requests go in bit by bit through `send_bits`; `read_answers` takes the replies, which
// are compared with `expected_answers`. Configuring comes first, because it sets the size, erases
// the storage and turns the chip on; until then writes are dropped. The image tests then load and
// export whole chips, and use a snapshot of the full state to show that a refused load leaves it
// alone.
void send_bits(GbaSaveMemory& save, const std::vector<int>& bits) {
    for (int b : bits)
        save.eeprom_write_bit(static_cast<std::uint16_t>(b));
}

// Each call advances the chip's read, so the counts of successive calls add up: 10 and then 58
// finish one 68-answer read.
std::vector<int> read_answers(GbaSaveMemory& save, int count) {
    std::vector<int> got;
    for (int i = 0; i < count; ++i)
        got.push_back(save.eeprom_read_bit());
    return got;
}

// The 68 answers of a read of `data`: four zeros, then the bits most significant first.
std::vector<int> expected_answers(const std::vector<std::uint8_t>& data) {
    std::vector<int> bits(4, 0);
    for (std::uint8_t byte : data)
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    return bits;
}

TEST(SaveSram, ConfigureChoosesSize) {
    // Of these requests only 65536 gives a 64 KiB chip; smaller, zero and larger ones all give 32
    // KiB.
    struct Case {
        std::uint64_t asked, size;
    } cases[] = {{8192, 32768}, {32768, 32768}, {65536, 65536}, {0, 32768}, {131072, 32768}};
    for (const Case& c : cases) {
        GbaSaveMemory save;
        // Set beforehand so that the zero expected below proves that configuring clears it.
        save.dirty = 1;
        save.configure_sram(c.asked);
        EXPECT_EQ(save.sram_size, c.size) << "configure_sram(" << c.asked << ")";
        ASSERT_EQ(save.sram.size(), c.size) << "configure_sram(" << c.asked << ")";
        // The last byte is checked to show that the erased fill reaches the end of the storage.
        EXPECT_EQ(save.sram[c.size - 1], 0xFF) << "configure_sram(" << c.asked << ")";
        EXPECT_EQ(save.dirty, 0) << "configure_sram(" << c.asked << ")";
        EXPECT_EQ(save.sram_enabled, 1);
    }
}

TEST(SaveSram, OffsetsWrapModuloSize) {
    GbaSaveMemory save;
    // Asking for 8 KiB gives 32 KiB, so offsets wrap at 0x8000: 0x8005 becomes 5, and 0xFFFF
    // becomes 0x7FFF rather than 0x1FFF.
    save.configure_sram(8192);
    save.sram_write(5, 0x42);
    EXPECT_EQ(save.sram_read(0x8005), 0x42) << "32 KiB SRAM read at 0x8005";
    save.sram_write(0xFFFF, 0x17); // offset 0x7FFF
    EXPECT_EQ(save.sram[0x7FFF], 0x17);

    GbaSaveMemory big;
    big.configure_sram(65536);
    big.sram_write(0x18005, 0x99);
    EXPECT_EQ(big.sram[0x8005], 0x99) << "64 KiB SRAM keeps offset 0x8005 apart from 5";
    EXPECT_EQ(big.sram_read(0x8005), 0x99);
    EXPECT_EQ(big.sram_read(5), 0xFF);
}

TEST(SaveSram, OffChipReadsErasedAndDropsWrites) {
    GbaSaveMemory save;
    // The value written is 0, so the 0xFF read back can't be the written byte.
    save.sram_write(0, 0);
    EXPECT_EQ(save.sram_read(0), 0xFF);
    EXPECT_EQ(save.dirty, 0);
}

// `dirty` records that contents changed, not that a write happened. Each chip kind is given a
// write equal to what its erased storage already holds.
TEST(SaveDirty, EqualByteLeavesDirtyClear) {
    const std::uint8_t same[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    {
        GbaSaveMemory save;
        save.configure_sram(32768);
        save.sram_write(10, 0xFF);
        EXPECT_EQ(save.dirty, 0) << "SRAM: erased byte rewritten";
        save.sram_write(10, 0x00);
        EXPECT_EQ(save.dirty, 1) << "SRAM: byte changed";
    }
    {
        GbaSaveMemory save;
        save.configure_eeprom(512);
        send_bits(save, eeprom_write_request(6, 3, same));
        EXPECT_EQ(save.dirty, 0) << "EEPROM: block rewritten with its own contents";
        // 0xFE differs from the erased 0xFF in its lowest bit alone, the last data bit of the
        // request.
        std::uint8_t changed[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
        send_bits(save, eeprom_write_request(6, 3, changed));
        EXPECT_EQ(save.dirty, 1) << "EEPROM: one bit changed";
    }
    {
        GbaSaveMemory save;
        save.configure_flash(65536);
        // The value selects the address: 0x55 goes to 0x2AAA, while 0xAA and 0xA0 go to 0x5555.
        // After these three writes the next one is taken as data to program.
        for (std::uint8_t v : {0xAA, 0x55, 0xA0})
            save.flash_write(v == 0x55 ? 0x2AAA : 0x5555, v);
        save.flash_write(0x100, 0xFF);
        EXPECT_EQ(save.dirty, 0) << "Flash: erased byte programmed with 0xFF";
        // The command is finished even though its data changed nothing, so the chip must not stay
        // in the program state.
        EXPECT_EQ(save.flash_state, 0);
    }
}

TEST(SaveEeprom, ConfigureChoosesAddressWidthAndMask) {
    // The mask is the number of whole 8-byte blocks less one: 513 / 8 = 64 gives 63, and 4 / 8 = 0
    // wraps to 0xFFFFFFFF. Sizes up to 512 use 6 address bits and larger ones 14; a request of 0
    // or above 8192 becomes 8192.
    struct Case {
        std::uint64_t asked, size;
        std::uint32_t bits, mask;
    } cases[] =
        {
            {512, 512, 6, 63},      {8192, 8192, 14, 1023}, {0, 8192, 14, 1023},
            {9000, 8192, 14, 1023}, {513, 513, 14, 63},     {64, 64, 6, 7},
            {4, 4, 6, 0xFFFFFFFFu}, // below one block the mask wraps
        };
    for (const Case& c : cases) {
        GbaSaveMemory save;
        save.configure_eeprom(c.asked);
        EXPECT_EQ(save.eeprom_size, c.size) << "configure_eeprom(" << c.asked << ")";
        EXPECT_EQ(save.eeprom_addr_bits, c.bits) << "configure_eeprom(" << c.asked << ")";
        EXPECT_EQ(save.eeprom_block_mask, c.mask) << "configure_eeprom(" << c.asked << ")";
    }
}

TEST(SaveEeprom, ReadRequestOnSmallChipAnswersBlock) {
    GbaSaveMemory save;
    save.configure_eeprom(512);
    std::vector<std::uint8_t> image(512);
    // A step of 7 gives neighbouring bytes different values, so an answer from a shifted address
    // would not match.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ASSERT_TRUE(save.load_eeprom(image.data(), image.size()));

    // The bits are 1, 1 for a read, 000010 for block 2, and a closing 0. The decoded address
    // counts bytes, hence 2 * 8 = 16.
    send_bits(save, {1, 1, 0, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(save.eeprom_reading, 1);
    EXPECT_EQ(save.eeprom_read_addr, 16u);
    std::vector<int> want = expected_answers({image.begin() + 16, image.begin() + 24});
    EXPECT_EQ(read_answers(save, 68), want) << "block 2 = bytes 16-23";
    EXPECT_EQ(save.eeprom_read_bit(), 1) << "69th answer: the read is over";
    EXPECT_EQ(save.eeprom_reading, 0);
}

// The chip takes request bits while it is still answering. The end of a read must therefore leave
// the collected bits alone, or the next request would lose its beginning.
TEST(SaveEeprom, RequestBitsSentDuringAReadSurviveItsEnd) {
    GbaSaveMemory save;
    save.configure_eeprom(512);
    send_bits(save, eeprom_read_request(6, 1));
    read_answers(save, 10);
    std::vector<int> next = eeprom_read_request(6, 7);
    // Only the first three bits go in now, with 58 answers of the first read still to come.
    send_bits(save, {next.begin(), next.begin() + 3});
    read_answers(save, 58); // the first read ends here
    EXPECT_EQ(save.eeprom_bits.size(), 3u) << "bits of the next request";
    send_bits(save, {next.begin() + 3, next.end()});
    EXPECT_EQ(save.eeprom_reading, 1);
    EXPECT_EQ(save.eeprom_read_addr, 56u) << "block 7";
}

TEST(SaveEeprom, WriteRequestStoresAndIsReadyAtOnce) {
    GbaSaveMemory save;
    save.configure_eeprom(8192);
    const std::uint8_t data[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::vector<int> request = eeprom_write_request(14, 1000, data);
    // The length is 2 command bits, 14 address bits, 64 data bits and 1 closing bit.
    ASSERT_EQ(request.size(), 81u);
    send_bits(save, request);
    EXPECT_EQ(save.eeprom_read_bit(), 1) << "ready right after the write";
    EXPECT_TRUE(save.eeprom_bits.empty());
    EXPECT_EQ(save.dirty, 1);
    // Block 1000 starts at byte 1000 * 8 = 8000.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(save.eeprom[8000 + i], data[i]) << "byte " << 8000 + i;

    send_bits(save, eeprom_read_request(14, 1000));
    EXPECT_EQ(read_answers(save, 68), expected_answers({data, data + 8}));
}

TEST(SaveEeprom, BlockAddressIsMasked) {
    GbaSaveMemory save;
    // This odd size is what makes the mask matter: 14 address bits can name block 66, but only 64
    // blocks exist. With 512 bytes the 6-bit address could never exceed the mask. Here 66 & 63 =
    // 2, so the read starts at byte 16.
    save.configure_eeprom(513); // 14 address bits, 64 blocks
    send_bits(save, eeprom_read_request(14, 64 + 2));
    EXPECT_EQ(save.eeprom_read_addr, 16u) << "block 66 masked to 2";
}

// A request is judged once two bits are in, so a leading 0 is held until the second bit arrives.
// Both are then dropped; if either stayed, the following request would be decoded out of step and
// block 5 would not come out as byte 40.
TEST(SaveEeprom, RequestStartingWithZeroEmptiesAfterSecondBit) {
    GbaSaveMemory save;
    save.configure_eeprom(512);
    save.eeprom_write_bit(0);
    EXPECT_EQ(save.eeprom_bits.size(), 1u);
    save.eeprom_write_bit(1);
    EXPECT_TRUE(save.eeprom_bits.empty()) << "held " << save.eeprom_bits.size() << " bits";
    // The next request decodes from its own first bit.
    send_bits(save, eeprom_read_request(6, 5));
    EXPECT_EQ(save.eeprom_read_addr, 40u);
}

TEST(SaveEeprom, BytesBeyondSizeAreSkippedAndReadZero) {
    GbaSaveMemory save;
    save.configure_eeprom(4); // mask wraps; only bytes 0-3 exist
    const std::uint8_t data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    send_bits(save, eeprom_write_request(6, 0, data));
    EXPECT_EQ(save.eeprom[3], 0x44);
    // The storage still holds 0xFF here, yet the read below answers zeros for bytes 4 to 7. The
    // limit is therefore `eeprom_size`, not the length of the vector.
    EXPECT_EQ(save.eeprom[4], 0xFF) << "byte 4 lies beyond the 4-byte chip";
    send_bits(save, eeprom_read_request(6, 0));
    EXPECT_EQ(read_answers(save, 68), expected_answers({0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
}

TEST(SaveEeprom, OffChipAnswersOneAndIgnoresBits) {
    GbaSaveMemory save;
    // On a 512-byte chip these nine bits would ask for block 0.
    send_bits(save, {1, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(save.eeprom_bits.empty());
    EXPECT_EQ(save.eeprom_read_bit(), 1);
}

TEST(SaveImages, LoadChecksFitAndPadsWithErased) {
    GbaSaveMemory flash;
    flash.configure_flash(65536);
    // Byte 7 is non-erased and byte 0 erased, so both a load of zeros and a mere erase would be
    // noticed after the refusal.
    flash.flash[7] = 0x12;
    std::vector<std::uint8_t> too_big(65537, 0x00);
    EXPECT_FALSE(flash.load_flash(too_big.data(), too_big.size()));
    EXPECT_EQ(flash.flash[7], 0x12) << "a failed load changes nothing";
    EXPECT_EQ(flash.flash[0], 0xFF);

    // These three fields are set by hand to show that a successful load also clears `dirty`, ends
    // any command in progress and leaves id mode.
    flash.dirty = 1;
    flash.flash_state = 4;
    flash.flash_id_mode = 1;
    std::vector<std::uint8_t> small(100, 0x3C);
    EXPECT_TRUE(flash.load_flash(small.data(), small.size()));
    EXPECT_EQ(flash.flash[99], 0x3C);
    EXPECT_EQ(flash.flash[100], 0xFF) << "the rest reads erased";
    EXPECT_EQ(flash.flash[7], 0x3C);
    EXPECT_EQ(flash.dirty, 0);
    EXPECT_EQ(flash.flash_state, 0);
    EXPECT_EQ(flash.flash_id_mode, 0);
}

TEST(SaveImages, RefusedLoads) {
    // The largest size in the table with real data is 32769, so each load has enough bytes behind
    // its pointer. A new case must stay within 65537.
    std::vector<std::uint8_t> bytes(65537, 0x00);
    struct Case {
        const char* what;
        int chip; // 0 off, 1 SRAM 32K, 2 EEPROM 512, 3 Flash 128K
        int load; // 1 SRAM, 2 EEPROM, 3 Flash
        std::uint64_t size;
        bool null_data;
        bool ok;
    } cases[] = {
        {"SRAM off", 0, 1, 10, false, false},     {"EEPROM off", 0, 2, 10, false, false},
        {"Flash off", 0, 3, 10, false, false},    {"SRAM one byte over", 1, 1, 32769, false, false},
        {"SRAM exact", 1, 1, 32768, false, true}, {"EEPROM over its size", 2, 2, 513, false, false},
        {"EEPROM exact", 2, 2, 512, false, true}, {"null with a size", 1, 1, 10, true, false},
        {"null and empty", 3, 3, 0, true, true},
    };
    for (const Case& c : cases) {
        GbaSaveMemory save;
        if (c.chip == 1)
            save.configure_sram(32768);
        if (c.chip == 2)
            save.configure_eeprom(512);
        if (c.chip == 3)
            save.configure_flash(131072);
        // The whole state is captured, not just the contents, so a refused load may not alter any
        // field that `state_of` covers.
        std::vector<std::uint8_t> before = halvane::test::state_of(save);
        // A null pointer is accepted only together with size 0, when there is nothing to read from
        // it.
        const std::uint8_t* data = c.null_data ? nullptr : bytes.data();
        bool got = c.load == 1   ? save.load_sram(data, c.size)
                   : c.load == 2 ? save.load_eeprom(data, c.size)
                                 : save.load_flash(data, c.size);
        EXPECT_EQ(got, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(halvane::test::state_of(save), before) << c.what << ": state changed";
        }
    }
}

// A chip that is off exports an empty image; one that is on exports its full size, including bytes
// never written.
TEST(SaveImages, ExportGivesChipContents) {
    GbaSaveMemory save;
    EXPECT_TRUE(save.export_sram().empty());
    EXPECT_TRUE(save.export_eeprom().empty());
    EXPECT_TRUE(save.export_flash().empty());
    save.configure_eeprom(512);
    save.eeprom[511] = 0x5A;
    std::vector<std::uint8_t> image = save.export_eeprom();
    ASSERT_EQ(image.size(), 512u);
    EXPECT_EQ(image[511], 0x5A);
    save.configure_flash(131072);
    EXPECT_EQ(save.export_flash().size(), 131072u);
    save.configure_sram(65536);
    EXPECT_EQ(save.export_sram().size(), 65536u);
}

} // namespace
