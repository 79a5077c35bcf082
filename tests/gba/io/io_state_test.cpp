// The IO_0 payload: its layout, a round trip, short and hostile payloads; the
// digest and the debug line.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/io/io.hpp"

namespace gba {
namespace {

// Every saved field holds a value of its own, so a misplaced field shows.
void fill_distinct(GbaIo& io) {
    // Since 7 is odd, 256 neighbouring bytes all differ, and a register block shifted by a few
    // bytes cannot compare equal.
    for (std::uint32_t i = 0; i < gba::kRegBlockSize; ++i)
        io.regs[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Has to be 1, not some other nonzero value: a load turns any nonzero byte into 1, and the
    // round trip compares exactly.
    io.halted = 1;
    // Eight different bytes, so a wrong byte order or a cut value is visible.
    io.unhandled_count = 0x0102030405060708ull;
    // The top digits name the field and the lowest digit the channel, so 0x2200000000000003 can
    // only be dma_words[3].
    for (int n = 0; n < 4; ++n) {
        io.dma_runs[n] = 0x1100000000000000ull + n;
        io.dma_words[n] = 0x2200000000000000ull + n;
        io.timer_reload[n] = static_cast<std::uint16_t>(0x3300 + n);
        io.timer_counter[n] = static_cast<std::uint16_t>(0x4400 + n);
        // The low two bits select the prescaler, so channels 0 to 3 get 1, 64, 256 and 1024.
        io.timer_control[n] = static_cast<std::uint16_t>(0x5500 + n);
        // Far above any prescaler. That suits the layout test, which only saves, but a load would
        // not keep it, so the round trip sets smaller values.
        io.timer_prescale_acc[n] = 0x66000000u + n;
        io.dma_src[n] = 0x77000000u + n;
        io.dma_dst[n] = 0x88000000u + n;
    }
}

// Reads up to eight bytes, lowest first, whatever the host's byte order. The caller must keep at +
// size within the payload. The cast comes before the shift because a plain int could not be
// shifted by 32 or more: the bytes 08 07 06 05 04 03 02 01 give 0x0102030405060708.
std::uint64_t read_le(const std::vector<std::uint8_t>& p, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= static_cast<std::uint64_t>(p[at + i]) << (8 * i);
    return v;
}

// Starts from an empty vector, so offsets in the result count from the start of the payload.
std::vector<std::uint8_t> saved(const GbaIo& io) {
    std::vector<std::uint8_t> out;
    io.save_state(out);
    return out;
}

// The reader is a pair of pointers into `payload`, which must live through the call. Its end
// position is dropped here; the test for hostile payloads builds its own reader to check it.
void load(GbaIo& io, const std::vector<std::uint8_t>& payload) {
    SnapshotReader in{payload.data(), payload.data() + payload.size()};
    io.load_state(in);
}

TEST(IoState, PayloadLayout) {
    auto io = std::make_unique<GbaIo>();
    fill_distinct(*io);
    const std::vector<std::uint8_t> p = saved(*io);
    // ASSERT, not EXPECT: read_le below indexes without a bounds check, so a short payload has to
    // end the test here. The sum is 1024 + 1 + 8 + 32 + 32 + 3 * 8 + 3 * 16 = 1169.
    ASSERT_EQ(p.size(), 1169u);
    ASSERT_EQ(GbaIo::kStateSize, 1169u);
    EXPECT_EQ(std::memcmp(p.data(), io->regs, gba::kRegBlockSize), 0) << "regs at 0";
    struct Field {
        const char* name;
        std::size_t at, size;
        std::uint64_t value;
    };
    // Each field starts where the one before it ends, with no padding. Checking the first and last
    // element of an array pins its spacing: dma_runs[3] is at 1033 + 3 * 8 = 1057. The last entry
    // ends at 1165 + 4 = 1169, the payload's size.
    const Field fields[] = {
        {"halted", 1024, 1, 1},
        {"unhandled_count", 1025, 8, 0x0102030405060708ull},
        {"dma_runs[0]", 1033, 8, 0x1100000000000000ull},
        {"dma_runs[3]", 1057, 8, 0x1100000000000003ull},
        {"dma_words[0]", 1065, 8, 0x2200000000000000ull},
        {"dma_words[3]", 1089, 8, 0x2200000000000003ull},
        {"timer_reload[0]", 1097, 2, 0x3300},
        {"timer_reload[3]", 1103, 2, 0x3303},
        {"timer_counter[0]", 1105, 2, 0x4400},
        {"timer_control[0]", 1113, 2, 0x5500},
        {"timer_control[3]", 1119, 2, 0x5503},
        {"timer_prescale_acc[0]", 1121, 4, 0x66000000},
        {"timer_prescale_acc[3]", 1133, 4, 0x66000003},
        {"dma_src[0]", 1137, 4, 0x77000000},
        {"dma_src[3]", 1149, 4, 0x77000003},
        {"dma_dst[0]", 1153, 4, 0x88000000},
        {"dma_dst[3]", 1165, 4, 0x88000003},
    };
    for (const Field& f : fields)
        EXPECT_EQ(read_le(p, f.at, f.size), f.value) << f.name << " at " << f.at;
}

// The source and target start with different values, so a field that the load skips, or one it
// wrongly overwrites, shows up.
TEST(IoState, RoundTripRestoresTheBlock) {
    auto a = std::make_unique<GbaIo>();
    fill_distinct(*a);
    // A load keeps accumulators only below their prescalers (1, 64, 256, 1024 here).
    for (int n = 0; n < 4; ++n)
        a->timer_prescale_acc[n] = static_cast<std::uint32_t>(n * 17);
    a->host_keys = 0x0123;
    auto b = std::make_unique<GbaIo>();
    b->host_keys = 0x0155;
    b->automation_keys = 0x0166;
    // These two part ways on the load: the stall count is kept, while the cycles left are cleared
    // along with the transfer.
    b->dma_stall_cycles = 77;
    b->sio_cycles_left = 99;
    load(*b, saved(*a));
    // The digest leaves out unhandled_count, dma_runs and dma_words, so equal digests are not
    // enough and the fields are compared one by one below.
    EXPECT_EQ(b->state_digest(), a->state_digest());
    EXPECT_EQ(std::memcmp(b->regs, a->regs, gba::kRegBlockSize), 0) << "regs";
    EXPECT_EQ(b->halted, 1);
    EXPECT_EQ(b->unhandled_count, a->unhandled_count);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(b->dma_runs[n], a->dma_runs[n]) << "dma_runs " << n;
        EXPECT_EQ(b->dma_words[n], a->dma_words[n]) << "dma_words " << n;
        EXPECT_EQ(b->timer_reload[n], a->timer_reload[n]) << "timer_reload " << n;
        EXPECT_EQ(b->timer_counter[n], a->timer_counter[n]) << "timer_counter " << n;
        EXPECT_EQ(b->timer_control[n], a->timer_control[n]) << "timer_control " << n;
        EXPECT_EQ(b->timer_prescale_acc[n], a->timer_prescale_acc[n]) << "prescale " << n;
        EXPECT_EQ(b->dma_src[n], a->dma_src[n]) << "dma_src " << n;
        EXPECT_EQ(b->dma_dst[n], a->dma_dst[n]) << "dma_dst " << n;
    }
    EXPECT_EQ(saved(*b), saved(*a)) << "saving again gives the same payload";
    // Not in the payload: kept as they were.
    EXPECT_EQ(b->host_keys, 0x0155);
    EXPECT_EQ(b->automation_keys, 0x0166);
    EXPECT_EQ(b->dma_stall_cycles, 77u);
    // The transfer follows the loaded SIOCNT, whose start bit is clear here.
    EXPECT_EQ(b->sio_busy, 0);
    // The fill puts 296 * 7 + 1 = 2073, or 0x19 as a byte, at SIOCNT's low byte 0x128. Bit 7 is
    // clear, so no transfer is running after the load.
    EXPECT_EQ(b->sio_cycles_left, 0u);
}

TEST(IoState, ShortPayloads) {
    // Too short for the 1024 register bytes. That block is taken whole or not at all, and the
    // reader stays at position 0 for the next field.
    std::vector<std::uint8_t> p(500, 0);
    p[0] = 2;    // read as `halted`: a cut register block consumes nothing
    p[1] = 0x2A; // and the counter follows it
    auto io = std::make_unique<GbaIo>();
    // Nonzero beforehand, so the zeros checked below must come from the load and not from a fresh
    // block.
    fill_distinct(*io);
    load(*io, p);
    int nonzero = 0;
    for (std::uint8_t r : io->regs)
        nonzero += r != 0;
    EXPECT_EQ(nonzero, 0) << "a cut register block loads as zeros";
    // The byte there is 2, and the load stores it as 1.
    EXPECT_EQ(io->halted, 1) << "any nonzero byte halts, read from position 0";
    EXPECT_EQ(io->unhandled_count, 0x2Au) << "read from position 1";

    // Cut in the middle of the counter: the bytes present, zeros above.
    std::vector<std::uint8_t> full;
    auto src = std::make_unique<GbaIo>();
    fill_distinct(*src);
    src->save_state(full);
    // The counter starts at 1025, so four of its bytes remain: 08 07 06 05, read as 0x05060708.
    // Unlike the register block, a cut number keeps the part that is there.
    full.resize(1029);
    auto cut = std::make_unique<GbaIo>();
    fill_distinct(*cut);
    load(*cut, full);
    EXPECT_EQ(cut->unhandled_count, 0x05060708u) << "four bytes of eight";
    EXPECT_EQ(cut->dma_runs[0], 0u) << "fields past the end read 0";
    EXPECT_EQ(cut->dma_dst[3], 0u);
}

// Whatever the file holds, loading it and then running the guest against
// the block stays in bounds and finishes.
void exercise(GbaBus& bus) {
    // Feeds what was read back into the writes, so the values written depend on the loaded state.
    // Unsigned arithmetic makes the overflow harmless.
    std::uint32_t sink = 0;
    // Runs 0x20 bytes past the 0x400-byte block, so accesses beyond its end are covered too.
    for (std::uint32_t off = 0; off < 0x420; off += 1) {
        const std::uint32_t a = 0x04000000 + off;
        // Bytes hit each address. The masks align the wider accesses, so each halfword is visited
        // twice and each word four times, with new values.
        sink += bus.read8(a) + bus.read16(a & ~1u) + bus.read32(a & ~3u);
        bus.write8(a, static_cast<std::uint8_t>(sink));
        bus.write16(a & ~1u, static_cast<std::uint16_t>(sink * 3));
        bus.write32(a & ~3u, sink * 5);
    }
    // Comes after the writes, so the pending check, digest and debug line work on whatever state
    // they left.
    bus.io.raise_irq(0xFFFF);
    (void)bus.io.irq_pending();
    (void)bus.io.state_digest();
    char line[512];
    (void)bus.io.format_debug_line(line, sizeof line);
}

TEST(IoState, HostilePayloadsLoadSafely) {
    std::vector<std::vector<std::uint8_t>> payloads;
    auto src = std::make_unique<GbaIo>();
    fill_distinct(*src);
    const std::vector<std::uint8_t> full = saved(*src);
    // The cuts fall on the field starts from the layout test, plus one byte short of the register
    // block (1023) and of the whole payload (1168), and the full length.
    const std::size_t boundaries[] = {0,    1023, 1024, 1025, 1033, 1065, 1097,
                                      1105, 1113, 1121, 1137, 1153, 1168, 1169};
    for (std::size_t cut : boundaries)
        payloads.emplace_back(full.begin(), full.begin() + static_cast<long>(cut));
    // With each byte 0xFF, counters, accumulators and addresses hold their largest values. The
    // 4096-byte version also leaves data behind after the last field.
    payloads.emplace_back(1169, 0xFF);
    payloads.emplace_back(4096, 0xFF);
    // A fixed seed gives the same payloads on each run, so a failing index can be reproduced.
    std::mt19937 rng(20261219);
    std::vector<std::size_t> lengths;
    // Steps from 0 to 1196, and 1200 is added by hand, so random data comes both shorter and
    // longer than the 1169 bytes a load can use.
    for (std::size_t len = 0; len < 1200; len += 23)
        lengths.push_back(len);
    lengths.push_back(1200);
    for (std::size_t len : lengths) {
        std::vector<std::uint8_t> p(len);
        for (auto& b : p)
            b = static_cast<std::uint8_t>(rng());
        payloads.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE("payload " + std::to_string(i) + " of " + std::to_string(payloads[i].size()) +
                     " bytes");
        // A new bus per payload, so that a failure depends on that payload alone.
        auto bus = std::make_unique<GbaBus>();
        SnapshotReader in{payloads[i].data(), payloads[i].data() + payloads[i].size()};
        bus->io.load_state(in);
        EXPECT_LE(bus->io.halted, 1);
        // Short input must stop the reader at the end, not move it beyond. This is checked before
        // the guest accesses run.
        EXPECT_LE(in.cur, in.end) << "reader past its end";
        exercise(*bus);
    }
}

TEST(IoState, DigestCoversTheGuestVisibleState) {
    GbaIo power_on;
    // Pins the exact number, so a change to the hashed fields, their order or the power-on values
    // fails here even if the comparisons below still hold.
    EXPECT_EQ(power_on.state_digest(), 0x8D25026901ED4E11ull) << "power-on digest";
    struct Change {
        const char* what;
        void (*apply)(GbaIo&);
        bool counts;
    };
    // Each row changes one field of a fresh block, and `counts` says whether the digest must
    // notice. The shifted values, 1 << 24 and 1u << 31, sit in the top byte of 32-bit fields, so
    // hashing only the low bytes would fail.
    const Change changes[] = {
        {"a register byte", [](GbaIo& io) { io.regs[0x3FF] = 1; }, true},
        {"halted", [](GbaIo& io) { io.halted = 1; }, true},
        {"stopped", [](GbaIo& io) { io.stopped = 1; }, true},
        {"timer_reload", [](GbaIo& io) { io.timer_reload[3] = 1; }, true},
        {"timer_counter", [](GbaIo& io) { io.timer_counter[0] = 1; }, true},
        {"timer_control", [](GbaIo& io) { io.timer_control[1] = 1; }, true},
        {"timer_prescale_acc", [](GbaIo& io) { io.timer_prescale_acc[2] = 1 << 24; }, true},
        {"dma_src", [](GbaIo& io) { io.dma_src[0] = 1; }, true},
        {"dma_dst", [](GbaIo& io) { io.dma_dst[3] = 1u << 31; }, true},
        {"unhandled_count", [](GbaIo& io) { io.unhandled_count = 5; }, false},
        {"dma_runs", [](GbaIo& io) { io.dma_runs[0] = 5; }, false},
        {"dma_words", [](GbaIo& io) { io.dma_words[0] = 5; }, false},
        {"host_keys", [](GbaIo& io) { io.host_keys = 0; }, false},
        {"sio_busy", [](GbaIo& io) { io.sio_busy = 1; }, false},
    };
    for (const Change& c : changes) {
        GbaIo io;
        c.apply(io);
        EXPECT_EQ(io.state_digest() != power_on.state_digest(), c.counts) << c.what;
    }
    // Swapping two values between fields must not cancel out.
    GbaIo a, b;
    // Both blocks hold a single 1, in different fields. A plain sum or XOR of the values would
    // come out equal, so the digest has to depend on position.
    a.dma_src[0] = 1;
    b.dma_dst[0] = 1;
    EXPECT_NE(a.state_digest(), b.state_digest()) << "dma_src vs dma_dst";
}

TEST(IoState, DebugLine) {
    GbaIo io;
    io.write16(gba::kRegIe, 0x0081, true);
    // Goes through raise_irq because a guest write to IF clears requests and could not set one.
    io.raise_irq(0x0002);
    io.write16(gba::kRegIme, 0x0001, true);
    // The low three bits are clear and no chip is attached, so the line shows this value as
    // written.
    io.write16(gba::kRegDispstat, 0x6438, true);
    io.write16(gba::kRegWaitcnt, 0x4317, true);
    io.halted = 1;
    io.timer_counter[1] = 0xFFFE;
    io.timer_reload[1] = 0xFF00;
    io.timer_control[1] = 0x00C3;
    io.timer_prescale_acc[1] = 0x3F;
    io.dma_src[3] = 0x08001234;
    io.dma_dst[3] = 0x02000000;
    const std::string want = "ie 0081 if 0002 ime 1 dispstat 6438 waitcnt 4317 halted 1"
                             " t0_cnt 0000 t0_rld 0000 t0_ctl 0000 t0_acc 00000000"
                             " t1_cnt fffe t1_rld ff00 t1_ctl 00c3 t1_acc 0000003f"
                             " t2_cnt 0000 t2_rld 0000 t2_ctl 0000 t2_acc 00000000"
                             " t3_cnt 0000 t3_rld 0000 t3_ctl 0000 t3_acc 00000000"
                             " d0_src 00000000 d0_dst 00000000 d1_src 00000000 d1_dst 00000000"
                             " d2_src 00000000 d2_dst 00000000 d3_src 08001234 d3_dst 02000000\n";
    char buf[512];
    // The whole line fits, so the count is its full length including the newline but not the
    // terminating zero.
    const std::int32_t n = io.format_debug_line(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(n, static_cast<std::int32_t>(want.size()));

    // Cut short: the buffer keeps what fits, the count stops at the cut piece.
    char small[20];
    // No zero bytes are left in the buffer, so the string comparison below works only if the call
    // writes the terminator itself.
    std::memset(small, 'x', sizeof small);
    const std::int32_t head = static_cast<std::int32_t>(
        std::strlen("ie 0081 if 0002 ime 1 dispstat 6438 waitcnt 4317 halted 1"));
    // The first piece is 57 characters long. Nineteen fit beside the terminator, yet the result is
    // 57: the cut piece counts in full and nothing after it does.
    EXPECT_EQ(io.format_debug_line(small, sizeof small), head);
    EXPECT_EQ(std::string(small), want.substr(0, sizeof small - 1));
    // A timer piece is three 12-character parts and one of 16, so 52.
    const std::int32_t two = head + 52; // the first timer piece
    // Room for the first piece and part of the next: 67 bytes, with a result of 57 + 52 = 109. The
    // return value can therefore exceed the buffer size and must not be used as an index into it.
    std::vector<char> mid(static_cast<std::size_t>(head + 10));
    EXPECT_EQ(io.format_debug_line(mid.data(), static_cast<std::int32_t>(mid.size())), two);
    EXPECT_EQ(io.format_debug_line(small, 0), 0) << "size 0";
    EXPECT_EQ(io.format_debug_line(nullptr, 100), 0) << "no buffer";
}

} // namespace
} // namespace gba
