// Reads and writes by region and width, run in order on one heap bus.
#include <cstdio>
#include <string>

#include "bus_fixture.hpp"

namespace gba::test {
namespace {

// LatchBios is no bus access: it stores the BIOS prefetch for later protected reads, and the
// runner skips the result and report checks for it.
enum class Op { Read, Write, LatchBios };

// Who is running: the exec context stored before every step.
enum Ctx { kArmRom, kThumbRom, kArmIwram, kArmBios, kThumbBios };

struct CtxInfo {
    std::uint32_t pc;
    bool thumb;
};
// Indexed by Ctx, so the entries must keep the enum's order. The two ROM entries share one pc and
// differ only in the Thumb flag, which isolates its effect on open-bus values.
constexpr CtxInfo kCtx[] = {
    {0x08000040, false}, {0x08000040, true}, {0x03000100, false},
    {0x00000100, false}, {0x00000100, true},
};

// One row of the access table. A label that starts with spaces marks a read that checks the effect
// of earlier writes.
struct Step {
    const char* what;
    Op op;
    std::uint32_t address;
    // In bytes. The runner handles 1 and 2 explicitly and treats anything else as a word.
    std::uint8_t width;
    std::uint32_t value; // expected (reads) or written (writes)
    Ctx ctx;
    // Compared with both the bus's running counter and the list of reports. The report's contents
    // are examined only when this is 1.
    std::uint32_t unmapped; // accesses this step should report
    // Can be wider than what the read returns: the open-bus byte read at 0x00004001 returns bits
    // 8-15 of the prefetched opcode, while its report carries the whole 32-bit word.
    std::uint32_t reported; // the value the report carries, when one is expected
};

// With the defaults a row is a read by ARM code in ROM that must report nothing. A row that sets
// unmapped to 1 must give the reported value too, or the runner compares the report with 0.
constexpr Step R(const char* what, std::uint32_t a, std::uint8_t w, std::uint32_t v,
                 Ctx c = kArmRom, std::uint32_t unmapped = 0, std::uint32_t reported = 0) {
    return {what, Op::Read, a, w, v, c, unmapped, reported};
}
// Writes run as ARM code in ROM, so a BIOS write row comes from outside the BIOS. The written
// value doubles as the reported one, so for an unmapped write it has to fit the width: the runner
// narrows it before the call but compares the report with the full value.
constexpr Step W(const char* what, std::uint32_t a, std::uint8_t w, std::uint32_t v,
                 std::uint32_t unmapped = 0) {
    return {what, Op::Write, a, w, v, kArmRom, unmapped, v};
}
// Only the context matters here. The zeros are placeholders, because the runner moves on to the
// next row before it looks at the address, width or value.
constexpr Step Latch(const char* what, Ctx c) {
    return {what, Op::LatchBios, 0, 0, 0, c, 0, 0};
}

// Little-endian, like the bus: the byte at the lower address becomes the low half of the result.
constexpr std::uint32_t rom_half(std::uint32_t i) {
    return rom_byte(i) | (rom_byte(i + 1) << 8);
}

// ARM prefetch runs two instructions ahead, 8 bytes, so code at offset 0x40 leaves the word at
// 0x48 on the bus.
constexpr std::uint32_t kArmOpen = rom_word(0x48);                 // ARM at 0x08000040
// Thumb prefetch is 4 bytes ahead, at 0x44, and only a halfword wide. Multiplying by 0x00010001
// copies it into both halves, as 0x1234 would become 0x12341234.
constexpr std::uint32_t kThumbOpen = rom_half(0x44) * 0x00010001u; // Thumb at 0x08000040
// The same prefetch distances applied to BIOS code at 0x100: 0x108 for ARM and 0x104 for Thumb.
// These are what protected BIOS reads must return once code outside the BIOS is running.
constexpr std::uint32_t kBiosArmLatch = bios_word(0x108);
constexpr std::uint32_t kBiosThumbLatch = bios_half(0x104) * 0x00010001u;

// Order matters, because the rows share one bus and later ones read what earlier ones left. The
// word read at 0x0203FFFE takes B2 and A1 from the end of EWRAM, then wraps to 00 and the 5A
// written to byte 1 much earlier, giving 0x5A00A1B2. DISPCNT rows switch the video mode for the
// byte writes after them. Past the ROM image each halfword reads as its address divided by two, so
// offset 0x200 gives 0x0100 and a word there 0x01010100.
const Step kSteps[] = {
    // Open bus: the opcode prefetched after the running instruction.
    R("open bus, ARM in ROM", 0x00004000, 4, kArmOpen, kArmRom, 1, kArmOpen),
    R("open bus byte lane 1", 0x00004001, 1, (kArmOpen >> 8) & 0xFF, kArmRom, 1, kArmOpen),
    R("open bus upper half", 0x00004002, 2, kArmOpen >> 16, kArmRom, 1, kArmOpen),
    R("open bus, Thumb in ROM", 0x10000000, 4, kThumbOpen, kThumbRom, 1, kThumbOpen),
    R("open bus half, Thumb", 0x01000002, 2, kThumbOpen & 0xFFFF, kThumbRom, 1, kThumbOpen),
    R("open bus from IWRAM code", 0x00004000, 4, 0, kArmIwram, 1, 0),
    R("open bus from BIOS code", 0x00004000, 4, bios_word(0x108), kArmBios, 1, bios_word(0x108)),
    R("open bus, Thumb BIOS code", 0xF0000000, 2, bios_half(0x104), kThumbBios, 1, kBiosThumbLatch),

    // BIOS: data while the BIOS runs, the latch otherwise.
    R("BIOS word", 0x00000010, 4, bios_word(0x10), kArmBios),
    R("BIOS byte", 0x00000003, 1, bios_byte(3), kArmBios),
    R("BIOS half", 0x00000012, 2, bios_half(0x12), kThumbBios),
    Latch("latch after ARM BIOS code", kArmBios),
    R("protected word", 0x00000000, 4, kBiosArmLatch),
    R("protected byte 2", 0x00000002, 1, (kBiosArmLatch >> 16) & 0xFF),
    R("protected byte 1", 0x00003FF1, 1, (kBiosArmLatch >> 8) & 0xFF),
    R("protected half 2", 0x00000002, 2, kBiosArmLatch >> 16),
    Latch("latch after Thumb BIOS code", kThumbBios),
    R("protected word, Thumb latch", 0x00000000, 4, kBiosThumbLatch),
    W("BIOS write", 0x00000000, 4, 0xFFFFFFFF),
    R("BIOS unchanged", 0x00000000, 4, bios_word(0), kArmBios),

    // Work RAM mirrors.
    W("EWRAM byte", 0x02000001, 1, 0x5A),
    R("EWRAM mirror 1", 0x02040001, 1, 0x5A),
    R("EWRAM last mirror", 0x02FC0001, 1, 0x5A),
    W("IWRAM word", 0x03007FFC, 4, 0x11223344),
    R("IWRAM mirror", 0x03FFFFFC, 4, 0x11223344),
    R("IWRAM upper half", 0x03007FFE, 2, 0x1122),

    // Wide writes land on their aligned address; reads are taken as given,
    // and one that runs past the end of a memory wraps inside it.
    W("EWRAM word at an unaligned address", 0x0203FFFE, 4, 0xA1B2C3D4),
    R("  byte at 0x3FFFC", 0x0203FFFC, 1, 0xD4),
    R("  byte at 0x3FFFF", 0x0203FFFF, 1, 0xA1),
    R("  wrapped byte 1 untouched", 0x02000001, 1, 0x5A),
    R("  read back aligned", 0x0203FFFC, 4, 0xA1B2C3D4),
    R("  read across the end", 0x0203FFFE, 4, 0x5A00A1B2),
    W("IWRAM half at an odd address", 0x03007FFF, 2, 0xBEEF),
    R("  byte at 0x7FFE", 0x03007FFE, 1, 0xEF),
    R("  byte at 0x7FFF", 0x03007FFF, 1, 0xBE),
    R("  wrapped byte 0 untouched", 0x03000000, 1, 0x00),
    W("OAM word at an unaligned address", 0x070003FE, 4, 0x01020304),
    R("  aligned", 0x070003FC, 4, 0x01020304),
    W("OAM head", 0x07000000, 2, 0x0506),
    R("  read across the end", 0x070003FE, 4, 0x05060102),
    W("palette half at an odd address", 0x050003FF, 2, 0x7F1F),
    R("  aligned", 0x050003FE, 2, 0x7F1F),
    R("  read across the end", 0x050003FF, 2, 0x007F),

    // Memory control in every 64 KiB of the IO region.
    R("memory control at power-on", 0x04000800, 4, 0x0D000020),
    R("memory control mirror", 0x04010800, 4, 0x0D000020),
    R("memory control upper half", 0x04000802, 2, 0x0D00),
    R("memory control top byte", 0x04FF0803, 1, 0x0D),
    W("memory control low byte", 0x04000800, 1, 0x21),
    R("  merged", 0x04000800, 4, 0x0D000021),
    R("KEYINPUT at power-on", 0x04000130, 2, 0x03FF),
    R("SOUNDBIAS at power-on", 0x04000088, 2, 0x0200),
    W("WAITCNT with bits 13 and 15", 0x04000204, 2, 0xE000),
    R("  reads without them", 0x04000204, 2, 0x4000),
    W("WAITCNT and its neighbour in one word", 0x04000204, 4, 0x1234E0FF),
    R("  WAITCNT cleaned", 0x04000204, 2, 0x40FF),
    R("  neighbour stored", 0x04000206, 2, 0x1234),
    W("WAITCNT high byte", 0x04000205, 1, 0xFF),
    R("  cleaned", 0x04000204, 2, 0x5FFF),
    W("WAITCNT back to 0", 0x04000204, 2, 0),

    // VRAM: the last 32 KiB window shows 0x10000-0x17FFF again.
    W("VRAM OBJ half", 0x06010000, 2, 0x1234),
    R("  seen in the mirror", 0x06018000, 2, 0x1234),
    W("VRAM mirror word", 0x0601FFFC, 4, 0x89ABCDEF),
    R("  seen below", 0x06017FFC, 4, 0x89ABCDEF),
    W("VRAM word at an unaligned address", 0x06017FFE, 4, 0x55667788),
    R("  aligned", 0x06017FFC, 4, 0x55667788),
    R("  OBJ base untouched", 0x06010000, 2, 0x1234),
    W("VRAM base half", 0x06000000, 2, 0x4321),
    R("  seen 128 KiB on", 0x06020000, 2, 0x4321),

    // ROM: the image at all three windows, the bus pattern past it.
    R("ROM word", 0x08000010, 4, rom_word(0x10)),
    R("ROM window 1", 0x0A000010, 4, rom_word(0x10)),
    R("ROM window 2", 0x0C000010, 4, rom_word(0x10)),
    R("ROM upper half at 0x0D, no EEPROM", 0x0D000012, 2, 0x0009),
    R("ROM half past the image", 0x08000200, 2, 0x0100),
    R("ROM odd byte past the image", 0x08000201, 1, 0x01),
    R("ROM even byte past the image", 0x08000200, 1, 0x00),
    R("ROM word past the image", 0x08000200, 4, 0x01010100),
    R("ROM word across the image end", 0x080000FE, 4, 0x0080007F),
    R("ROM upper half window", 0x09000000, 1, 0x00),
    W("ROM write", 0x08000000, 2, 0x1234, 1),
    R("  image unchanged", 0x08000000, 2, rom_half(0)),

    // No save chip: the undriven bus reads all ones, everything is reported.
    R("SAVE half, no chip", 0x0E000000, 2, 0xFFFF, kArmRom, 1, 0xFFFF),
    R("SAVE word, no chip", 0x0E000004, 4, 0xFFFFFFFF, kArmRom, 1, 0xFFFFFFFF),
    R("SAVE upper mirror", 0x0F000000, 1, 0xFF, kArmRom, 1, 0xFF),
    W("SAVE byte, no chip", 0x0E000000, 1, 0x77, 1),

    // Byte writes to video memory.
    W("palette byte", 0x05000011, 1, 0x3C),
    R("  both halves", 0x05000010, 2, 0x3C3C),
    W("BG VRAM byte", 0x06000005, 1, 0x7E),
    R("  both halves", 0x06000004, 2, 0x7E7E),
    W("OBJ VRAM byte, tile mode", 0x06010000, 1, 0x11),
    R("  dropped", 0x06010000, 2, 0x1234),
    W("OAM byte", 0x07000000, 1, 0x99),
    R("  dropped", 0x07000000, 2, 0x0506),
    W("DISPCNT mode 3", 0x04000000, 2, 0x0003),
    W("bitmap VRAM byte above 0x10000", 0x06012001, 1, 0x44),
    R("  both halves", 0x06012000, 2, 0x4444),
    W("OBJ VRAM byte, bitmap mode", 0x06014000, 1, 0x22),
    R("  dropped", 0x06014000, 2, 0),
    W("DISPCNT mode 0", 0x04000000, 2, 0),

    // Writes nothing takes.
    W("open bus word", 0x10000000, 4, 0xDEAD, 1),
    W("open bus half", 0x00004000, 2, 0xBEEF, 1),
    W("open bus byte", 0x01000000, 1, 0xAB, 1),
};

TEST_F(BusFixture, AccessTable) {
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        const Step& s = kSteps[i];
        // snprintf cuts off a label too long for the buffer. The trace is attached to each failure
        // in this iteration, so a failed check names its row, for example: step 0 "open bus, ARM
        // in ROM": R4 @ 0x00004000.
        char where[160];
        std::snprintf(where, sizeof where, "step %zu \"%s\": %s%u @ 0x%08X", i, s.what,
                      s.op == Op::Write ? "W" : "R", static_cast<unsigned>(s.width), s.address);
        SCOPED_TRACE(where);
        // Set again for every row, since both open-bus values and BIOS protection depend on the
        // running pc and its instruction set.
        bus->set_exec_context(kCtx[s.ctx].pc, kCtx[s.ctx].thumb);
        // The counter accumulates over the whole table, so a row is judged by the difference. The
        // report list is emptied instead.
        const std::uint64_t before = bus->unmapped_count;
        bus->seen.clear();
        if (s.op == Op::LatchBios) {
            bus->latch_bios_prefetch(kCtx[s.ctx].pc, kCtx[s.ctx].thumb);
            continue;
        }
        if (s.op == Op::Read) {
            // Narrow results are widened into 32 bits before the comparison, so one expected-value
            // field serves all three widths.
            std::uint32_t got = 0;
            if (s.width == 1)
                got = bus->read8(s.address);
            else if (s.width == 2)
                got = bus->read16(s.address);
            else
                got = bus->read32(s.address);
            EXPECT_EQ(got, s.value) << std::hex << "expected 0x" << s.value << ", got 0x" << got;
        } else if (s.width == 1) {
            bus->write8(s.address, static_cast<std::uint8_t>(s.value));
        } else if (s.width == 2) {
            bus->write16(s.address, static_cast<std::uint16_t>(s.value));
        } else {
            bus->write32(s.address, s.value);
        }
        EXPECT_EQ(bus->unmapped_count - before, s.unmapped) << "unmapped accesses counted";
        // This has to be an ASSERT, because the block below indexes seen[0]. The value checks are
        // EXPECTs, so one wrong result does not hide the rows after it.
        ASSERT_EQ(bus->seen.size(), s.unmapped) << "unmapped accesses reported";
        if (s.unmapped == 1) {
            const UnmappedAccess& u = bus->seen[0];
            EXPECT_EQ(u.address, s.address) << "reported address";
            EXPECT_EQ(u.is_write, s.op == Op::Write) << "reported direction";
            EXPECT_EQ(u.width, s.width) << "reported width";
            EXPECT_EQ(u.value, s.reported)
                << std::hex << "reported value: expected 0x" << s.reported << ", got 0x" << u.value;
        }
    }
}

// The pc lies inside the BIOS, where reads would normally return image data, so this shows that a
// missing image falls back to the latch. Narrow reads pick their lane from it: byte 3 of
// 0xE3A02004 is 0xE3 and the half at 2 is 0xE3A0. None of them counts as unmapped.
TEST_F(BusFixture, BiosWithoutImageReadsTheLatch) {
    bus->bios = nullptr;
    bus->bios_latch = 0xE3A02004;
    bus->set_exec_context(0x00000100, false);
    EXPECT_EQ(bus->read32(0x00000000), 0xE3A02004u);
    EXPECT_EQ(bus->read8(0x00000003), 0xE3u);
    EXPECT_EQ(bus->read16(0x00000002), 0xE3A0u);
    EXPECT_EQ(bus->unmapped_count, 0u);
}

// The reads after the first use 0x40 instead of 0x20, so that an unwanted update would store a
// word from another address.
TEST_F(BusFixture, Read32OfBiosKeepsTheLastWord) {
    bus->set_exec_context(0x00000100, false);
    bus->read32(0x00000020);
    EXPECT_EQ(bus->bios_last_word, bios_word(0x20));
    bus->read16(0x00000040); // only word reads update it
    EXPECT_EQ(bus->bios_last_word, bios_word(0x20));
    bus->set_exec_context(0x08000000, false);
    bus->read32(0x00000040); // protected: the latch, not the image
    EXPECT_EQ(bus->bios_last_word, bios_word(0x20));
}

// The argument is the running pc, and the prefetch address is 8 bytes past it for ARM. From
// 0x080000F4 that is 0xFC, the last word of the 0x100-byte image; one instruction later it is
// outside. At 0x3FFC the pc is still in the BIOS but its prefetch is not, so the prefetch address
// decides, not the pc.
TEST_F(BusFixture, OpenBusPastTheImageOrWithoutOneIsZero) {
    EXPECT_EQ(bus->open_bus_value(0x080000F4, false), rom_word(0xFC)) << "last word of the image";
    EXPECT_EQ(bus->open_bus_value(0x080000F8, false), 0u) << "prefetch at 0x100 is past the end";
    EXPECT_EQ(bus->open_bus_value(0x3FFC, false), 0u) << "prefetch at 0x4004 is neither";
    // Only the pointer is cleared here, and offset 8 was inside the image, so the zero has to come
    // from the null pointer and not from the range check.
    bus->rom = nullptr;
    EXPECT_EQ(bus->open_bus_value(0x08000000, false), 0u);
}

} // namespace
} // namespace gba::test
