// The "AUD0" payload: a round trip, what a load resets, and payloads out of
// the chip's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gba/apu/apu.hpp"

namespace gba {
namespace {

// Saves a chip brought into a busy state by busy(), loads the bytes into a second chip and
// compares fields, further output and a second save. save(), load() and put_le() are the shared
// steps: save() yields the payload, put_le() damages it at a fixed byte offset, and load() reports
// whether it was accepted whole. Damaged payloads must still leave a chip that keeps its limits
// and goes on mixing. The offsets follow the payload's layout, so a change of format has to be
// matched here.
constexpr std::size_t kPayloadSize = 33042;
constexpr std::size_t kRingBytes = 2 * GbaApu::kRingSize;
constexpr std::uint32_t kCyclesPerFrame = 280896;

// A chip in the middle of a block, with every stored part of it in use.
void busy(GbaApu& apu) {
    // Master enable goes first, because GBA hardware ignores writes to the tone registers while it
    // is off.
    apu.write8(0x84, 0x80);
    apu.write8(0x80, 0x57);
    apu.write8(0x81, 0xFF);
    apu.write16(0x82, 0x3B0E);
    apu.write8(0x60, 0x2B);
    apu.write16(0x62, 0xA3C5);
    apu.write16(0x64, 0x8523);
    apu.write16(0x68, 0xF03A);
    apu.write16(0x6C, 0x8700);
    // Five words go to each FIFO, below the count of 8 that the chip allows, so the FIFOs hold
    // data without being full.
    for (std::uint32_t i = 0; i < 5; ++i) {
        apu.write32(0xA0, 0x80FF7F01u * (i + 1));
        apu.write32(0xA4, 0x11223344u + i);
    }
    apu.on_timer_overflow(0);
    apu.on_timer_overflow(1);
    apu.advance(5000);
    apu.on_timer_overflow(1);
    apu.advance(700);
    apu.write8(0x80, 0x77); // mixes a slot early
}

std::vector<std::uint8_t> save(const GbaApu& apu) {
    std::vector<std::uint8_t> out;
    apu.save_state(out);
    return out;
}

bool load(GbaApu& apu, const std::vector<std::uint8_t>& bytes) {
    // The third field is the reader's ok flag. It starts true and is cleared when the payload is
    // too short or holds a value out of range.
    SnapshotReader in{bytes.data(), bytes.data() + bytes.size(), true};
    apu.load_state(in);
    // ok alone would accept a payload with bytes left over, so the reader must also have reached
    // the end.
    return in.ok && in.cur == in.end;
}

// Writes the low n bytes of v, lowest first: 70,000 is 0x11170 and becomes 70 11 01 and then
// zeros. The bytes must already exist, as the vector is not grown.
void put_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(ApuState, SaveLoadSaveIsIdenticalAndResetsWaveAndNoise) {
    GbaApu a;
    busy(a);
    const std::vector<std::uint8_t> first = save(a);
    ASSERT_EQ(first.size(), kPayloadSize);

    GbaApu b;
    b.write8(0x84, 0x80);
    // Wave and noise are set playing before the load, so the reset values checked below cannot be
    // leftovers of a new chip.
    b.write8(0x81, 0xCC); // wave and noise on both sides
    b.write8(0x70, 0x80);
    b.write8(0x73, 0x20);
    b.write8(0x90, 0xF0);
    b.write8(0x75, 0x87);
    b.write8(0x79, 0xF0);
    b.write8(0x7D, 0x80);
    ASSERT_TRUE(b.wave.enabled && b.noise.enabled) << "the loading chip's own tones play";
    ASSERT_TRUE(load(b, first));
    const std::vector<std::uint8_t> second = save(b);
    ASSERT_EQ(second.size(), kPayloadSize);
    for (std::size_t i = 0; i < kPayloadSize; ++i)
        ASSERT_EQ(second[i], first[i]) << "payload byte " << i;

    EXPECT_EQ(b.wave.enabled, 0);
    EXPECT_EQ(b.wave.length, 256);
    EXPECT_EQ(b.wave.wave_ram[0], 0);
    EXPECT_EQ(b.noise.enabled, 0);
    EXPECT_EQ(b.noise.length, 64);
    EXPECT_EQ(b.noise.lfsr, 0x7FFF);
    EXPECT_EQ(b.side_enable_hi[2], 1) << "channel 3 and 4 routing is not stored";

    // Both chips go on alike, and wave and noise stay silent.
    const std::uint64_t from = b.samples_generated;
    a.advance(kCyclesPerFrame);
    b.advance(kCyclesPerFrame);
    std::vector<std::int16_t> ra(GbaApu::kRingSize), rb(GbaApu::kRingSize);
    ra.resize(a.pop_samples(ra.data(), ra.size()));
    rb.resize(b.pop_samples(rb.data(), rb.size()));
    EXPECT_EQ(ra, rb);
    std::vector<ApuSampleLogEntry> log(2048);
    std::uint64_t first_logged = 0;
    log.resize(b.copy_sample_log(from, log.size(), log.data(), &first_logged));
    // Without a lower bound, an empty log would let the loop below pass without checking a sample.
    ASSERT_GT(log.size(), 500u);
    for (std::size_t k = 0; k < log.size(); ++k) {
        ASSERT_EQ(log[k].tap.wave, 0) << "sample " << k;
        ASSERT_EQ(log[k].tap.noise, 0) << "sample " << k;
    }
}

TEST(ApuState, ShortPayloadLoadsZerosAndClearsOk) {
    GbaApu a;
    busy(a);
    std::vector<std::uint8_t> bytes = save(a);
    // The ring's samples start at byte 214, so the cut falls 86 bytes into them. FIFO A's count,
    // at byte 106, comes before it; the ring positions come after it and load as zero.
    bytes.resize(300);
    GbaApu b;
    EXPECT_FALSE(load(b, bytes));
    EXPECT_EQ(b.ring.size(), GbaApu::kRingSize);
    EXPECT_EQ(b.ring_write, 0u);
    EXPECT_EQ(b.samples_generated, 0u);
    EXPECT_EQ(b.fifo[0].count, a.fifo[0].count) << "what came before the cut is taken";
}

// Each hostile payload loads with ok cleared, keeps the ring's size, and the
// chip mixes a frame as usual afterwards.
TEST(ApuState, HostilePayloads) {
    // The ring's length N takes four bytes at 210, the samples start at 214, and the fields after
    // them are counted from their end.
    constexpr std::size_t kAfterRing = 214 + kRingBytes;
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint64_t value;
        std::size_t size;
    };
    // Sums are the start of a part plus a field within it: square 1 starts at 0, square 2 at 36,
    // FIFO A at 72 and FIFO B at 132. The last column is the field's width in bytes.
    const Case cases[] = {
        {"N 0", 210, 0, 4},
        {"N 10^9", 210, 1000000000, 4},
        {"ring_write 70,000", kAfterRing, 70000, 8},
        {"ring_read 2^40", kAfterRing + 8, 1ull << 40, 8},
        {"FIFO A count 200", 72 + 34, 200, 1},
        {"FIFO B read_index 9", 132 + 33, 9, 1},
        {"FIFO A bytes_left 7", 72 + 40, 7, 1},
        {"slot_index 99", kAfterRing + 56, 99, 4},
        {"cycles_per_sample 0", 202, 0, 4},
        {"cycles_per_sample 3", 202, 3, 4},
        {"square 2 frequency 0xFFFF", 36 + 8, 0xFFFF, 2},
        {"square 1 duty 9", 1, 9, 1},
        {"square 1 period_cycles 0xFFFFFFFF", 12, 0xFFFFFFFF, 4},
        {"square 2 length 200", 36 + 2, 200, 1},
        {"square 1 sweep_shift 200", 28, 200, 1},
        {"block_cycles 0xFFFFFFFF", 206, 0xFFFFFFFF, 4},
        {"psg_ratio 200", 71, 200, 1},
        {"volume_hi 255", 65, 255, 1},
    };
    GbaApu source;
    busy(source);
    const std::vector<std::uint8_t> good = save(source);
    for (const Case& c : cases) {
        // Starts from the good payload each time, so one bad field alone has to clear ok.
        std::vector<std::uint8_t> bytes = good;
        put_le(bytes, c.offset, c.value, c.size);
        GbaApu apu;
        SnapshotReader in{bytes.data(), bytes.data() + bytes.size(), true};
        apu.load_state(in);
        EXPECT_FALSE(in.ok) << c.what;
        EXPECT_EQ(apu.ring.size(), GbaApu::kRingSize) << c.what;
        EXPECT_LT(apu.ring_write, GbaApu::kRingSize) << c.what;
        EXPECT_LT(apu.ring_read, GbaApu::kRingSize) << c.what;
        EXPECT_LE(apu.slot_index, apu.samples_per_block()) << c.what;
        EXPECT_LE(apu.fifo[0].count, 8) << c.what;
        EXPECT_LE(apu.block_cycles, GbaApu::kBlockCycles) << c.what;
        const std::uint32_t cps = apu.cycles_per_sample;
        EXPECT_TRUE(cps == 64 || cps == 128 || cps == 256 || cps == 512) << c.what << ": " << cps;

        // 150 overflows for each timer use the loaded FIFO positions and counts before a frame is
        // mixed.
        for (std::uint32_t t = 0; t < 300; ++t)
            apu.on_timer_overflow(t & 1);
        const std::uint64_t before = apu.samples_generated;
        apu.advance(kCyclesPerFrame);
        // A frame is 280,896 / 1,024 = 274.3 blocks, so 274 or 275 end within it, depending on how
        // far into a block the chip was loaded.
        const std::uint64_t blocks = (apu.samples_generated - before) / apu.samples_per_block();
        EXPECT_TRUE(blocks == 274 || blocks == 275) << c.what << ": " << blocks << " blocks";
        std::vector<std::int16_t> out(GbaApu::kRingSize);
        EXPECT_LT(apu.pop_samples(out.data(), out.size()), GbaApu::kRingSize) << c.what;
        EXPECT_EQ(save(apu).size(), kPayloadSize) << c.what;
    }
}

TEST(ApuState, WrongRingLengthLoadsTheRingAndAfterAsEmpty) {
    GbaApu source;
    busy(source);
    std::vector<std::uint8_t> bytes = save(source);
    // 100 is not the ring's length, so the position of the fields behind the ring cannot be relied
    // on; they load as zero although their bytes are present.
    put_le(bytes, 210, 100, 4);
    GbaApu apu;
    apu.advance(1);
    EXPECT_FALSE(load(apu, bytes));
    EXPECT_EQ(apu.ring_write, 0u);
    EXPECT_EQ(apu.ring_read, 0u);
    EXPECT_EQ(apu.samples_generated, 0u);
    EXPECT_EQ(apu.slot_index, 0u);
    EXPECT_EQ(apu.block_cycles, source.block_cycles) << "what precedes the ring is taken";
    EXPECT_EQ(apu.volume_lo, source.volume_lo);
}

} // namespace
} // namespace gba
