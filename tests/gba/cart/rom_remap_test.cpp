// The block-remap unit of oversized images, driven through the bus the way a
// game programs it.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cart_fixture.hpp"
#include "gba/snapshot.hpp"

namespace gba::test {
namespace {

constexpr std::uint64_t k24MiB = 24ull << 20;
// Images above 32 MiB reach past the cartridge window. The tests use offset 0x2000000, the first
// byte that cannot be addressed directly, as their remap source.
constexpr std::uint64_t k40MiB = 40ull << 20;
constexpr std::uint64_t k48MiB = 48ull << 20;

// Little-endian, like the bus. The top byte is widened to unsigned first, since shifting it as an
// int could reach the sign bit. The caller keeps at + 3 inside the image.
std::uint32_t word_at(const std::vector<std::uint8_t>& rom, std::uint64_t at) {
    return rom[at] | rom[at + 1] << 8 | rom[at + 2] << 16 |
           static_cast<std::uint32_t>(rom[at + 3]) << 24;
}

class RemapBus : public ::testing::Test {
protected:
    // Builds a new image and a new bus each time, so a test can call it repeatedly and start every
    // case from the default map.
    void load(std::uint64_t size, const char* code) {
        rom = synthetic_image(size, code);
        bus = std::make_unique<GbaBus>();
        set_up_cartridge(*bus, rom, false);
    }
    // The reference belongs to the bus of the latest load and dangles after the next one, so call
    // dev() again instead of keeping it.
    RomRemapDevice& dev() { return bus->rom_remap; }

    std::vector<std::uint8_t> rom;
    std::unique_ptr<GbaBus> bus;
};

TEST_F(RemapBus, SmallImageStaysDisabledAndTranslatesUnchanged) {
    load(k24MiB, "MTST");
    EXPECT_FALSE(dev().enabled) << "24 MiB, even with an 'M' game code";
    EXPECT_EQ(dev().size, 0x1000u);
    // 0x1000 and 0x1FFC lie in blocks the default map of an oversized image would move, 0x800100
    // is where its registers would be, and 0x17FFFFC is the last word of 24 MiB.
    for (std::uint32_t off : {0x0u, 0x1000u, 0x1FFCu, 0x800100u, 0x17FFFFCu})
        EXPECT_EQ(bus->read32(0x08000000 + off), word_at(rom, off))
            << "offset 0x" << std::hex << off;
    bus->write16(0x08800100, 1);
    EXPECT_EQ(bus->unmapped_count, 1u) << "not a register write: plain cartridge space";
    EXPECT_EQ(dev().command, 0u);
}

TEST_F(RemapBus, LargeImageWithoutMGameCodeIsDisabled) {
    load(k40MiB, "BTST");
    EXPECT_FALSE(dev().enabled);
    EXPECT_EQ(bus->read32(0x08001000), word_at(rom, 0x1000));
}

TEST_F(RemapBus, LargeMImageStartsWithTheDefaultMap) {
    load(k40MiB, "MTST");
    ASSERT_TRUE(dev().enabled);
    // By default blocks 0 to 7 map to themselves, and blocks 8 to 15 show the image from 0x200 on.
    // Address 0x1000 is block 8, hence 0x200.
    EXPECT_EQ(bus->read8(0x08001000), rom[0x200]);
    EXPECT_EQ(bus->read8(0x08000E00), rom[0xE00]);
    // 0x1FFC is offset 0x1FC in block 15, which starts at 0x200 + 7 * 0x200 = 0x1000 in the image.
    EXPECT_EQ(bus->read32(0x08001FFC), word_at(rom, 0x11FC)) << "last word of block 15";
    EXPECT_EQ(bus->read32(0x08002000), word_at(rom, 0x2000)) << "past the 8 KiB: unchanged";
    EXPECT_EQ(dev().source, 0x200u);
    EXPECT_EQ(dev().destination, 0x1000u);
    EXPECT_EQ(dev().size, 0x1000u);
    EXPECT_EQ(dev().map_count, 0u);
    // The end is source plus size: 0x200 + 0x1000.
    EXPECT_EQ(dev().mapped_end, 0x1200u);
}

TEST_F(RemapBus, RegisterWritesMapTheUpperImage) {
    load(k40MiB, "MTST");
    // Source, destination and size are only stored. The command write applies whatever they hold
    // at that moment, so it has to come last.
    bus->write32(0x08800104, 0x2000000);
    bus->write32(0x08800108, 0x1000);
    // The size counts units of 0x200 bytes: 8 units are 0x1000 bytes, which from destination
    // 0x1000 fill blocks 8 to 15.
    bus->write32(0x0880010C, 8);
    bus->write32(0x08800100, 1);
    for (std::uint32_t i = 8; i < 16; ++i)
        EXPECT_EQ(dev().block_map[i], 0x2000000u + (i - 8) * 0x200) << "block " << i;
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(dev().block_map[i], i * 0x200) << "block " << i << " untouched";
    EXPECT_EQ(dev().map_count, 1u);
    EXPECT_EQ(dev().mapped_end, 0x2001000u);
    EXPECT_EQ(bus->read8(0x08001000), rom[0x2000000]);
    // The map also shows through the mirror at 0x0A000000. Offset 0x1E04 is byte 4 of block 15,
    // and 0x2000000 + 7 * 0x200 + 4 = 0x2000E04.
    EXPECT_EQ(bus->read32(0x0A001E04), word_at(rom, 0x2000E04)) << "second window";
    EXPECT_EQ(bus->unmapped_count, 0u) << "register writes are not unmapped";
}

// The writes are issued in list order, so the command at offset 0 closes each list. maps says
// whether block 0 is expected to move.
struct RegisterCase {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes32; // (register offset, value)
    bool maps;
};

TEST_F(RemapBus, InvalidParametersMapNothing) {
    // In numbers: 0x1E00 + 2 * 0x200 = 0x2200 passes 0x2000; 0x100 is no multiple of 0x200; 16
    // units are 0x2000 bytes, above 0x1E00. Commands 1 and 0x11 have bit 0 set, 2 does not.
    const RegisterCase cases[] = {
        {"ends past 8 KiB", {{4, 0x2000000}, {8, 0x1E00}, {0xC, 2}, {0, 1}}, false},
        {"destination not a block", {{4, 0x2000000}, {8, 0x100}, {0xC, 1}, {0, 1}}, false},
        {"size past 0x1E00", {{4, 0x2000000}, {8, 0}, {0xC, 16}, {0, 1}}, false},
        {"command 2 stores only", {{4, 0x2000000}, {8, 0}, {0xC, 1}, {0, 2}}, false},
        {"command 0x11 applies", {{4, 0x2000000}, {8, 0}, {0xC, 1}, {0, 0x11}}, true},
        {"size 0 keeps the last size", {{4, 0x2000000}, {8, 0}, {0xC, 1}, {0xC, 0}, {0, 1}}, true},
    };
    for (const RegisterCase& c : cases) {
        load(k40MiB, "MTST");
        const RomRemapDevice before = dev();
        for (auto [reg, value] : c.writes32)
            bus->write32(0x08800100 + reg, value);
        const bool block0_moved = dev().block_map[0] != before.block_map[0];
        EXPECT_EQ(block0_moved, c.maps)
            << c.what << ": block 0 = 0x" << std::hex << dev().block_map[0];
        EXPECT_EQ(dev().map_count, c.maps ? 1u : 0u) << c.what;
        // The cases that do map cover one unit, so blocks 1 to 15 must keep their defaults in
        // every case.
        for (std::uint32_t i = 1; i < 16; ++i)
            EXPECT_EQ(dev().block_map[i], before.block_map[i]) << c.what << ", block " << i;
        if (c.maps) {
            EXPECT_EQ(bus->read8(0x08000000), rom[0x2000000]) << c.what;
        }
    }
    // Reads the device left by the last loop pass, so the size-0 case has to stay at the end of
    // the table.
    EXPECT_EQ(dev().size, 0x200u) << "after the size-0 case";
}

TEST_F(RemapBus, HalfwordWritesFillTheLowHalf) {
    load(k40MiB, "MTST");
    bus->write16(0x0880010C, 8);
    EXPECT_EQ(dev().size, 0x1000u) << "8 units of 512 bytes";
    // 0x0880010E therefore acts as 0x0880010C, and 2 units give 0x400.
    bus->write16(0x0880010E, 2); // address bit 1 is not decoded
    EXPECT_EQ(dev().size, 0x400u);
    bus->write32(0x08800104, 0x3FF1234);
    // Goes to the source register at 0x104 and replaces its low half: 0x3FF1234 becomes 0x3FF0042.
    bus->write16(0x08800106, 0x0042);
    EXPECT_EQ(dev().source, 0x3FF0042u) << "upper source bits kept";
    bus->write32(0x08800108, 0x7F1234);
    bus->write16(0x08800108, 0x0600);
    EXPECT_EQ(dev().destination, 0x7F0600u);
    bus->write32(0x08800100, 0xABCD0000);
    bus->write16(0x08800102, 0x0007);
    EXPECT_EQ(dev().command, 0xABCD0007u);
    // Nothing can map here whatever the command holds, because destination 0x7F0600 is far beyond
    // the 8 KiB area.
    EXPECT_EQ(dev().map_count, 0u);
}

TEST_F(RemapBus, HalfwordCommandAppliesTheMap) {
    load(k40MiB, "MTST");
    bus->write32(0x08800104, 0x2000000);
    bus->write32(0x08800108, 0);
    bus->write16(0x0880010C, 1);
    bus->write16(0x08800100, 1);
    EXPECT_EQ(dev().map_count, 1u);
    EXPECT_EQ(bus->read32(0x08000000), word_at(rom, 0x2000000));
}

TEST_F(RemapBus, ByteWritesAndUnusedRegistersChangeNothing) {
    load(k40MiB, "MTST");
    const RomRemapDevice before = dev();
    bus->write8(0x08800100, 1);
    bus->write8(0x0880010C, 1);
    EXPECT_EQ(bus->unmapped_count, 2u) << "a byte write to the block is unmapped";
    bus->write32(0x08800110, 1);
    // The same register block seen through the third cartridge window, at 0x0C000000.
    bus->write32(0x0C80013C, 1);
    EXPECT_EQ(bus->unmapped_count, 2u) << "registers 0x10-0x3C take the write and ignore it";
    EXPECT_EQ(dev().command, before.command);
    EXPECT_EQ(dev().size, before.size);
    EXPECT_EQ(std::memcmp(dev().block_map, before.block_map, sizeof before.block_map), 0);
}

TEST_F(RemapBus, ReadsPastTheImageAreOpenBus) {
    load(k40MiB, "MTST");
    dev().block_map[0] = 0xFFFFFFFF; // anywhere, as a loaded state may say
    // Open bus gives the low 16 bits of address / 2: 0x08000010 / 2 = 0x04000008, so 0x0008.
    EXPECT_EQ(bus->read16(0x08000010), 0x0008) << "the halfword address, not image bytes";
    dev().block_map[0] = static_cast<std::uint32_t>(k40MiB - 2);
    EXPECT_EQ(bus->read16(0x08000000), rom[k40MiB - 2] | rom[k40MiB - 1] << 8);
    // Only two of the four bytes exist, yet none of them is used. The whole word becomes open bus,
    // made of the halfwords 0x0000 and 0x0001.
    EXPECT_EQ(bus->read32(0x08000000), 0x00010000u) << "a word crossing the end";
}

// Comparing two of these payloads compares all the saved state at once.
std::vector<std::uint8_t> payload_of(const RomRemapDevice& dev) {
    std::vector<std::uint8_t> out;
    dev.save_state(out);
    return out;
}

TEST_F(RemapBus, PayloadRoundTripsOnTheSameImage) {
    load(k40MiB, "MTST");
    bus->write32(0x08800104, 0x2000000);
    bus->write32(0x08800108, 0);
    bus->write32(0x0880010C, 3);
    bus->write32(0x08800100, 1);
    const std::vector<std::uint8_t> saved = payload_of(dev());
    ASSERT_EQ(saved.size(), RomRemapDevice::kPayloadSize);
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(saved[1], 0x00) << "rom_size low byte";
    EXPECT_EQ(saved[3], 0x80) << "40 MiB = 0x2800000";
    EXPECT_EQ(saved[4], 0x02) << "40 MiB = 0x2800000";
    // Fields are little-endian. Size starts at byte 21, so its second byte holds the 0x06 of
    // 0x600. The block map starts at byte 33 with four bytes per entry.
    EXPECT_EQ(saved[21 + 1], 0x06) << "size 0x600";
    EXPECT_EQ(saved[33 + 4 * 2 + 3], 0x02) << "block 2 = 0x2000400";

    RomRemapDevice other;
    // Configure has to come before the load, which keeps the payload only on an enabled device
    // whose image size equals the stored one.
    other.configure(rom.data(), rom.size());
    SnapshotReader in{saved.data(), saved.data() + saved.size(), true};
    other.load_state(in);
    EXPECT_TRUE(in.ok);
    EXPECT_EQ(payload_of(other), saved);
}

TEST_F(RemapBus, PayloadOfAnotherImageOrDisabledDeviceDisables) {
    load(k40MiB, "MTST");
    const std::vector<std::uint8_t> from_40 = payload_of(dev());
    struct Case {
        const char* what;
        std::uint64_t size;
        std::vector<std::uint8_t> payload;
    } cases[] = {
        {"another size", k48MiB, from_40},
        {"small image, same stored size field", k24MiB,
         [&] {
             auto p = from_40;
             // The stored size now equals the device's, 0x1800000, so a size comparison alone
             // would accept the payload. It must still be refused, because an image this small has
             // no remap unit.
             p[1] = 0, p[2] = 0, p[3] = 0x80, p[4] = 0x01; // 24 MiB
             return p;
         }()},
        {"stored disabled", k40MiB,
         [&] {
             auto p = from_40;
             p[0] = 0;
             return p;
         }()},
        {"cut after the flag", k40MiB, {1}},
    };
    for (const Case& c : cases) {
        RomRemapDevice d;
        d.enabled = 1; // as if configured for an oversized image
        d.rom_size = c.size;
        SnapshotReader in{c.payload.data(), c.payload.data() + c.payload.size(), true};
        d.load_state(in);
        EXPECT_FALSE(d.enabled) << c.what;
        EXPECT_EQ(d.rom_size, c.size) << c.what << ": the stored size is never taken";
        EXPECT_EQ(d.size, 0x1000u) << c.what;
        EXPECT_EQ(d.block_map[8], 0u) << c.what;
        EXPECT_EQ(d.mapped_end, 0u) << c.what;
        std::uint64_t at = 0;
        ASSERT_TRUE(d.translate(0x1000, 4, &at)) << c.what;
        // The default map would have sent 0x1000 to 0x200, so an unchanged offset shows that no
        // map is in use.
        EXPECT_EQ(at, 0x1000u) << c.what << ": identity once disabled";
    }
}

TEST(RomRemapDevice, TranslateRejectsEmptyAndOutOfRangeAccesses) {
    RomRemapDevice d;
    d.rom_size = 0x100;
    std::uint64_t at = 7;
    EXPECT_FALSE(d.translate(0, 0, &at)) << "width 0";
    EXPECT_FALSE(d.translate(0, 1, nullptr)) << "no output";
    // 0xFC + 4 ends exactly at the size of 0x100 and is allowed, while 0xFD + 4 is one byte too
    // far.
    EXPECT_TRUE(d.translate(0xFC, 4, &at));
    EXPECT_EQ(at, 0xFCu);
    EXPECT_FALSE(d.translate(0xFD, 4, &at)) << "runs past the end";
    EXPECT_FALSE(d.translate(0x101, 1, &at));
    // Added in 64 bits, ~0 + 2 wraps round to 1 and would pass for a small offset.
    EXPECT_FALSE(d.translate(~0ull, 2, &at)) << "no wrap in 64 bits";
}

TEST(RomRemapDevice, ResetKeepsPresenceAndSize) {
    auto rom = synthetic_image(k40MiB, "MTST");
    RomRemapDevice d;
    d.configure(rom.data(), rom.size());
    d.write32(0x08800108, 0);
    d.write32(0x0880010C, 1);
    d.write32(0x08800104, 0x2000000);
    d.write32(0x08800100, 1);
    d.reset();
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.rom_size, k40MiB);
    EXPECT_EQ(d.block_map[0], 0u);
    EXPECT_EQ(d.block_map[8], 0x200u);
    EXPECT_EQ(d.map_count, 0u);

    // The reset put the registers back too, so they are programmed afresh. Calling apply_map
    // directly leaves map_count alone, which only a command write raises.
    d.write_register(0x8, 0);
    d.write_register(0xC, 1);
    d.write_register(0x4, 0x2000000);
    EXPECT_TRUE(d.apply_map());
    EXPECT_EQ(d.map_count, 0u) << "apply_map does not count";
    EXPECT_EQ(d.block_map[0], 0x2000000u);

    d.configure(nullptr, k40MiB);
    EXPECT_FALSE(d.enabled) << "no image";
}

} // namespace
} // namespace gba::test
