// The bus functions of translated code on a real bus, and without one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/cpu_context.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"

namespace {

// Values are often compared as these strings, so that a failure prints them in hex; equal strings
// mean equal words.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// An address inside the small ROM image and outside the BIOS, so a test that sets no PC of its own
// runs as game pak code.
constexpr std::uint32_t kRomPc = 0x08000100;

// A real bus with patterned BIOS and ROM contents, attached to the runtime. No picture chip is
// attached, so a test that needs catch-up must attach one itself.
class GuestMemory : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        bios = std::make_unique<gba::BiosImage>();
        // Neighbouring bytes differ, so a wrong offset or byte order shows. The first four are 07,
        // 14, 21 and 2E, which read as the word 0x2E211407.
        for (std::uint32_t i = 0; i < gba::BiosImage::kSize; ++i)
            bios->data[i] = static_cast<std::uint8_t>(i * 13 + 7);
        bios->loaded = true;
        rom.resize(0x400);
        // The pattern repeats every 256 bytes. At offset 0x40 the bytes are 80, 81, 82 and 83, so
        // the word there is 0x83828180.
        for (std::uint32_t i = 0; i < rom.size(); ++i)
            rom[i] = static_cast<std::uint8_t>(0xC0 ^ i);
        bus = std::make_unique<gba::GbaBus>();
        bus->bios = bios.get();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        // The remap state holds a ROM size of its own, which has to agree with the bus's.
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
        g_cpu.R[15] = kRomPc;
    }
    // Runs before the members are destroyed, so the runtime lets go of the bus while it still
    // exists.
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // Builds the little-endian word by hand, apart from the bus code. The top byte is widened
    // first because shifting a promoted int by 24 would reach its sign bit. The caller keeps i + 3
    // inside the image.
    std::uint32_t rom_word(std::uint32_t i) const {
        return rom[i] | (rom[i + 1] << 8) | (rom[i + 2] << 16) | (std::uint32_t{rom[i + 3]} << 24);
    }

    // The bus holds plain pointers to the BIOS image and the ROM bytes. Both are declared before
    // it and so outlive it, and rom must not be resized once its data pointer is handed over.
    std::unique_ptr<gba::BiosImage> bios;
    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
};

// Any width other than 1 or 2 is loaded as a word.
std::uint32_t load(std::uint32_t addr, std::uint32_t width) {
    switch (width) {
    case 1:
        return bus_read_u8(addr);
    case 2:
        return bus_read_u16(addr);
    default:
        return bus_read_u32(addr);
    }
}

struct ActivityCase {
    const char* what;
    std::uint32_t addr;
    std::uint32_t width;
    std::uint64_t activity; // added to g_runtime_io_accesses by one load
};

// Loads from work RAM, BIOS and ordinary ROM add nothing; all the other regions here add one. The
// cartridge port is an exception inside ROM: 0xCB still counts and 0xCC does not. Its mirror at
// 0x0C counts too, but the one at 0x0D doesn't.
const ActivityCase kLoadActivity[] = {
    {"EWRAM", 0x02000000, 4, 0},
    {"IWRAM", 0x03007FFC, 4, 0},
    {"BIOS", 0x00000100, 4, 0},
    {"BIOS last byte", 0x00003FFF, 1, 0},
    {"ROM start", 0x08000000, 4, 0},
    {"ROM below the cartridge port", 0x080000BE, 2, 0},
    {"cartridge port 0xC4", 0x080000C4, 2, 1},
    {"cartridge port last byte", 0x080000CB, 1, 1},
    {"ROM past the cartridge port", 0x080000CC, 2, 0},
    {"cartridge port, wait state 2 mirror", 0x0C0000C6, 2, 1},
    {"0x0D mirror is not the port", 0x0D0000C6, 2, 0},
    {"palette", 0x05000000, 2, 1},
    {"VRAM", 0x06000000, 4, 1},
    {"region 0x01", 0x01000000, 4, 1},
    {"SRAM", 0x0E000000, 1, 1},
    {"unmapped 0x10000000", 0x10000000, 4, 1},
    {"IO VCOUNT", 0x04000006, 2, 1},
};

TEST_F(GuestMemory, LoadActivityByAddress) {
    for (const ActivityCase& c : kLoadActivity) {
        // Only the difference is checked, so the rows don't depend on each other or on where the
        // counter starts.
        const std::uint64_t before = g_runtime_io_accesses;
        load(c.addr, c.width);
        EXPECT_EQ(g_runtime_io_accesses - before, c.activity)
            << c.what << " (" << hex(c.addr) << ", width " << c.width << ")";
    }
}

TEST_F(GuestMemory, EveryStoreCountsOnlyIoLoadsAreRecorded) {
    g_cpu.R[15] = 0x08000200;
    bus_read_u16(0x04000006);
    // A copy, because the global record is overwritten by later IO loads.
    const RuntimeLastIo io = g_runtime_last_io;
    EXPECT_EQ(io.pc, 0x08000200u);
    EXPECT_EQ(io.size, 2u);
    EXPECT_EQ(io.addr, 0x04000006u);

    // A new PC makes a wrongly updated record visible: it would show 0x08000300 instead of
    // 0x08000200.
    g_cpu.R[15] = 0x08000300;
    const std::uint64_t before = g_runtime_io_accesses;
    bus_write_u32(0x02000000, 1);
    bus_write_u16(0x03000000, 2);
    bus_write_u8(0x06000000, 3);
    bus_write_u16(0x04000200, 0); // IE
    bus_read_u32(0x0E000000);
    // A store to work RAM counts although a load from there doesn't, so the two directions follow
    // different rules.
    EXPECT_EQ(g_runtime_io_accesses - before, 5u) << "four stores and one SRAM load";
    EXPECT_EQ(g_runtime_last_io.pc, 0x08000200u) << "stores and non-IO loads left the record";
    EXPECT_EQ(g_runtime_last_io.addr, 0x04000006u);
}

TEST_F(GuestMemory, LoadsAndStoresReachTheBus) {
    bus_write_u32(0x02000010, 0x11223344);
    EXPECT_EQ(hex(bus_read_u32(0x02000010)), hex(0x11223344));
    // Little-endian order puts the upper half of 0x11223344 at the higher address, so offset 0x12
    // holds 0x1122.
    EXPECT_EQ(bus_read_u16(0x02000012), 0x1122u);
    bus_write_u8(0x03000001, 0xAB);
    EXPECT_EQ(bus_read_u8(0x03000001), 0xABu);
    bus_write_u16(0x05000002, 0x7C1F);
    // Looks at the bus's own array rather than loading back, which proves the store arrived and
    // not only that load and store agree.
    EXPECT_EQ(bus->palette[2] | (bus->palette[3] << 8), 0x7C1F);
    EXPECT_EQ(hex(bus_read_u32(0x08000040)), hex(rom_word(0x40)));
}

// Work RAM is read straight from the bus's arrays: the same values as the
// bus gives, mirrors and the wrap at the end included, and the same exec context.
TEST_F(GuestMemory, WorkRamLoadsReadWhatTheBusReads) {
    // i * 7 alone repeats every 256 bytes. Adding i >> 8 makes neighbouring pages differ, so an
    // address that is off by one page reads other data.
    for (std::uint32_t i = 0; i < gba::kEwramSize; ++i)
        bus->ewram[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    // A different multiplier and offset from EWRAM's, so that reading the wrong array is noticed.
    for (std::uint32_t i = 0; i < gba::kIwramSize; ++i)
        bus->iwram[i] = static_cast<std::uint8_t>(i * 11 + (i >> 8) + 3);
    // Covers starts, last bytes, unaligned addresses and mirrors. With 256 KB of EWRAM, 0x02140001
    // is offset 1; with 32 KB of IWRAM, 0x03018002 is offset 2.
    const std::uint32_t addrs[] = {0x02000000, 0x0203FFFC, 0x0203FFFE, 0x0203FFFF,
                                   0x02FFFFFC, 0x02140001, 0x03000000, 0x03007FFC,
                                   0x03007FFD, 0x03007FFF, 0x03FFFFFE, 0x03018002};
    for (std::uint32_t addr : addrs) {
        for (std::uint32_t width : {1u, 2u, 4u}) {
            // Each load gets a PC unlike that of the load before it, so an exec context left over
            // from the previous one fails the check below.
            g_cpu.R[15] = 0x08000200 + width;
            const std::uint32_t got = load(addr, width);
            const std::uint32_t want = width == 1   ? bus->read8(addr)
                                       : width == 2 ? bus->read16(addr)
                                                    : bus->read32(addr);
            EXPECT_EQ(hex(got), hex(want)) << "width " << width << " at " << hex(addr);
            EXPECT_EQ(hex(bus->cpu_pc), hex(g_cpu.R[15])) << "exec context at " << hex(addr);
        }
    }
}

TEST_F(GuestMemory, LoadsSetTheExecContext) {
    // Below 0x4000, so the code counts as running from the BIOS and may read it.
    g_cpu.R[15] = 0x00000104;
    g_cpu.cpsr = CPSR_T_BIT | 0x13;
    EXPECT_EQ(hex(bus_read_u32(0x00000000)), hex(0x2E211407)) << "BIOS code reads its own image";
    EXPECT_EQ(bus->cpu_pc, 0x00000104u);
    EXPECT_EQ(bus->bios_readable, 1u);
    EXPECT_EQ(bus->cpu_thumb, 1u);

    // The first address past the 16 KB BIOS, the nearest PC at which its contents are locked.
    g_cpu.R[15] = 0x00004000;
    g_cpu.cpsr = 0x1F;
    // Differs from the image's first word, 0x2E211407, so the load can return it only from the
    // latch.
    bus->bios_latch = 0xE3A02004;
    EXPECT_EQ(hex(bus_read_u32(0x00000000)), hex(0xE3A02004)) << "outside the BIOS it is locked";
    EXPECT_EQ(bus->cpu_pc, 0x00004000u);
    EXPECT_EQ(bus->bios_readable, 0u);
    EXPECT_EQ(bus->cpu_thumb, 0u);

    // The last Thumb instruction slot inside the BIOS. The context is set directly here, without a
    // load.
    g_cpu.R[15] = 0x00003FFE;
    g_cpu.cpsr = CPSR_T_BIT;
    runtime_set_bus_exec_context();
    EXPECT_EQ(bus->cpu_pc, 0x00003FFEu);
    EXPECT_EQ(bus->bios_readable, 1u);
    EXPECT_EQ(bus->cpu_thumb, 1u);
}

struct HookCall {
    std::uint32_t pc, addr, size, value;
};
// The read hook is a plain function pointer and can't carry state, so its calls and its answers
// pass through these globals. A test sets them before it installs the hook.
std::vector<HookCall> g_hook_calls;
std::uint32_t g_hook_answer = 0;
int g_hook_claims = 0;

// Records the call, then overwrites *out even when it is about to decline. A runtime that took
// *out without looking at the return value would therefore be caught.
int recording_hook(std::uint32_t pc, std::uint32_t addr, std::uint32_t size, std::uint32_t value,
                   std::uint32_t* out) {
    g_hook_calls.push_back({pc, addr, size, value});
    if (*out != value)
        return 0; // the runtime must preset out; never claim then
    *out = g_hook_answer;
    return g_hook_claims;
}

TEST_F(GuestMemory, ReadHookReplacesTheValueCutToWidth) {
    bus_write_u32(0x02000000, 0xCAFEF00D);
    g_runtime_read_hook = recording_hook;
    g_hook_calls.clear();
    // Wider than two of the three loads. The runtime must cut it down: 0x5678 for a halfword and
    // 0x78 for a byte.
    g_hook_answer = 0x12345678;
    g_hook_claims = 1;
    EXPECT_EQ(hex(bus_read_u32(0x02000000)), hex(0x12345678));
    EXPECT_EQ(hex(bus_read_u16(0x02000000)), hex(0x5678));
    EXPECT_EQ(hex(bus_read_u8(0x02000003)), hex(0x78));
    ASSERT_EQ(g_hook_calls.size(), 3u);
    // The hook sees the real value already cut to the access width. The byte at offset 3 of
    // 0xCAFEF00D is 0xCA.
    const HookCall expected[] = {{kRomPc, 0x02000000, 4, 0xCAFEF00D},
                                 {kRomPc, 0x02000000, 2, 0xF00D},
                                 {kRomPc, 0x02000003, 1, 0xCA}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_hook_calls[i].pc, expected[i].pc) << "call " << i;
        EXPECT_EQ(g_hook_calls[i].addr, expected[i].addr) << "call " << i;
        EXPECT_EQ(g_hook_calls[i].size, expected[i].size) << "call " << i;
        EXPECT_EQ(hex(g_hook_calls[i].value), hex(expected[i].value)) << "call " << i;
    }

    // The hook still writes its answer to *out here, but returns 0, so the value from memory has
    // to stand.
    g_hook_claims = 0;
    EXPECT_EQ(hex(bus_read_u32(0x02000000)), hex(0xCAFEF00D)) << "a declining hook";
    g_runtime_read_hook = nullptr;
}

// A cost is the waits plus one cycle. A non-sequential ROM word costs 7 + 1 = 8, a sequential ROM
// halfword 2 + 1 = 3 and an EWRAM word 5 + 1 = 6. The width 0x104 is charged like a plain 4.
TEST_F(GuestMemory, AccessCyclesFollowTheBoundWaits) {
    struct Row {
        std::uint32_t addr, width, seq, cycles;
    };
    // Power-on waits: EWRAM 2/2/5/5, ROM region 8 4/2/7/5, SRAM 4.
    const Row rows[] = {
        {0x02000000, 2, 0, 3},     {0x02000000, 4, 1, 6}, {0x03000000, 4, 0, 1},
        {0x08000000, 4, 0, 8},     {0x08000000, 2, 1, 3}, {0x0E000000, 4, 1, 5},
        {0x08000000, 0x104, 0, 8}, {0x10000000, 4, 0, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(runtime_mem_cycles(r.addr, r.width, r.seq), r.cycles)
            << hex(r.addr) << " width " << r.width << (r.seq ? " sequential" : " non-sequential");

    // Bits 2 and 3 hold 1, which selects 3 waits for the first access, so a halfword costs 3 + 1 =
    // 4.
    bus_write_u16(0x04000204, 0x0014); // WAITCNT: ROM wait state 0 first access 3
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 2, 0), 4u) << "after WAITCNT";
    EXPECT_EQ(g_runtime_waits.n16[8], 3u) << "the global table is the bus's";
}

TEST_F(GuestMemory, AttachingNullRestoresThePowerOnWaits) {
    RuntimeWaitTable power_on{};
    power_on.reset_defaults();
    // Bit 14 turns prefetch on. The two assertions that follow make sure the table really left its
    // defaults; without them, the comparison after detaching would prove nothing.
    bus_write_u16(0x04000204, 0x4317);
    ASSERT_EQ(g_runtime_waits.prefetch_enabled, 1u);
    ASSERT_NE(std::memcmp(&g_runtime_waits, &power_on, sizeof power_on), 0);

    runtime_attach_bus(nullptr);
    EXPECT_EQ(std::memcmp(&g_runtime_waits, &power_on, sizeof power_on), 0)
        << "g_runtime_waits after detaching";
    EXPECT_EQ(gba::GbaBus::bound_bus(), nullptr);
    EXPECT_EQ(runtime_current_bus(), nullptr);
    // Once detached, the bus points at its own table, and the settings written through the global
    // one have been carried over to it.
    EXPECT_EQ(bus->waits, &bus->own_waits);
    EXPECT_EQ(bus->own_waits.prefetch_enabled, 1u) << "the bus keeps its own WAITCNT state";

    runtime_attach_bus(bus.get());
    EXPECT_EQ(g_runtime_waits.prefetch_enabled, 1u) << "attaching again brings them back";
    EXPECT_EQ(runtime_current_bus(), bus.get());
}

TEST_F(GuestMemory, AttachingShowsTheIoBlockTheCpu) {
    g_cpu.R[15] = 0x08000456;
    // Does not fit in 32 bits, so a truncated clock would be noticed.
    g_runtime_clk = 123456789012ull;
    EXPECT_EQ(hex(gba::cpu_context_pc()), hex(0x08000456));
    EXPECT_EQ(gba::cpu_context_cycles(), 123456789012ull);
    // Changed without attaching again, so a PC captured at attach time would give the old value.
    g_cpu.R[15] = 0x0800045A;
    EXPECT_EQ(hex(gba::cpu_context_pc()), hex(0x0800045A)) << "read live, not copied";
    runtime_attach_bus(nullptr);
    EXPECT_EQ(gba::cpu_context_pc(), 0u) << "after detaching";
    EXPECT_EQ(gba::cpu_context_cycles(), 0u) << "after detaching";
}

TEST_F(GuestMemory, IoAccessesFlushPendingCyclesUnlessSpeculativeOrBridged) {
    auto ppu = std::make_unique<gba::GbaPpu>();
    // Catch-up needs a picture chip; the end of this test shows that without one the pending
    // cycles stay.
    runtime_attach_ppu(ppu.get());
    EXPECT_EQ(runtime_current_ppu(), ppu.get());
    struct Row {
        const char* what;
        std::uint32_t speculative;
        std::uint8_t bridge;
        bool store;
        std::int64_t pending_after;
    };
    const Row rows[] = {
        {"load", 0, 0, false, 0},
        {"store", 0, 0, true, 0},
        {"speculative load", 1, 0, false, 500},
        {"speculative store", 1, 0, true, 500},
        {"bridged load", 0, 1, false, 500},
        {"bridged store", 0, 1, true, 500},
    };
    for (const Row& r : rows) {
        // Set again for each row, since a flushing row leaves 0 behind.
        g_runtime_pending = 500;
        g_runtime_speculative = r.speculative;
        g_runtime_bridge_mode = r.bridge;
        const std::uint64_t before = g_runtime_io_accesses;
        if (r.store)
            bus_write_u16(0x04000200, 0);
        else
            bus_read_u16(0x04000006);
        EXPECT_EQ(g_runtime_pending, r.pending_after) << r.what;
        EXPECT_GE(g_runtime_io_accesses - before, 1u) << r.what << " counts as activity";
    }
    // Left set, either flag would itself hold back the flush, and the RAM check below would pass
    // for the wrong reason.
    g_runtime_speculative = 0;
    g_runtime_bridge_mode = 0;

    g_runtime_pending = 500;
    bus_read_u32(0x02000000);
    bus_write_u32(0x02000000, 0);
    EXPECT_EQ(g_runtime_pending, 500) << "RAM accesses never catch up";
    // Detached before the local chip is destroyed. The IO load after it would flush if a chip were
    // still attached.
    runtime_attach_ppu(nullptr);
    bus_read_u16(0x04000006);
    EXPECT_EQ(g_runtime_pending, 500) << "no picture chip, no catch-up";
}

TEST_F(GuestMemory, PrefetchCorrection) {
    bus_write_u16(0x04000204, 0x4000); // prefetch on, power-on waits
    ASSERT_EQ(g_runtime_waits.prefetch_enabled, 1u);
    // Prefetch concerns only code in the game pak, so code in IWRAM gets no correction.
    EXPECT_EQ(runtime_prefetch_adjust3(5, 0x03000100, 1), 0u) << "IWRAM code";
    EXPECT_EQ(runtime_prefetch_adjust(5, 0x02000000, 0x03000100, 1), 0u) << "IWRAM code";
    // The longer form also takes the data address: an access that uses the game pak bus itself
    // gets no correction.
    EXPECT_EQ(runtime_prefetch_adjust(5, 0x08000000, kRomPc, 1), 0u) << "data in the game pak";

    // A copy, so that working out the expected value can move the model's head but not the live
    // one. The runtime returns the change against the 5 cycles passed in, as an unsigned number; a
    // cost of 3 would come back as 0xFFFFFFFE, meaning -2.
    RuntimeWaitTable model = g_runtime_waits;
    const std::uint32_t expected = model.prefetch_adjust(5, kRomPc, true) - 5u;
    // The speculative call has to come first. It must leave the head at 0, and the real call then
    // starts from the same state as the model did and gets the same answer.
    g_runtime_speculative = 1;
    EXPECT_EQ(runtime_prefetch_adjust3(5, kRomPc, 1), expected) << "speculative";
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0u) << "a speculative call moves no head";
    g_runtime_speculative = 0;
    EXPECT_EQ(runtime_prefetch_adjust(5, 0x02000000, kRomPc, 1), expected);
    EXPECT_EQ(g_runtime_waits.prefetch_head, model.prefetch_head) << "the live head moved";

    bus_write_u16(0x04000204, 0x0000);
    EXPECT_EQ(runtime_prefetch_adjust(5, 0x02000000, kRomPc, 1), 0u) << "prefetch off";
    EXPECT_EQ(runtime_prefetch_adjust3(5, kRomPc, 1), 0u) << "prefetch off";
}

TEST_F(GuestMemory, RefillAndMultiplyCycles) {
    struct Refill {
        std::uint32_t target, state, cycles;
    };
    // State 1 is Thumb and 0 is ARM. The figures are the first wait plus the sequential wait at
    // the target: ROM gives 4 + 2 = 6 for halfwords and 7 + 5 = 12 for words, EWRAM 2 + 2 = 4,
    // SRAM 4 + 4 = 8. IWRAM has no waits and gives 0.
    const Refill rows[] = {
        {0x08000000, 1, 6}, {0x08000000, 0, 12}, {0x0C000000, 1, 12}, {0x02000000, 1, 4},
        {0x0E000000, 1, 8}, {0x06000000, 0, 2},  {0x05000000, 0, 2},  {0x06000000, 1, 0},
        {0x03000000, 0, 0}, {0x0F000000, 1, 8},  {0x10000000, 0, 0},
    };
    for (const Refill& r : rows)
        EXPECT_EQ(runtime_refill_cycles(r.target, r.state), r.cycles)
            << hex(r.target) << (r.state ? " Thumb" : " ARM");

    // The cost grows with the significant bytes of the first operand, and the third argument is
    // added on top: 0x100 needs 2, plus 1 makes 3. With the second argument set, leading ones are
    // skipped like leading zeros, so 0xFFFFFF00 costs 1; without it, 4 + 2 = 6.
    EXPECT_EQ(runtime_mul_cycles(0xFF, 0, 0), 1u);
    EXPECT_EQ(runtime_mul_cycles(0x100, 0, 1), 3u);
    EXPECT_EQ(runtime_mul_cycles(0xFFFFFF00, 1, 0), 1u);
    EXPECT_EQ(runtime_mul_cycles(0xFFFFFF00, 0, 2), 6u);
}

TEST_F(GuestMemory, ThumbImmediateReadFromGuestMemory) {
    struct Row {
        std::uint16_t half;
        std::uint32_t expected;
    };
    // Some forms scale their immediate by 4: 0xA103 holds 3 and gives 12, 0xB082 holds 2 and gives
    // 8.
    const Row rows[] = {
        {0x2005, 5},    // mov r0, #5
        {0x1C48, 1},    // add r0, r1, #1
        {0xA103, 12},   // add r1, pc, #12
        {0xB082, 8},    // sub sp, #8
        {0x4008, 0x33}, // and r0, r1: not an immediate form any more
    };
    for (const Row& r : rows) {
        // The opcode is put in work RAM, so the helper must read the current instruction from
        // memory. 0x33 is the fallback, returned when that is no immediate form.
        bus_write_u16(0x02000010, r.half);
        EXPECT_EQ(runtime_thumb_alu_immediate(0x02000010, 0x33), r.expected) << hex(r.half);
    }
}

TEST_F(GuestMemory, OverlayHelpers) {
    // Checks both sides of the boundary: the last game pak ROM address answers 0, and everything
    // tested from 0x0E000000 up answers 1.
    EXPECT_EQ(runtime_is_open_bus(0x0DFFFFFF), 0u);
    EXPECT_EQ(runtime_is_open_bus(0x0E000000), 1u);
    EXPECT_EQ(runtime_is_open_bus(0xFFFFFFFF), 1u);
}

// Uses no fixture, so nothing attaches a bus, and the test does its own reset at both ends.
TEST(GuestMemoryWithoutBus, LoadsGiveZeroAndStillCount) {
    halvane::runtime_reset_for_tests();
    ASSERT_EQ(runtime_current_bus(), nullptr);
    const std::uint64_t before = g_runtime_io_accesses;
    EXPECT_EQ(bus_read_u32(0x02000000), 0u);
    EXPECT_EQ(bus_read_u16(0x08000000), 0u);
    // The activity rules go by address alone and still hold with no bus: work RAM and ROM loads
    // add nothing.
    EXPECT_EQ(g_runtime_io_accesses, before) << "RAM and ROM loads";
    EXPECT_EQ(bus_read_u8(0x0E000000), 0u);
    EXPECT_EQ(bus_read_u16(0x04000006), 0u);
    bus_write_u32(0x02000000, 1);
    EXPECT_EQ(g_runtime_io_accesses - before, 3u) << "an SRAM load, an IO load and a store";
    // With no bus there are no waits to look up, so every address and width costs a flat 1, even
    // the slow ROM and SRAM regions.
    for (std::uint32_t addr : {0x00000000u, 0x02000000u, 0x08000000u, 0x0E000000u, 0xFFFFFFFFu})
        for (std::uint32_t width : {1u, 2u, 4u})
            EXPECT_EQ(runtime_mem_cycles(addr, width, 0), 1u) << hex(addr) << " width " << width;
    runtime_set_bus_exec_context(); // nothing to set, must not crash
    halvane::runtime_reset_for_tests();
}

} // namespace
