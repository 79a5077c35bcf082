// The save chips as the guest sees them through the bus: SRAM mirrors and
// byte lanes, the Flash command table, EEPROM bits at 0x0D000000.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "flash_cases.hpp"
#include "gba/bus/bus.hpp"
#include "sav0_builder.hpp"

namespace {

using gba::GbaBus;

// The tests configure a chip on `bus->save`, drive it with guest reads and writes, and compare the
// results with the chip's storage, the returned values and `unmapped_count`. A chip has to be
// configured before the accesses that expect it to answer. EEPROM traffic carries one bit per
// halfword, in bit 0, so a request is a run of `write16` calls and an answer a run of `read16`
// calls. `put_bits` and `copy_halfwords` take the same stream through work RAM first.
constexpr std::uint32_t kSave = 0x0E000000;
constexpr std::uint32_t kEeprom = 0x0D000000;

// The bus comes back with no save chip switched on, so a test that wants one must configure it
// first.
std::unique_ptr<GbaBus> make_bus() {
    return std::make_unique<GbaBus>();
}

TEST(SaveBus, SramBytesMirrorsAndWideAccesses) {
    auto bus = make_bus();
    bus->save.configure_sram(32768);
    bus->write8(kSave, 0x5A);
    bus->write8(kSave + 5, 0x42);
    // `width` counts bytes. On a 32 KiB chip the offset wraps at 0x8000, so 0x1FF8005 lands on 5.
    // Wide reads repeat the single addressed byte: 0x5A at offset 0 gives 0x5A5A and not 0xFF5A,
    // although offset 1 is still erased.
    struct Read {
        std::uint32_t address;
        int width;
        std::uint32_t want;
    } reads[] = {
        {kSave + 5, 1, 0x42},
        {kSave + 0x8005, 1, 0x42},
        {kSave + 0x1FF8005, 1, 0x42},
        {0x0F000005, 1, 0x42},
        {kSave, 2, 0x5A5A},
        {kSave, 4, 0x5A5A5A5A},
        {kSave + 0x8000, 4, 0x5A5A5A5A},
        {kSave + 1, 1, 0xFF},
    };
    for (const Read& r : reads) {
        std::uint32_t got = r.width == 1   ? bus->read8(r.address)
                            : r.width == 2 ? bus->read16(r.address)
                                           : bus->read32(r.address);
        EXPECT_EQ(got, r.want) << "read" << r.width * 8 << " at 0x" << std::hex << r.address;
    }
    EXPECT_EQ(bus->unmapped_count, 0u);

    auto big = make_bus();
    big->save.configure_sram(65536);
    // On a 64 KiB chip the wrap is at 0x10000, so 0x18005 becomes 0x8005; a 32 KiB wrap would have
    // put the byte at 5.
    big->write8(kSave + 0x18005, 0x99);
    EXPECT_EQ(big->save.sram[0x8005], 0x99) << "64 KiB: 0x18005 mirrors 0x8005";
}

// The save bus is 8 bits wide: a halfword or word store writes one byte, the
// one its value carries on the addressed lane, at the exact address.
TEST(SaveBus, WideStoresWriteTheByteOfTheirLane) {
    // The lane is the address modulo the width. For 0xAABBCCDD at 0x22 the lane is 2, so bits
    // 16-23 are stored, which is 0xBB; the address is not rounded down to 0x20.
    struct Store {
        int width;
        std::uint32_t address;
        std::uint32_t value;
        std::uint32_t offset; // the one SRAM byte written
        std::uint8_t want;
    } stores[] = {
        {2, kSave + 0x10, 0xAABB, 0x10, 0xBB},      {2, kSave + 0x11, 0xAABB, 0x11, 0xAA},
        {4, kSave + 0x20, 0xAABBCCDDu, 0x20, 0xDD}, {4, kSave + 0x21, 0xAABBCCDDu, 0x21, 0xCC},
        {4, kSave + 0x22, 0xAABBCCDDu, 0x22, 0xBB}, {4, kSave + 0x23, 0xAABBCCDDu, 0x23, 0xAA},
        {2, kSave + 0x8001, 0x1234, 0x0001, 0x12},  // a mirror, odd lane
        {4, 0x0F007FFF, 0x11223344u, 0x7FFF, 0x11}, // the upper window, lane 3
        {1, kSave + 0x31, 0xAABBCCDDu, 0x31, 0xDD}, // a byte store is its low byte
    };
    for (const Store& st : stores) {
        // A new bus per store keeps earlier stores out of the whole-chip comparison below.
        auto bus = make_bus();
        bus->save.configure_sram(32768);
        if (st.width == 1)
            bus->write8(st.address, static_cast<std::uint8_t>(st.value));
        else if (st.width == 2)
            bus->write16(st.address, static_cast<std::uint16_t>(st.value));
        else
            bus->write32(st.address, st.value);
        // The whole chip is expected to be erased except for one byte, so a store that also
        // touched a neighbouring byte would show up.
        std::vector<std::uint8_t> want(32768, 0xFF);
        want[st.offset] = st.want;
        for (std::uint32_t i = 0; i < want.size(); ++i)
            if (bus->save.sram[i] != want[i]) {
                ADD_FAILURE() << "write" << st.width * 8 << " of 0x" << std::hex << st.value
                              << " at 0x" << st.address << ": SRAM byte 0x" << i << " is 0x"
                              << unsigned{bus->save.sram[i]} << ", expected 0x"
                              << unsigned{want[i]};
                // One report per store is enough; a shifted or repeated write could otherwise
                // print thousands of lines.
                break;
            }
        EXPECT_EQ(bus->unmapped_count, 0u);
    }
}

// The count goes up by one per access, whatever its width: the halfword read adds one, not two.
TEST(SaveBus, NoChipReadsAllOnesAndCountsUnmapped) {
    auto bus = make_bus();
    EXPECT_EQ(bus->read16(kSave), 0xFFFF) << "the undriven save bus floats high";
    EXPECT_EQ(bus->unmapped_count, 1u) << "one read";
    bus->write8(kSave, 1);
    EXPECT_EQ(bus->unmapped_count, 2u) << "one read and one write";
}

TEST(SaveBus, FlashCommandTableThroughTheBus) {
    using halvane::test::FlashCase;
    // Every case runs on two newly configured buses, once with byte accesses and once with words,
    // because the table expects erased Flash and no command in progress.
    for (const FlashCase& c : halvane::test::flash_cases()) {
        auto bytes = make_bus();
        bytes->save.configure_flash(c.size);
        halvane::test::run_flash_case(
            c, [&](std::uint32_t o, std::uint8_t v) { bytes->write8(kSave + o, v); },
            [&](std::uint32_t o) { return bytes->read8(kSave + o); });
        // Wide writes count the byte on their address's lane only; wide reads
        // repeat the byte.
        auto wide = make_bus();
        wide->save.configure_flash(c.size);
        halvane::test::run_flash_case(
            c,
            [&](std::uint32_t o, std::uint8_t v) {
                // Offset 0x5555 has its low two bits equal to 1, so its byte travels in bits 8-15.
                const std::uint32_t lane = 8 * (o & 3);
                // The other three lanes carry filler, so taking the byte from the wrong lane would
                // break the command. Writing 0xAA to 0x5555 sends 0xA5C3AAF0, and 0x55 to 0x2AAA
                // sends 0xA555E1F0.
                wide->write32(kSave + o,
                              (0xA5C3E1F0u & ~(0xFFu << lane)) | std::uint32_t{v} << lane);
            },
            [&](std::uint32_t o) {
                std::uint32_t word = wide->read32(kSave + o);
                // Multiplying by 0x01010101 copies the low byte into all four lanes: 0xC2 becomes
                // 0xC2C2C2C2. This is checked before the value is narrowed, since the case itself
                // compares one byte only.
                EXPECT_EQ(word, (word & 0xFF) * 0x01010101u) << c.name << ": read32 lanes";
                return static_cast<std::uint8_t>(word);
            });
        EXPECT_EQ(wide->unmapped_count, 0u) << c.name;
    }
}

TEST(SaveBus, EepromBitsAtTheUpperRomWindow) {
    auto bus = make_bus();
    // Open-bus ROM returns the low 16 bits of the halfword address: 0x0D000004 / 2 ends in 0x0002.
    EXPECT_EQ(bus->read16(kEeprom + 4), 0x0002) << "EEPROM off: the ROM open-bus pattern";

    bus->save.configure_eeprom(512);
    std::vector<std::uint8_t> image(512);
    // Bytes 16 to 23 become 0x90 to 0x97. The top bit is always set, so the first data bit is a 1
    // and stands apart from the four leading zeros.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(0x80 | i);
    ASSERT_TRUE(bus->save.load_eeprom(image.data(), image.size()));
    EXPECT_EQ(bus->read16(kEeprom + 4), 1) << "EEPROM on: ready";
    // Two ones ask for a read, the six bits 000010 name block 2, and the last zero ends the
    // request. The upper 15 bits of each halfword are set to show that only bit 0 counts, and the
    // address shows that the whole window reaches the chip.
    for (int bit : {1, 1, 0, 0, 0, 0, 1, 0, 0})
        bus->write16(kEeprom + 0xFFFF00, static_cast<std::uint16_t>(0xFFFE | bit));
    std::vector<int> got, want(4, 0);
    for (int i = 0; i < 68; ++i)
        got.push_back(bus->read16(kEeprom));
    // A block is 8 bytes, so block 2 covers bytes 16 to 23, most significant bit first.
    for (int i = 16; i < 24; ++i)
        for (int b = 7; b >= 0; --b)
            want.push_back((image[i] >> b) & 1);
    EXPECT_EQ(got, want) << "block 2 through read16 at 0x0D000000";
    // The 68 answers are used up, so the chip is back to reporting ready.
    EXPECT_EQ(bus->read16(kEeprom), 1);
    EXPECT_EQ(bus->unmapped_count, 0u);
}

// What DMA3 does for EEPROM access: halfword units, both addresses counting up.
void copy_halfwords(GbaBus& bus, std::uint32_t src, std::uint32_t dst, int count) {
    // The chip goes by the order of accesses, not by the address within its window: 68 units
    // starting at 0x0D000000 run up to 0x0D000086 and still form one answer.
    for (int i = 0; i < count; ++i)
        bus.write16(dst + 2 * i, bus.read16(src + 2 * i));
}

void put_bits(GbaBus& bus, std::uint32_t at, const std::vector<int>& bits) {
    for (std::size_t i = 0; i < bits.size(); ++i)
        bus.write16(at + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(bits[i]));
}

TEST(SaveBus, EepromRequestsByHalfwordCopiesFromEwram) {
    // The two buffers are 0x1000 bytes apart. The longest request, 81 halfwords or 162 bytes,
    // stays clear of the answer.
    constexpr std::uint32_t kRequest = 0x02000000, kAnswer = 0x02001000;
    const std::uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x80, 0x7F, 0x00};
    // Block 1000 needs the 14-bit address of the larger chip, since six bits reach only 63.
    struct Case {
        std::uint64_t size;
        unsigned addr_bits, block;
    } cases[] = {{512, 6, 2}, {8192, 14, 1000}};
    for (const Case& c : cases) {
        auto bus = make_bus();
        bus->save.configure_eeprom(c.size);
        std::vector<int> write = halvane::test::eeprom_write_request(c.addr_bits, c.block, data);
        put_bits(*bus, kRequest, write);
        copy_halfwords(*bus, kRequest, kEeprom, static_cast<int>(write.size()));
        EXPECT_EQ(bus->read16(kEeprom), 1) << c.size << " bytes: ready after the write";

        std::vector<int> read = halvane::test::eeprom_read_request(c.addr_bits, c.block);
        put_bits(*bus, kRequest, read);
        copy_halfwords(*bus, kRequest, kEeprom, static_cast<int>(read.size()));
        // Reading the chip uses up its answers, so they are copied to work RAM once and compared
        // from there.
        copy_halfwords(*bus, kEeprom, kAnswer, 68);
        std::vector<int> got, want(4, 0);
        for (int i = 0; i < 68; ++i)
            got.push_back(bus->read16(kAnswer + 2 * i));
        for (std::uint8_t byte : data)
            for (int b = 7; b >= 0; --b)
                want.push_back((byte >> b) & 1);
        EXPECT_EQ(got, want) << c.size << " bytes: 68 halfwords read back";
        EXPECT_EQ(bus->unmapped_count, 0u);
    }
}

} // namespace
