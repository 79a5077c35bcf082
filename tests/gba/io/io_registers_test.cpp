// Register semantics through the bus, as guest code meets them: a script of
// accesses and checks run in order on one bus with a picture chip attached.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"

namespace gba {
namespace {

// Write, Raise, HostKeys and AutoKeys change the block and check nothing themselves. The others
// compare one piece of state with `value`. A Read can still change something: one that the block
// does not handle raises unhandled_count.
enum class Do {
    Write,     // bus write of `width` bytes
    Read,      // bus read of `width` bytes answers `value`
    Stored,    // the register array's halfword at `address` is `value`
    Raise,     // raise_irq(value)
    HostKeys,  // set_host_keys(value)
    AutoKeys,  // set_automation_keys(value)
    Pending,   // irq_pending() == value
    Halted,    // halted == value
    FifoA,     // FIFO A holds `value` words
    Unhandled, // unhandled_count == value
};

// The meaning of `address` depends on `op`: a full bus address for Write and Read, an offset into
// io.regs for Stored, unused by the rest. A `width` of 1 or 2 picks the byte or halfword access,
// and anything else goes out as a word.
struct Step {
    const char* what;
    Do op;
    std::uint32_t address;
    std::uint8_t width;
    std::uint32_t value;
};

// W, R and Check keep the script to one line per step. `what` becomes part of the failure message,
// and a leading indent there marks a step that looks at the result of the one before.
constexpr Step W(const char* what, std::uint32_t a, std::uint8_t w, std::uint32_t v) {
    return {what, Do::Write, a, w, v};
}
constexpr Step R(const char* what, std::uint32_t a, std::uint8_t w, std::uint32_t v) {
    return {what, Do::Read, a, w, v};
}
// Builds the steps that are no bus access, including those that act, such as Raise. The value
// comes before the address here, unlike in W and R, because only Stored needs an address.
constexpr Step Check(const char* what, Do op, std::uint32_t v, std::uint32_t a = 0) {
    return {what, op, a, 0, v};
}

// The picture chip sits on line 100, in HBlank.
constexpr std::uint32_t kLine = 100;
// Past dot 252, where the HBlank bit turns on, and on a visible line, so DISPSTAT starts at
// 0x0002: HBlank set, VBlank clear, no match with the target 0.
constexpr std::uint32_t kDot = 260;

// Order matters, since each step starts from the state the earlier ones left. IF, for example,
// holds 0x0003 when the word 0x00010081 arrives: the low half sets IE to 0x0081, the high half
// acknowledges bit 0, and 0x0002 remains. DISPSTAT mixes stored and live bits. Stored 0x6438 has
// target 0x64 = 100, so HBlank (2) and match (4) make it read 0x643E. Writing 0xFFFF over stored
// 0x6405 keeps the low bits 5, giving 0xFFFD, while the read shows 0xFFFA because target 255 no
// longer matches. Inserting a step can therefore change the values expected further down.
const Step kScript[] = {
    // IF acknowledge
    Check("requests raised", Do::Raise, 0x0305),
    R("IF shows them", 0x04000202, 2, 0x0305),
    W("IF write 0", 0x04000202, 2, 0x0000),
    R("  changes nothing", 0x04000202, 2, 0x0305),
    W("byte 0x01 at IF's high byte", 0x04000203, 1, 0x01),
    R("  clears only the DMA 0 request", 0x04000202, 2, 0x0205),
    W("IF write 0xFFFF", 0x04000202, 2, 0xFFFF),
    R("  clears every request", 0x04000202, 2, 0x0000),
    Check("VBlank and HBlank raised", Do::Raise, 0x0003),
    W("IE and IF in one word", 0x04000200, 4, 0x00010081),
    R("  IE stored", 0x04000200, 2, 0x0081),
    R("  IF acknowledged, not stored", 0x04000202, 2, 0x0002),
    // irq_pending
    Check("IME off: nothing pending", Do::Pending, 0),
    W("IME on", 0x04000208, 2, 0x0001),
    Check("IE & IF empty: nothing pending", Do::Pending, 0),
    Check("VBlank raised", Do::Raise, 0x0001),
    Check("  pending", Do::Pending, 1),
    W("IME with bit 0 clear", 0x04000208, 2, 0x0002),
    Check("  nothing pending", Do::Pending, 0),
    W("IME 3", 0x04000208, 2, 0x0003),
    Check("  pending again", Do::Pending, 1),
    W("VBlank acknowledged", 0x04000202, 2, 0x0001),
    Check("  nothing pending", Do::Pending, 0),
    // POSTFLG and HALTCNT
    W("halfword 0 at POSTFLG", 0x04000300, 2, 0x0000),
    Check("  does not halt", Do::Halted, 0),
    W("word at POSTFLG", 0x04000300, 4, 0x00008003),
    Check("  does not halt", Do::Halted, 0),
    R("  halfword read gives both bytes whole", 0x04000300, 2, 0x8003),
    R("  byte read of POSTFLG gives bit 0", 0x04000300, 1, 0x01),
    R("  HALTCNT byte stored", 0x04000301, 1, 0x80),
    W("byte 0x03 at POSTFLG", 0x04000300, 1, 0x03),
    R("  reads back 0x01 by byte", 0x04000300, 1, 0x01),
    Check("  stores bit 0 only", Do::Stored, 0x8001, 0x300),
    W("byte 0x00 at HALTCNT", 0x04000301, 1, 0x00),
    Check("  halts", Do::Halted, 1),
    R("  stores the byte", 0x04000301, 1, 0x00),
    // DISPSTAT: bits 0-2 live
    R("DISPSTAT in HBlank, no match", 0x04000004, 2, 0x0002),
    W("DISPSTAT target 100, enables", 0x04000004, 2, 0x6438),
    R("  HBlank and VCount match", 0x04000004, 2, 0x643E),
    R("  by byte", 0x04000004, 1, 0x3E),
    R("  by word, with VCOUNT", 0x04000004, 4, 0x0064643E),
    W("byte 0x05 at DISPSTAT", 0x04000004, 1, 0x05),
    Check("  stored unchanged", Do::Stored, 0x6405, 0x004),
    W("DISPSTAT 0xFFFF by halfword", 0x04000004, 2, 0xFFFF),
    Check("  keeps the stored status bits", Do::Stored, 0xFFFD, 0x004),
    R("  reads live bits over them", 0x04000004, 2, 0xFFFA),
    // VCOUNT
    R("VCOUNT", 0x04000006, 2, kLine),
    W("VCOUNT by halfword", 0x04000006, 2, 0x0055),
    Check("  ignored", Do::Stored, 0x0000, 0x006),
    W("VCOUNT by byte", 0x04000006, 1, 0x33),
    Check("  stored", Do::Stored, 0x0033, 0x006),
    R("  reads stay live", 0x04000006, 1, kLine),
    // KEYINPUT and KEYCNT
    Check("host keys", Do::HostKeys, 0x03FE),
    Check("automation keys", Do::AutoKeys, 0x03FD),
    R("KEYINPUT is their AND", 0x04000130, 2, 0x03FC),
    W("guest halfword at KEYINPUT", 0x04000130, 2, 0x0000),
    W("guest byte at KEYINPUT", 0x04000131, 1, 0x00),
    W("guest word at KEYINPUT and KEYCNT", 0x04000130, 4, 0xC3FF0000),
    R("  KEYINPUT unchanged", 0x04000130, 2, 0x03FC),
    R("  KEYCNT stored", 0x04000132, 2, 0xC3FF),
    Check("host keys beyond ten bits", Do::HostKeys, 0xFFFF),
    R("  cut to ten bits", 0x04000130, 2, 0x03FD),
    // Sound registers
    W("SOUNDCNT_H 0xFFFF", 0x04000082, 2, 0xFFFF),
    R("  stored & 0x77FF", 0x04000082, 2, 0x77FF),
    W("SOUNDCNT_L and _H by word", 0x04000080, 4, 0xFFFF1234),
    R("  SOUNDCNT_L", 0x04000080, 2, 0x1234),
    R("  SOUNDCNT_H & 0x77FF", 0x04000082, 2, 0x77FF),
    W("SOUNDCNT_H byte", 0x04000083, 1, 0x88),
    R("  a byte stores unmasked", 0x04000083, 1, 0x88),
    W("word to FIFO A", 0x040000A0, 4, 0x11223344),
    Check("  adds a FIFO word", Do::FifoA, 1),
    R("  and is stored", 0x040000A0, 4, 0x11223344),
    W("halfword to FIFO A", 0x040000A0, 2, 0x5566),
    Check("  adds none", Do::FifoA, 1),
    // Timer counters read live by halfword
    W("TM0CNT_L", 0x04000100, 2, 0x5555),
    R("  halfword read is the counter", 0x04000100, 2, 0x1234),
    R("  byte read the register mirror", 0x04000100, 1, 0x55),
    // Plain storage and the block's end
    W("BG0CNT", 0x04000008, 2, 0x1F83),
    R("  stored", 0x04000008, 2, 0x1F83),
    W("last halfword", 0x040003FE, 2, 0xBEEF),
    R("  read16 at 0x3FE", 0x040003FE, 2, 0xBEEF),
    Check("  handled", Do::Unhandled, 0),
    R("read16 at 0x3FF", 0x040003FF, 2, 0),
    Check("  counted", Do::Unhandled, 1),
    R("read32 at 0x3FE", 0x040003FE, 4, 0),
    Check("  counted as one", Do::Unhandled, 2),
    W("write32 at 0x3FE: the bus aligns it", 0x040003FE, 4, 0xCAFE1234),
    Check("  handled", Do::Unhandled, 2),
    R("  stored at 0x3FC", 0x040003FC, 4, 0xCAFE1234),
    W("byte at 0x410", 0x04000410, 1, 0x5A),
    Check("  accepted", Do::Unhandled, 2),
    R("  not stored: a byte past the block reads 0", 0x04000410, 1, 0),
    Check("  counted", Do::Unhandled, 3),
    W("byte in a mirror of the block", 0x04010004, 1, 0x5A),
    Check("  counted", Do::Unhandled, 4),
    R("  the block is not mirrored", 0x04000004, 1, 0xFA),
};

// The numbers go through a fixed buffer, which their longest forms fit. The step's text is
// appended as a string afterwards, so its length is not bound by the buffer.
std::string describe(std::size_t i, const Step& s) {
    char head[96];
    std::snprintf(head, sizeof head, "step %zu at 0x%08x width %u: ", i, s.address,
                  static_cast<unsigned>(s.width));
    return head + std::string(s.what);
}

// Runs the script with EXPECT checks, so a failing step does not stop it. Later failures may just
// follow from the first one, which is the one to read.
TEST(IoRegisters, ScriptThroughTheBus) {
    auto bus = std::make_unique<GbaBus>();
    GbaPpu ppu;
    // DISPSTAT's live bits follow `line`. The counter field gets the same number, so the VCOUNT
    // steps can expect kLine whichever of the two answers.
    ppu.line = kLine;
    ppu.vcount = kLine;
    ppu.dot = kDot;
    // The block keeps a plain pointer to the chip, so `ppu` must stay alive for the whole script.
    // Without it the DISPSTAT and VCOUNT steps would see stored values in place of live ones.
    bus->io.ppu = &ppu;
    // Set behind the bus to differ from the 0x5555 the script writes to TM0CNT_L. The halfword
    // read then shows the counter, 0x1234, and the byte read shows the register's 0x55.
    bus->io.timer_counter[0] = 0x1234;
    GbaIo& io = bus->io;
    for (std::size_t i = 0; i < std::size(kScript); ++i) {
        const Step& s = kScript[i];
        // Lives until the end of this iteration, so a failure in any case below names its step.
        SCOPED_TRACE(describe(i, s));
        switch (s.op) {
        case Do::Write:
            if (s.width == 1)
                bus->write8(s.address, static_cast<std::uint8_t>(s.value));
            else if (s.width == 2)
                bus->write16(s.address, static_cast<std::uint16_t>(s.value));
            else
                bus->write32(s.address, s.value);
            break;
        case Do::Read: {
            // The answer is compared as 32 bits, so a narrow step's expected value must have zeros
            // above its width.
            const std::uint32_t got = s.width == 1   ? bus->read8(s.address)
                                      : s.width == 2 ? bus->read16(s.address)
                                                     : bus->read32(s.address);
            EXPECT_EQ(got, s.value);
            break;
        }
        case Do::Stored:
            // Looks at the array directly, low byte first, because a bus read would lay live bits
            // over the stored ones or, for VCOUNT, hide them.
            EXPECT_EQ(io.regs[s.address] | (io.regs[s.address + 1] << 8), s.value);
            break;
        case Do::Raise:
            io.raise_irq(static_cast<std::uint16_t>(s.value));
            break;
        case Do::HostKeys:
            // The setter keeps ten bits. With automation keys at 0x03FD, host keys 0xFFFF become
            // 0x03FF and KEYINPUT reads 0x03FD. A clear bit is a pressed key, so the AND reports a
            // key held by either source.
            io.set_host_keys(static_cast<std::uint16_t>(s.value));
            break;
        case Do::AutoKeys:
            io.set_automation_keys(static_cast<std::uint16_t>(s.value));
            break;
        case Do::Pending:
            EXPECT_EQ(io.irq_pending(), s.value != 0);
            break;
        case Do::Halted:
            // Stays 1 from the HALTCNT byte write on. The later steps still work because the
            // script makes the accesses itself and no processor has to run.
            EXPECT_EQ(io.halted, s.value);
            break;
        case Do::FifoA:
            // Counts whole words: the 32-bit write adds one, and the halfword write to the same
            // address leaves the count alone.
            EXPECT_EQ(bus->apu.fifo[0].count, s.value);
            break;
        case Do::Unhandled:
            // The count is a running total. The step values 0, 1, 2, 3 and 4 hold only if no
            // earlier access in the script went unhandled.
            EXPECT_EQ(io.unhandled_count, s.value);
            break;
        }
    }
}

// Calls the block directly, with register offsets in place of bus addresses and no chip attached.
TEST(IoRegisters, WithoutPictureChipVcountAndDispstatAreStored) {
    GbaIo io;
    // Must be a byte write, since a halfword write to VCOUNT is ignored. It leaves a nonzero value
    // that tells the two read widths apart.
    io.write8(gba::kRegVcount, 0x33);
    EXPECT_EQ(io.read16(gba::kRegVcount), 0) << "halfword VCOUNT without a picture chip";
    EXPECT_EQ(io.read8(gba::kRegVcount), 0x33) << "byte VCOUNT gives the stored byte";
    // Puts the three status bits into storage first. The halfword write then keeps them, so 0xFF38
    // and the stored 0x07 give 0xFF3F, and with no chip nothing covers them on the read.
    io.write8(gba::kRegDispstat, 0x07);
    io.write16(gba::kRegDispstat, 0xFF38, true);
    EXPECT_EQ(io.read16(gba::kRegDispstat), 0xFF3F) << "DISPSTAT read whole as stored";
}

TEST(IoRegisters, DispstatLiveBitsFollowTheChip) {
    struct Case {
        std::uint32_t line, dot;
        std::uint16_t stored, expected;
    };
    const Case cases[] = {
        {159, 251, 0x0000, 0x0000}, {160, 0, 0x0000, 0x0001}, {227, 307, 0x0000, 0x0003},
        {0, 252, 0x0100, 0x0102},   {0, 0, 0x0038, 0x003C},   {227, 0, 0xE300, 0xE305},
        {100, 0, 0x6500, 0x6500},
    };
    for (const Case& c : cases) {
        GbaIo io;
        GbaPpu ppu;
        ppu.line = c.line;
        ppu.dot = c.dot;
        io.ppu = &ppu;
        // Stores the bytes without a register write, so the write path's handling of the low bits
        // plays no part in the result.
        io.regs[gba::kRegDispstat] = static_cast<std::uint8_t>(c.stored);
        io.regs[gba::kRegDispstat + 1] = static_cast<std::uint8_t>(c.stored >> 8);
        EXPECT_EQ(io.read16(gba::kRegDispstat), c.expected)
            << "line " << c.line << " dot " << c.dot << " stored 0x" << std::hex << c.stored;
    }
}

// A write of any width to any part of a reference register marks that coordinate's latch and
// leaves the other three alone.
TEST(IoRegisters, AffineReferenceWritesMarkTheirLatch) {
    struct Case {
        std::uint32_t offset;
        std::uint8_t width;
        std::uint8_t bg2x, bg2y, bg3x, bg3y;
    };
    // The registers span 0x28-0x2B (bg2 x), 0x2C-0x2F (bg2 y), 0x38-0x3B (bg3 x) and 0x3C-0x3F
    // (bg3 y). Rows take first and last bytes plus the neighbours outside, such as 0x27, 0x30,
    // 0x37 and 0x40. The word at 0x24 ends at 0x27, so it marks nothing.
    const Case cases[] = {
        {0x27, 1, 0, 0, 0, 0}, {0x28, 1, 1, 0, 0, 0}, {0x2B, 1, 1, 0, 0, 0}, {0x2C, 1, 0, 1, 0, 0},
        {0x2F, 1, 0, 1, 0, 0}, {0x30, 1, 0, 0, 0, 0}, {0x37, 1, 0, 0, 0, 0}, {0x38, 1, 0, 0, 1, 0},
        {0x3B, 1, 0, 0, 1, 0}, {0x3C, 1, 0, 0, 0, 1}, {0x3F, 1, 0, 0, 0, 1}, {0x40, 1, 0, 0, 0, 0},
        {0x26, 2, 0, 0, 0, 0}, {0x28, 2, 1, 0, 0, 0}, {0x2A, 2, 1, 0, 0, 0}, {0x2C, 2, 0, 1, 0, 0},
        {0x2E, 2, 0, 1, 0, 0}, {0x30, 2, 0, 0, 0, 0}, {0x38, 2, 0, 0, 1, 0}, {0x3E, 2, 0, 0, 0, 1},
        {0x28, 4, 1, 0, 0, 0}, {0x2C, 4, 0, 1, 0, 0}, {0x3C, 4, 0, 0, 0, 1}, {0x24, 4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GbaIo io;
        GbaPpu ppu;
        io.ppu = &ppu;
        // The three values share the low byte 0x12. Storage is little-endian, so one check of the
        // first byte serves each width.
        if (c.width == 1)
            io.write8(c.offset, 0x12);
        else if (c.width == 2)
            io.write16(c.offset, 0x5612, true);
        else
            io.write32(c.offset, 0x78563412);
        EXPECT_EQ(io.regs[c.offset], 0x12) << "stored at 0x" << std::hex << c.offset;
        // Gathered in the same order as `want`, so the index k in a failure message names the
        // flag.
        const int got[] = {ppu.bg2_latch.x_written, ppu.bg2_latch.y_written,
                           ppu.bg3_latch.x_written, ppu.bg3_latch.y_written};
        const int want[] = {c.bg2x, c.bg2y, c.bg3x, c.bg3y};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], want[k])
                << "write" << 8 * c.width << " at 0x" << std::hex << c.offset << ", flag "
                << std::dec << k << " (bg2 x, bg2 y, bg3 x, bg3 y)";
    }
    // Marking a latch needs the chip, storing the value does not: the write must get past the null
    // pointer and still land.
    GbaIo no_chip;
    no_chip.write16(0x28, 0x1234, true);
    EXPECT_EQ(no_chip.read16(0x28), 0x1234) << "stored without a picture chip";
}

TEST(IoRegisters, SoundWritesStayLocalWithoutSoundChip) {
    GbaIo io;
    // Bits 11 and 15 are dropped on a halfword write, hence 0x77FF. The word write below splits
    // into halves: 0x0001 is kept whole and 0xFFFF is masked, giving 0x77FF0001.
    io.write16(gba::kRegSoundcntH, 0xFFFF, true);
    EXPECT_EQ(io.read16(gba::kRegSoundcntH), 0x77FF) << "SOUNDCNT_H by halfword";
    io.write32(0x080, 0xFFFF0001);
    EXPECT_EQ(io.read32(0x080), 0x77FF0001u) << "SOUNDCNT_L/H by word";
}

TEST(IoRegisters, PowerOnState) {
    GbaIo io;
    EXPECT_EQ(io.read16(gba::kRegKeyinput), 0x03FF);
    EXPECT_EQ(io.read16(gba::kRegSoundBias), 0x0200);
    int nonzero = 0;
    // Counts stray bytes so that a bad start state gives one failure and not hundreds.
    for (std::uint32_t i = 0; i < gba::kRegBlockSize; ++i) {
        // KEYINPUT is 0x03FF, nonzero in both bytes, so both are skipped. SOUNDBIAS is 0x0200, so
        // just its high byte is skipped and its low byte must still be 0.
        if (i != gba::kRegKeyinput && i != gba::kRegKeyinput + 1 && i != gba::kRegSoundBias + 1)
            nonzero += io.regs[i] != 0;
    }
    EXPECT_EQ(nonzero, 0) << "registers other than KEYINPUT and SOUNDBIAS";
    // Ten set bits mean that neither key source holds anything down.
    EXPECT_EQ(io.host_keys, 0x03FF);
    EXPECT_EQ(io.automation_keys, 0x03FF);
    EXPECT_FALSE(io.halted);
    EXPECT_FALSE(io.irq_pending());
}

} // namespace
} // namespace gba
