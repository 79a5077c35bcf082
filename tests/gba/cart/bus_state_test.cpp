// The bus payload: layout, round trip, cut payloads, the wait tables it
// rebuilds, and hostile bytes.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cart_fixture.hpp"
#include "gba/snapshot.hpp"

namespace gba::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Saves a bus, edits or cuts the bytes, loads them into another bus and looks at what arrived. The
// offsets used throughout are those pinned by the layout test, so a change to the payload has to
// be carried into the patching tests as well. The later tests load damaged payloads and then drive
// the clock and the remapped ROM, since a bad index may do harm only when it is used.
SnapshotReader over(const Bytes& b) {
    return {b.data(), b.data() + b.size(), true};
}

// The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 doesn't
// fit a signed int. There is no bounds check, so callers need a payload of known size.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint64_t le64(const Bytes& b, std::size_t at) {
    return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

// EWRAM has one wait value for first and later accesses, so each width needs one number. A word
// takes two halfwords: wait 1 gives 1 + 1 + 1 = 3.
void ewram_entries_are(const GbaBus& bus, int n16, int n32, const char* where) {
    EXPECT_EQ(bus.waits->n16[2], n16) << where;
    EXPECT_EQ(bus.waits->s16[2], n16) << where;
    EXPECT_EQ(bus.waits->n32[2], n32) << where;
    EXPECT_EQ(bus.waits->s32[2], n32) << where;
}

class BusState : public ::testing::Test {
protected:
    // Declared before the bus, so the manual clocks are installed before it is built and removed
    // only after it is gone.
    HostClocks clocks{{2030, 6, 15, 8, 30, 0}};
    // The bus keeps a bare pointer into this vector, so it must outlive the bus and must not be
    // resized. The marker copied in at 0x1000 is what makes the clock detection succeed.
    std::vector<std::uint8_t> rom = [] {
        auto r = synthetic_image(0x2000000 + 0x10000, "MTST"); // oversized: remap on
        std::memcpy(r.data() + 0x1000, "SIIRTC_V", 8);
        return r;
    }();
    std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();

    void SetUp() override { set_up_cartridge(*bus, rom, false); }

    // Every field something other than its power-on value.
    void scribble(GbaBus& b) {
        // The layout test counts on these patterns: ewram[1] is 1 * 3 + 1 = 4 and iwram[1] is 1 *
        // 5 + 2 = 7.
        for (std::uint32_t i = 0; i < sizeof b.ewram; ++i)
            b.ewram[i] = static_cast<std::uint8_t>(i * 3 + 1);
        for (std::uint32_t i = 0; i < sizeof b.iwram; ++i)
            b.iwram[i] = static_cast<std::uint8_t>(i * 5 + 2);
        std::memset(b.palette, 0x33, sizeof b.palette);
        for (std::uint32_t i = 0; i < sizeof b.vram; ++i)
            b.vram[i] = static_cast<std::uint8_t>(i >> 7);
        std::memset(b.oam, 0x44, sizeof b.oam);
        b.bios_last_word = 0xE3A00012;
        b.bios_readable = 0;
        b.unmapped_count = 0x0123456789ABCDEFull;
        b.rtc.status = 0x40;
        // Maps the first block of the cartridge to image offset 0x2000200, beyond the first 32
        // MiB, so a read through the map can't be confused with a plain one. The store to
        // 0x08800100 comes last, once the other three values are in place.
        b.rom_remap.write32(0x08800108, 0);
        b.rom_remap.write32(0x0880010C, 1);
        b.rom_remap.write32(0x08800104, 0x2000200);
        b.rom_remap.write32(0x08800100, 1);
        b.write32(0x04000800, 0x0E000020); // EWRAM wait 1
        b.waits->prefetch_head = 0x08000124;
    }
    Bytes save(const GbaBus& b) {
        Bytes out;
        b.save_state(out);
        return out;
    }
};

TEST_F(BusState, LayoutAndGoldenOffsets) {
    scribble(*bus);
    const Bytes p = save(*bus);
    // The memories take 0x60800 bytes, the three scalars 13, the clock 42, the remap 97 and the
    // closing three words 12, which makes 0x608A4, or 395428. Changing any field's size shifts
    // everything behind it and breaks states already saved.
    ASSERT_EQ(p.size(), 395428u);
    ASSERT_EQ(p.size(), GbaBus::kStatePayloadSize);
    EXPECT_EQ(p[0x00001], 4) << "ewram[1]";
    EXPECT_EQ(p[0x40000 + 1], 7) << "iwram[1]";
    EXPECT_EQ(p[0x48000], 0x33) << "palette";
    // The shift binds before the mask: 0x17FFF >> 7 is 0x2FF, and its low byte is 0xFF.
    EXPECT_EQ(p[0x48400 + 0x17FFF], 0x17FFF >> 7 & 0xFF) << "last vram byte";
    EXPECT_EQ(p[0x60400], 0x44) << "oam";
    EXPECT_EQ(le32(p, 0x60800), 0xE3A00012u) << "bios_last_word";
    EXPECT_EQ(p[0x60804], 0) << "bios_readable";
    EXPECT_EQ(le64(p, 0x60805), 0x0123456789ABCDEFull) << "unmapped_count";
    EXPECT_EQ(p[0x6080D], 1) << "rtc enabled";
    EXPECT_EQ(p[0x6080D + 32], 0x40) << "rtc status";
    EXPECT_EQ(p[0x60837], 1) << "remap enabled";
    EXPECT_EQ(le64(p, 0x60838), rom.size()) << "remap image size";
    EXPECT_EQ(le32(p, 0x60837 + 33), 0x2000200u) << "remap block 0";
    EXPECT_EQ(le32(p, 0x60898), 0x0E000020u) << "memory_control";
    EXPECT_EQ(le32(p, 0x6089C), 1u) << "EWRAM wait";
    EXPECT_EQ(le32(p, 0x608A0), 0x08000124u) << "prefetch_head";

    // Each device's own payload must sit inside the bus payload byte for byte, with nothing added
    // around it.
    Bytes rtc, remap;
    bus->rtc.save_state(rtc);
    bus->rom_remap.save_state(remap);
    EXPECT_TRUE(std::equal(rtc.begin(), rtc.end(), p.begin() + 0x6080D)) << "rtc payload";
    EXPECT_TRUE(std::equal(remap.begin(), remap.end(), p.begin() + 0x60837)) << "remap payload";
}

TEST_F(BusState, RoundTripOnAFreshBus) {
    scribble(*bus);
    const Bytes p = save(*bus);
    auto fresh = std::make_unique<GbaBus>();
    // The image itself is not part of the payload, so the same cartridge has to be in place before
    // the load.
    set_up_cartridge(*fresh, rom, false);
    SnapshotReader in = over(p);
    fresh->load_state(in);
    EXPECT_TRUE(in.ok);
    EXPECT_EQ(in.remaining(), 0u);
    // Saving again compares every stored byte at once, including fields that have no check of
    // their own here.
    EXPECT_EQ(save(*fresh), p) << "every stored field comes back";
    ewram_entries_are(*fresh, 1, 3, "EWRAM from the stored wait");
    EXPECT_EQ(fresh->read8(0x08000000), rom[0x2000200]) << "the remap map is live";
    EXPECT_EQ(fresh->bios_readable, 0);
}

TEST_F(BusState, PayloadEndingAfterTheCounterLeavesTheDevices) {
    scribble(*bus);
    const Bytes full = save(*bus);
    // 0x6080D is the end of unmapped_count, so the cut falls between two fields and no read comes
    // up short.
    const Bytes cut(full.begin(), full.begin() + 0x6080D);

    auto other = std::make_unique<GbaBus>();
    set_up_cartridge(*other, rom, false);
    // Marker values that are neither the saved ones nor the defaults, so that untouched, loaded
    // and reset can be told apart. The devices keep theirs, while memory_control, the EWRAM wait
    // and the prefetch head go back to power-on values.
    other->rtc.status = 0x55;
    other->rom_remap.block_map[3] = 0x777;
    other->write32(0x04000800, 0x00000020); // EWRAM wait 15
    other->waits->prefetch_head = 0x08001000;
    SnapshotReader in = over(cut);
    other->load_state(in);
    EXPECT_TRUE(in.ok) << "nothing was read past the end";
    EXPECT_EQ(other->unmapped_count, 0x0123456789ABCDEFull);
    EXPECT_EQ(other->rtc.status, 0x55) << "clock untouched";
    EXPECT_EQ(other->rom_remap.block_map[3], 0x777u) << "remap untouched";
    EXPECT_EQ(other->memory_control, 0x0D000020u);
    ewram_entries_are(*other, 2, 5, "power-on EWRAM");
    EXPECT_EQ(other->waits->prefetch_head, 0u);
}

TEST_F(BusState, StoredEwramWaitDecidesTheEntries) {
    struct Case {
        std::uint32_t wait, memory_control;
        // The stored wait wins over the register beside it, even when the two disagree. Only 1 to
        // 15 are accepted; 0 and 16 fall back to 2. The last row has 1 in its low byte, so it
        // would pass for a valid wait if the value were narrowed before the range check. The
        // register is kept as stored in every row.
        int n16, n32;
    } cases[] = {{0, 0x0E000020, 2, 5},
                 {1, 0x0D000020, 1, 3},
                 {15, 0x0D000020, 15, 31},
                 {16, 0x0E000020, 2, 5},
                 {0xFFFFFF01, 0x0D000020, 2, 5}};
    for (const Case& c : cases) {
        Bytes p = save(*bus);
        for (int i = 0; i < 4; ++i) {
            // Both words are patched low byte first, to match the payload.
            p[0x60898 + i] = static_cast<std::uint8_t>(c.memory_control >> (8 * i));
            p[0x6089C + i] = static_cast<std::uint8_t>(c.wait >> (8 * i));
        }
        auto b = std::make_unique<GbaBus>();
        SnapshotReader in = over(p);
        b->load_state(in);
        EXPECT_EQ(b->memory_control, c.memory_control) << "wait " << c.wait;
        ewram_entries_are(*b, c.n16, c.n32, std::to_string(c.wait).c_str());
    }
}

TEST_F(BusState, ShortPayloadZeroFillsEwramAndReadsIwramFromTheStart) {
    Bytes p(0x9000);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 11 + 3);
    // Filled with something other than zero, so the zeros below must come from the load.
    std::memset(bus->ewram, 0xEE, sizeof bus->ewram);
    SnapshotReader in = over(p);
    bus->load_state(in);
    // A memory block is read whole or not at all, and a failed one uses up no bytes. EWRAM wants
    // 0x40000 of 0x9000 and is zeroed, so IWRAM starts at offset 0 and the palette at 0x8000. VRAM
    // then finds only 0xC00 bytes left and fails too, which lets OAM read from 0x8400.
    EXPECT_FALSE(in.ok);
    EXPECT_EQ(bus->ewram[0], 0);
    EXPECT_EQ(bus->ewram[0x3FFFF], 0);
    EXPECT_EQ(bus->iwram[0], p[0]);
    EXPECT_EQ(bus->iwram[0x7FFF], p[0x7FFF]);
    EXPECT_EQ(bus->palette[0], p[0x8000]) << "then the palette";
    EXPECT_EQ(bus->vram[0], 0) << "0x18000 bytes do not remain";
    EXPECT_EQ(bus->oam[0], p[0x8400]) << "the OAM's 1 KiB still fits";
}

TEST_F(BusState, CutScalarsKeepTheirLeadingBytes) {
    const Bytes full = save(*bus);
    Bytes cut(full.begin(), full.begin() + 0x60805 + 3);
    // Three of the counter's eight bytes remain. Unlike a memory block, a scalar takes what is
    // there as its low bytes and leaves the rest zero, giving 0x332211.
    cut[0x60805] = 0x11, cut[0x60806] = 0x22, cut[0x60807] = 0x33;
    SnapshotReader in = over(cut);
    bus->load_state(in);
    EXPECT_FALSE(in.ok);
    EXPECT_EQ(bus->unmapped_count, 0x332211u);
}

// What the container does: BUS0, then IO_0, then the rebuild.
TEST_F(BusState, WaitStatesFollowTheLoadedWaitcntAfterTheIoBlock) {
    // A WAITCNT unlike any the target bus holds at load time, to show that the bus payload doesn't
    // carry the register.
    bus->write16(0x04000204, 0x4317);
    const Bytes p = save(*bus);
    struct Case {
        std::uint16_t waitcnt;
        std::uint32_t prefetch;
        // The wait comes from bits 2-3: 0x4317 holds code 1, which is 3 waits, and 0x4008 holds
        // code 2, which is 2. Bit 14 alone decides prefetch.
        int rom_n16;
    } cases[] = {{0x0000, 0, 4}, {0x4000, 1, 4}, {0x4317, 1, 3}, {0x0317, 0, 3}, {0x4008, 1, 2}};
    for (const Case& c : cases) {
        auto b = std::make_unique<GbaBus>();
        b->write16(0x04000204, 0x4000);
        SnapshotReader in = over(p);
        b->load_state(in);
        EXPECT_EQ(b->waits->prefetch_enabled, 1u) << "between BUS0 and IO_0: the old WAITCNT";
        auto src = std::make_unique<GbaBus>();
        src->write16(0x04000204, c.waitcnt);
        Bytes io_payload;
        src->io.save_state(io_payload);
        SnapshotReader io_in = over(io_payload);
        b->io.load_state(io_in);
        ASSERT_TRUE(io_in.ok);
        // Must follow the IO load, because this is where the tables take up the WAITCNT just
        // loaded. The EWRAM entries come through it unchanged.
        b->reapply_wait_states();
        EXPECT_EQ(b->waits->prefetch_enabled, c.prefetch) << "WAITCNT 0x" << std::hex << c.waitcnt;
        EXPECT_EQ(b->waits->n16[8], c.rom_n16) << "WAITCNT 0x" << std::hex << c.waitcnt;
        EXPECT_EQ(b->waits->n16[2], 2) << "EWRAM kept";
    }
}

TEST_F(BusState, BoundBusLoadsIntoTheSharedTables) {
    bus->write32(0x04000800, 0x0E000020);
    const Bytes p = save(*bus);
    auto b = std::make_unique<GbaBus>();
    RuntimeWaitTable shared{};
    shared.reset_defaults();
    b->bind_runtime_waits(&shared);
    SnapshotReader in = over(p);
    b->load_state(in);
    EXPECT_EQ(shared.n16[2], 1) << "the table in force is the shared one";
    // The shared table was declared after the bus and is destroyed first, so the bus has to let go
    // of it here.
    b->bind_runtime_waits(nullptr);
}

// Whatever the bytes, loading and then using the devices stays in bounds.
// The clock is first clocked in whatever transfer state was loaded, then
// driven through a whole transfer.
void exercise(GbaBus& b) {
    GpioWire io{b};
    io.direction(0x7);
    // Bit 0 toggles on every write, giving 100 clock periods, and the data bit flips every 8
    // writes. Chip select stays high throughout, so the loaded transfer goes on instead of being
    // started afresh.
    for (int i = 0; i < 200; ++i)
        io.data(static_cast<std::uint16_t>(0x4 | (i & 1) | ((i >> 3) & 1) << 1));
    for (std::uint32_t a = 0x08000000; a < 0x08002000; a += 2)
        (void)b.read16(a);
    (void)b.read32(0x08001FFE);
    (void)b.read8(0x08001FFF);
    RtcWire wire(b);
    (void)wire.read(RtcWire::cmd(2, true), 7);
    // Seven bytes of 0xFF are no valid date or time, so this also sends the clock's set path
    // values out of range.
    wire.write(RtcWire::cmd(2, false), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    (void)wire.read(RtcWire::cmd(2, true), 7);
}

TEST_F(BusState, HostilePayloadsLoadAndRunSafely) {
    const Bytes good = save(*bus);
    const std::size_t rtc = 0x6080D, remap = 0x60837;
    // Clock fields patched in a payload whose chip select is already up.
    auto rtc_patch =
        [&](std::initializer_list<std::pair<std::size_t, std::vector<std::uint8_t>>> at) {
            // Positions are relative to the clock's payload: 4 is the phase, 6 bit_index, 7
            // byte_index, 15 length, 30 reg and 33 the seconds. With prev_cs set, the first write
            // that has chip select high is not seen as the start of a new transfer, which would
            // hide the patched state.
            Bytes p = good;
            p[rtc + 2] = 1; // prev_cs
            for (const auto& [pos, bytes] : at)
                std::copy(bytes.begin(), bytes.end(),
                          p.begin() + static_cast<std::ptrdiff_t>(rtc + pos));
            return p;
        };
    const std::vector<std::uint8_t> ones(8, 0xFF);
    Bytes remap_anywhere = good;
    // Fills the 16 map entries of 4 bytes but leaves the enabled flag and image size in front of
    // them alone, so the payload still matches the cartridge and is not turned away.
    std::memset(remap_anywhere.data() + remap + 33, 0xFF, 64);
    Bytes remap_registers = good;
    std::memset(remap_registers.data() + remap + 9, 0xFF, 24);
    struct Case {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"rtc reg 0xFF", rtc_patch({{30, {0xFF}}, {4, {3}}})},
        {"rtc bit_index 0xFF, sending", rtc_patch({{6, {0xFF}}, {4, {2}}, {15, {7}}})},
        {"rtc bit_index 0xFF, receiving", rtc_patch({{6, {0xFF}}, {4, {3}}, {15, {7}}})},
        {"rtc phase 0xFF", rtc_patch({{4, {0xFF}}})},
        {"rtc byte_index 2^64-1", rtc_patch({{4, {3}}, {7, ones}, {15, {7}}})},
        {"rtc length 2^64-1, sending", rtc_patch({{4, {2}}, {15, ones}})},
        {"rtc length 2^64-1, receiving", rtc_patch({{4, {3}}, {15, ones}})},
        {"rtc seconds at the limit",
         rtc_patch({{33, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}})},
        {"rtc seconds at the bottom", rtc_patch({{33, {0, 0, 0, 0, 0, 0, 0, 0x80}}})},
        {"remap block_map 0xFFFFFFFF", remap_anywhere},
        {"remap registers all ones", remap_registers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = std::make_unique<GbaBus>();
        set_up_cartridge(*b, rom, false);
        SnapshotReader in = over(c.payload);
        b->load_state(in);
        EXPECT_TRUE(in.ok);
        // These limits must hold straight after the load, before any clocking: out-of-range fields
        // are dealt with on the way in and not at each use.
        EXPECT_LE(b->rtc.reg, 7);
        EXPECT_LE(b->rtc.bit_index, 7);
        EXPECT_LE(b->rtc.byte_index, 7u);
        EXPECT_LE(b->rtc.length, 7u);
        exercise(*b);
    }
    auto b = std::make_unique<GbaBus>();
    set_up_cartridge(*b, rom, false);
    SnapshotReader in = over(remap_anywhere);
    b->load_state(in);
    ASSERT_TRUE(b->rom_remap.enabled) << "a matching remap payload is kept";
    // Open bus returns the halfword address, so 0x08000010 >> 1 leaves 0x0008 in the low 16 bits.
    EXPECT_EQ(b->read16(0x08000010), 0x0008) << "mapped past the image: open bus";
}

TEST_F(BusState, RandomBytesLoadAndRunSafely) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    // The lengths end in nothing, in EWRAM, inside the clock, inside the remap, exactly at the
    // end, and 12 bytes past it. Extra bytes are no error, so the last two both load.
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{0x60810},
                            std::size_t{0x60840}, std::size_t{0x608A4}, std::size_t{0x608B0}}) {
        Bytes p(len);
        for (auto& x : p)
            x = static_cast<std::uint8_t>(rng());
        auto b = std::make_unique<GbaBus>();
        set_up_cartridge(*b, rom, false);
        SnapshotReader in = over(p);
        b->load_state(in);
        EXPECT_EQ(in.ok, len >= 0x608A4) << "length " << len;
        exercise(*b);
    }
}

} // namespace
} // namespace gba::test
